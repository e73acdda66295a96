#version 450
// See motionprepare.vert. DOWNSAMPLE averages four taps of the application's texture, so that a
// smaller picture keeps its detail steady; NV12 writes the luma that the engines match on.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "motionprepareconstants.glsl"

layout(TEXTURE(0)) uniform texture2D source;
layout(SAMPLER(0)) uniform sampler bilinear;

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec4 outColor;

vec4 Tap(vec2 uv) {
    return textureLod(sampler2D(source, bilinear), uv, 0.0);
}

void main() {
#if defined(DOWNSAMPLE)
    vec2 d = prepare.halfTexel;
    vec4 color = 0.25 * (Tap(inUv + vec2(-d.x, -d.y)) + Tap(inUv + vec2(d.x, -d.y)) +
                         Tap(inUv + vec2(-d.x, d.y)) + Tap(inUv + vec2(d.x, d.y)));
    outColor = vec4(color.rgb, 1.0);
#elif defined(NV12)
    // BT.601 luma of the encoded values, full range, into the luma plane. The source is viewed
    // without its sRGB decoding, so its texels are the encoded values. It is of the luma's size, a
    // texel for each pixel: one read rather than a filter of four.
    vec3 color = texelFetch(sampler2D(source, bilinear), ivec2(gl_FragCoord.xy), 0).rgb;
    outColor = vec4(dot(color, vec3(0.299, 0.587, 0.114)));
#else
    outColor = Tap(inUv);
#endif
}
