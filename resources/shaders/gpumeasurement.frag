#version 450
// The workload by which a GPU's speed is measured: a normal-mapped surface under a few moving
// lights with soft shadows. Stored speeds are only comparable while its cost stays the same.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"

struct Light {
    vec4 position;
    vec4 color;
};

layout(CBUFFER(0)) uniform Measurement {
    vec4 eyePosition;
    vec4 ambientColor;
    vec4 fogColor;
    vec4 shadowTapOffset;
    float specularPower;
    float fogDensity;
    float swayRadius;
    float seconds;
    Light lights[23];
};
layout(TEXTURE(0)) uniform texture2D albedoMap;
layout(TEXTURE(1)) uniform texture2D normalMap;
layout(TEXTURE(2)) uniform texture2D specularMap;
layout(TEXTURE(3)) uniform texture2D shadowMap;
layout(SAMPLER(0)) uniform sampler bilinear;

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec4 outColor;

float GetShadow(vec2 uv) {
    return 0.5 * (textureLod(sampler2D(shadowMap, bilinear), uv - shadowTapOffset.xy, 0.0).r +
                  textureLod(sampler2D(shadowMap, bilinear), uv + shadowTapOffset.xy, 0.0).r);
}

void main() {
    vec3 position = vec3(inUv, 0.0);
    vec3 albedo = texture(sampler2D(albedoMap, bilinear), inUv).rgb;
    vec3 normal = normalize(texture(sampler2D(normalMap, bilinear), inUv).xyz * 2.0 - 1.0);
    vec3 specular = texture(sampler2D(specularMap, bilinear), inUv).rgb;
    vec3 toEye = eyePosition.xyz - position;
    vec3 sway = swayRadius * vec3(sin(seconds), cos(seconds), 0.0);

    vec3 color = ambientColor.rgb * albedo;
    for (uint i = 0; i < 4; ++i) {
        vec3 toLight = lights[i].position.xyz + sway - position;
        vec3 direction = normalize(toLight);
        vec3 halfway = normalize(direction + normalize(toEye));
        vec3 reflected = albedo * max(dot(normal, direction), 0.0) +
                         specular * pow(max(dot(normal, halfway), 1e-4), specularPower);
        color += reflected * lights[i].color.rgb * GetShadow(inUv + 0.1 * direction.xy) /
                 (1.0 + dot(toLight, toLight));
    }
    outColor = vec4(mix(fogColor.rgb, color, exp(-fogDensity * length(toEye))), 1.0);
}
