#version 450
// A render model, lit from above and from the eye.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "layeroutput.glsl"

layout(CBUFFER(1)) uniform ModelConstants {
    float shading;
    float fresnelStrength;
    uint textureIsGamma;
    uint greyscale;
    vec4 outerColor; // Premultiplied, in place of the draw's colour beyond the outer radius.
    float innerRadius; // Metres from the middle of standing space, along the floor.
    float outerRadius; // Not above the inner one: one colour throughout.
} model;

layout(TEXTURE(0)) uniform texture2D image;
layout(SAMPLER(0)) uniform sampler imageSampler;

layout(location = 0) in vec2 inUv;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec3 inToEye;
layout(location = 0) out vec4 outColor;

void main() {
    vec4 texel = texture(sampler2D(image, imageSampler), inUv);
    texel.rgb = mix(texel.rgb, SrgbToLinear(texel.rgb), bvec3(model.textureIsGamma != 0));

    vec3 normal = inNormal / max(length(inNormal), 1e-6);
    float facing = dot(normal, normalize(inToEye));
    float light = 0.4 + 0.4 * abs(facing) + 0.2 * normal.y * sign(facing);
    texel.rgb *= texel.a * mix(1.0, light, model.shading);
    texel *= clamp(1.0 - model.fresnelStrength * abs(facing), 0.0, 1.0);

    vec4 color = wvp.color;
    if (PerFragment(model.outerRadius > model.innerRadius)) {
        vec3 standing = wvp.eyePosition.xyz - inToEye;
        float radius = length(standing.xz);
        color = mix(color, model.outerColor,
                    clamp((radius - model.innerRadius) /
                              (model.outerRadius - model.innerRadius), 0.0, 1.0));
    }
    color.rgb = mix(color.rgb, vec3(dot(color.rgb, vec3(0.2126, 0.7152, 0.0722))),
                    bvec3(model.greyscale != 0));
    outColor = EncodeForTarget(texel * color);
}
