#version 450
// A panorama put back around the point where it was taken: what the eye's ray meets, the floor
// or the dome, shows the panorama's texel in the direction from the camera to that point. Without
// RADIUS the floor has no end and the sky is infinitely far.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "domeconstants.glsl"
#include "layeroutput.glsl"
#include "panorama.glsl"

layout(TEXTURE(0)) uniform texture2D image;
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

void main() {
    vec3 eye = wvp.eyePosition.xyz;
    vec3 ray = normalize(inStanding - eye);
    vec3 direction = ray;
    bool onFloor = false;
    if (sky.floorMode != k_floorNone && ray.y < 0.0 && eye.y > 0.0) {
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
    if (onFloor && sky.floorMode == k_floorOmitted)
        discard;

    // The level is fixed, since the longitude jumps at the back.
    vec4 texel = textureLod(sampler2D(image, imageSampler),
                            PanoramaCoordinates(mat3(sky.panoramaFromStanding) * direction), 0.0);
    texel.rgb = mix(texel.rgb, SrgbToLinear(texel.rgb), bvec3(sky.textureIsGamma != 0u));
    outColor = EncodeForTarget(vec4(texel.rgb, 1.0) * wvp.color);
}
