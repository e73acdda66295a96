#version 450
// A floor of square glazed tiles with gaps, lit by rectangular lights: their diffuse share
// exactly, and the glints of the glaze through the lighting tables. With REFLECT, the glaze
// also mirrors a panorama of the room, as much as Fresnel says.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "layeroutput.glsl"
#include "arealights.glsl"
#include "panorama.glsl"

#define MAX_FLOOR_LIGHTS 8

// FloorConstants_t of scenemixer/passes/tilefloorpass.cpp. Lengths are in metres.
layout(CBUFFER(1)) uniform FloorConstants {
    vec4 tiles;     ///< Size, gap, inner radius, outer radius.
    vec4 periphery; ///< Fade distance, tile scale at the outer radius, centre randomization.
    vec4 gains;     ///< Lowest and highest luma gain; the count of lights.
    vec4 color;     ///< Linear, straight alpha.
    vec4 up;        ///< The floor's normal in standing space.
    vec4 offset;    ///< Of the tiles' pattern, on the floor.
    vec4 reflection; ///< Strength, lowest and highest gain, whether the panorama is sRGB.
    vec4 glints;     ///< Whether the lighting tables are bound.
    vec4 lightCorners[MAX_FLOOR_LIGHTS * 4]; ///< Standing space, in order around the rectangle.
    vec4 lightColors[MAX_FLOOR_LIGHTS];      ///< Linear radiance.
} tileFloor;

layout(TEXTURE(0)) uniform texture2D reflections;
layout(TEXTURE(1)) uniform texture2D lobeInverses;
layout(TEXTURE(2)) uniform texture2D lobeMoments;
layout(SAMPLER(0)) uniform sampler reflectionSampler;
layout(SAMPLER(1)) uniform sampler tableSampler;

layout(location = 0) in vec2 inOnFloor;
layout(location = 1) in vec3 inStanding;
layout(location = 0) out vec4 outColor;

const float k_ambient = 0.12;
const float k_glazeReflectance = 0.04; ///< Seen straight on.
const float k_glazeRoughness = 0.25;

// Two numbers from 0 to 1 that belong to one tile.
vec2 HashCell(ivec2 cell) {
    uvec2 v = uvec2(cell) * uvec2(1664525u, 1013904223u);
    v.x += v.y * 22695477u;
    v.y += v.x * 2891336453u;
    v ^= v >> 16u;
    v.x += v.y * 22695477u;
    v.y += v.x * 2891336453u;
    v ^= v >> 16u;
    return vec2(v & 0xffffu) / 65535.0;
}

vec4[4] LightCorners(int light) {
    return vec4[4](tileFloor.lightCorners[light * 4], tileFloor.lightCorners[light * 4 + 1],
                   tileFloor.lightCorners[light * 4 + 2], tileFloor.lightCorners[light * 4 + 3]);
}

float TileCoverage(vec2 onFloor, vec2 centre, float halfSize) {
    vec2 away = abs(onFloor - centre) - halfSize;
    float distance = max(away.x, away.y);
#ifdef FLOOR_AA
    float pixel = max(fwidth(distance), 1e-5);
    return clamp(0.5 - distance / pixel, 0.0, 1.0);
#else
    return distance <= 0.0 ? 1.0 : 0.0;
#endif
}

void main() {
    float tileSize = max(tileFloor.tiles.x, 1e-4);
    float innerRadius = tileFloor.tiles.z;
    float outerRadius = tileFloor.tiles.w;
    vec2 onFloor = inOnFloor * outerRadius;

    vec2 pattern = onFloor - tileFloor.offset.xy;
    ivec2 cell = ivec2(floor(pattern / tileSize));
    vec2 random = HashCell(cell);
    vec2 centre = (vec2(cell) + 0.5 + (random - 0.5) * tileFloor.periphery.z) * tileSize;
    float radius = length(centre + tileFloor.offset.xy);
    if (radius < innerRadius || radius > outerRadius)
        discard;

    float reach = clamp((radius - innerRadius) / max(outerRadius - innerRadius, 1e-4), 0.0, 1.0);
    float scale = mix(1.0, tileFloor.periphery.y, reach);
    float halfSize = 0.5 * max(tileSize - tileFloor.tiles.y, 0.0) * scale;
    float coverage = TileCoverage(pattern, centre, halfSize);
    float fadeDistance = tileFloor.periphery.x;
    if (PerFragment(fadeDistance > 0.0))
        coverage *= clamp((outerRadius - radius) / fadeDistance, 0.0, 1.0);
    if (coverage <= 0.0)
        discard;

    vec3 normal = normalize(tileFloor.up.xyz);
    vec3 toEye = normalize(wvp.eyePosition.xyz - inStanding);
    bool glints = PerFragment(tileFloor.glints.x != 0.0);
    GlossyLobe lobe;
    if (glints)
        lobe = LookUpGlossyLobe(lobeInverses, lobeMoments, tableSampler, k_glazeRoughness,
                                dot(toEye, normal));
    vec3 light = vec3(k_ambient), glint = vec3(0);
    int lights = min(int(tileFloor.gains.z), MAX_FLOOR_LIGHTS);
    for (int i = 0; PerFragment(i < lights); ++i) {
        vec4 corners[4] = LightCorners(i);
        if (!Faces(corners, inStanding, normal))
            continue;
        light += tileFloor.lightColors[i].rgb * DiffuseShare(corners, inStanding, normal);
        if (glints)
            glint += tileFloor.lightColors[i].rgb *
                     GlossyShare(corners, inStanding, normal, toEye, lobe, k_glazeReflectance);
    }

    float luma = mix(tileFloor.gains.x, tileFloor.gains.y, random.y);
    float gain = mix(tileFloor.reflection.y, tileFloor.reflection.z, random.x);
    vec3 color = tileFloor.color.rgb * luma * light;
#ifdef REFLECT
    float fresnel = k_glazeReflectance +
                    (1.0 - k_glazeReflectance) * pow(1.0 - clamp(dot(toEye, normal), 0.0, 1.0), 5.0);
    vec4 texel = textureLod(sampler2D(reflections, reflectionSampler),
                            PanoramaCoordinates(reflect(-toEye, normal)), 0.0);
    texel.rgb = mix(texel.rgb, SrgbToLinear(texel.rgb), bvec3(tileFloor.reflection.w != 0.0));
    color = color * (1.0 - fresnel) + texel.rgb * fresnel * gain * tileFloor.reflection.x;
#endif
    color += glint * gain;
    float alpha = tileFloor.color.a * coverage;
    outColor = EncodeForTarget(vec4(color * alpha, alpha) * wvp.color);
}
