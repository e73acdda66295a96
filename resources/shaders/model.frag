#version 450
// A render model, lit from above and from the eye.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "layeroutput.glsl"

layout(CBUFFER(1)) uniform ModelConstants {
    float shading;
    float fresnelStrength;
    uint textureIsGamma;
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
    outColor = EncodeForTarget(texel * wvp.color);
}
