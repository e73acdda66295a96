#version 450
// Shrinks a texture with four bilinear taps, which is an exact box filter at ratios 2 and 4.
//   DECODE_SRGB  the source holds gamma-encoded values behind a view that does not decode them
//   FILTER_AXIS  a tent filter along x (0) or y (1) in place of the taps
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "color.glsl"

layout(CBUFFER(0)) uniform Downsample {
    vec4 tapOffset;   // xy, in texture coordinates
    vec2 filterWidth; // in source texels
    vec2 sourceSize;
};
layout(TEXTURE(0)) uniform texture2D source;
layout(SAMPLER(0)) uniform sampler bilinear;

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec4 outColor;

vec4 Tap(vec2 uv) {
    vec4 color = textureLod(sampler2D(source, bilinear), uv, 0.0);
#ifdef DECODE_SRGB
    color.rgb = SrgbToLinear(color.rgb);
#endif
    return color;
}

void main() {
#ifdef FILTER_AXIS
    float centre = inUv[FILTER_AXIS] * sourceSize[FILTER_AXIS];
    float radius = max(0.5 * filterWidth[FILTER_AXIS], 1.0);
    vec4 sum = vec4(0.0);
    float totalWeight = 0.0;
    for (float texel = ceil(centre - radius - 0.5) + 0.5; texel < centre + radius; texel += 1.0) {
        vec2 uv = inUv;
        uv[FILTER_AXIS] = texel / sourceSize[FILTER_AXIS];
        float weight = radius - abs(texel - centre);
        sum += weight * Tap(uv);
        totalWeight += weight;
    }
    outColor = sum / totalWeight;
#else
    vec2 offset = tapOffset.xy;
    vec2 mirrored = vec2(offset.x, -offset.y);
    outColor = 0.25 * (Tap(inUv - offset) + Tap(inUv + offset) +
                       Tap(inUv - mirrored) + Tap(inUv + mirrored));
#endif
}
