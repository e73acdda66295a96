#version 450
// A panorama or a cube put back around the point where it was taken: what the eye's ray meets,
// the floor or the dome, shows the texel in the direction from the camera to that point. Without
// RADIUS the floor has no end and the sky is infinitely far.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "domeconstants.glsl"
#include "layeroutput.glsl"
#include "panorama.glsl"

// A panorama in the first, or the six faces of a cube: ahead (-z), behind, left, right, up, down.
layout(TEXTURE(0)) uniform texture2D face0;
layout(TEXTURE(1)) uniform texture2D face1;
layout(TEXTURE(2)) uniform texture2D face2;
layout(TEXTURE(3)) uniform texture2D face3;
layout(TEXTURE(4)) uniform texture2D face4;
layout(TEXTURE(5)) uniform texture2D face5;
layout(SAMPLER(0)) uniform sampler imageSampler;

layout(location = 0) in vec3 inStanding;
layout(location = 0) out vec4 outColor;

const uint k_floorNone = 0u;
const uint k_floorOmitted = 2u;

// How far along the ray it leaves the sphere, or a negative distance when it misses it.
float LeaveSphere(vec3 origin, vec3 ray, vec3 centre, float radius) {
    vec3 fromCentre = origin - centre;
    float along = dot(fromCentre, ray);
    float discriminant = along * along - dot(fromCentre, fromCentre) + radius * radius;
    return discriminant < 0.0 ? -1.0 : sqrt(discriminant) - along;
}

// The face that shows a direction of the sky's own frame, and where on it: each face is the
// square half a unit from the centre, as the skybox's faces are drawn.
vec4 FetchCube(vec3 direction) {
    vec3 size = abs(direction);
    if (size.z >= size.x && size.z >= size.y) {
        vec2 point = direction.xy * (0.5 / size.z);
        vec2 uv = vec2(0.5 + (direction.z < 0.0 ? point.x : -point.x), 0.5 - point.y);
        return direction.z < 0.0 ? textureLod(sampler2D(face0, imageSampler), uv, 0.0)
                                 : textureLod(sampler2D(face1, imageSampler), uv, 0.0);
    }
    if (size.x >= size.y) {
        vec2 point = direction.zy * (0.5 / size.x);
        vec2 uv = vec2(0.5 + (direction.x < 0.0 ? -point.x : point.x), 0.5 - point.y);
        return direction.x < 0.0 ? textureLod(sampler2D(face2, imageSampler), uv, 0.0)
                                 : textureLod(sampler2D(face3, imageSampler), uv, 0.0);
    }
    vec2 point = direction.xz * (0.5 / size.y);
    vec2 uv = vec2(0.5 + point.x, 0.5 + (direction.y < 0.0 ? point.y : -point.y));
    return direction.y < 0.0 ? textureLod(sampler2D(face5, imageSampler), uv, 0.0)
                             : textureLod(sampler2D(face4, imageSampler), uv, 0.0);
}

vec4 Fetch(vec3 direction) {
    // The level is fixed, since a panorama's longitude jumps at the back.
    return PerFragment(sky.cube != 0u)
               ? FetchCube(direction)
               : textureLod(sampler2D(face0, imageSampler), PanoramaCoordinates(direction), 0.0);
}

void main() {
    vec3 eye = wvp.eyePosition.xyz;
    vec3 ray = normalize(inStanding - eye);
    vec3 direction = ray;
    bool onFloor = false;
    if (PerFragment(all(bvec2(sky.floorMode != k_floorNone, eye.y > 0.0))) && ray.y < 0.0) {
        vec3 floorPoint = eye - ray * (eye.y / ray.y);
#ifdef RADIUS
        onFloor = distance(floorPoint.xz, sky.dome.xz) <= sky.dome.w;
#else
        onFloor = true;
#endif
        direction = floorPoint - sky.camera.xyz;
    }
#ifdef RADIUS
    if (!onFloor) {
        float leave = LeaveSphere(eye, ray, sky.dome.xyz, sky.dome.w);
        direction = leave > 0.0 ? eye + ray * leave - sky.camera.xyz : ray;
    }
#else
    if (!onFloor)
        direction = ray;
#endif
    if (onFloor && PerFragment(sky.floorMode == k_floorOmitted))
        discard;

    vec4 texel = Fetch(mat3(sky.panoramaFromStanding) * direction);
    texel.rgb = mix(texel.rgb, SrgbToLinear(texel.rgb), bvec3(sky.textureIsGamma != 0u));
    outColor = EncodeForTarget(vec4(texel.rgb, 1.0) * wvp.color);
}
