#version 450
// The decoded frame, with the strength of its edges in alpha: a Sobel filter of the luminance.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "cameraconstants.glsl"

layout(TEXTURE(0)) uniform texture2D decoded;
layout(SAMPLER(0)) uniform sampler bilinear;

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec4 outColor;

float Luma(vec2 offset) {
    vec3 rgb = textureLod(sampler2D(decoded, bilinear), inUv + offset * cam.frameTexelSize, 0.0).rgb;
    return dot(rgb, vec3(0.2126, 0.7152, 0.0722));
}

void main() {
    float tl = Luma(vec2(-1, -1)), t = Luma(vec2(0, -1)), tr = Luma(vec2(1, -1));
    float l = Luma(vec2(-1, 0)), r = Luma(vec2(1, 0));
    float bl = Luma(vec2(-1, 1)), b = Luma(vec2(0, 1)), br = Luma(vec2(1, 1));
    float gx = (tr + 2.0 * r + br) - (tl + 2.0 * l + bl);
    float gy = (bl + 2.0 * b + br) - (tl + 2.0 * t + tr);
    vec3 rgb = textureLod(sampler2D(decoded, bilinear), inUv, 0.0).rgb;
    outColor = vec4(rgb, clamp(length(vec2(gx, gy)), 0.0, 1.0));
}
