#version 450
// A raw camera frame to RGB. The frame's bytes lie four to a texel in an RGBA8 texture:
//   NV12  rows of luma bytes, then rows of interleaved (U, V) pairs for each 2 x 2 pixels
//   YUYV  (Y0, U, Y1, V) for each two pixels, whose values then pass through the gamma table
// Both are BT.601 with the limited range. The target is sRGB, so the result is written linear.
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
#include "bindings.glsl"
#include "cameraconstants.glsl"
#include "color.glsl"

layout(TEXTURE(0)) uniform texture2D native;
layout(TEXTURE(1)) uniform texture2D gammaTable;

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec4 outColor;

const uint k_formatYUYV = 5u;

float Byte(uint x, uint y) {
    return texelFetch(native, ivec2(x / 4u, y), 0)[x % 4u] * 255.0;
}

vec3 FromYUV(float y, float u, float v) {
    float luma = 1.164383 * (y - 16.0);
    vec3 rgb = vec3(luma + 1.596027 * (v - 128.0),
                    luma - 0.391762 * (u - 128.0) - 0.812968 * (v - 128.0),
                    luma + 2.017232 * (u - 128.0));
    return clamp(rgb / 255.0, 0.0, 1.0);
}

float Gamma(float value) {
    return texelFetch(gammaTable, ivec2(int(round(value * 255.0)), 0), 0).r;
}

void main() {
    if (PerFragment(cam.streamFormat == k_formatYUYV)) {
        uvec2 pixel = min(uvec2(inUv * vec2(cam.nativeSize.x * 2u, cam.nativeSize.y)),
                          uvec2(cam.nativeSize.x * 2u - 1u, cam.nativeSize.y - 1u));
        vec4 pair = texelFetch(native, ivec2(pixel.x / 2u, pixel.y), 0) * 255.0;
        vec3 rgb = FromYUV((pixel.x % 2u) == 0u ? pair.r : pair.b, pair.g, pair.a);
        outColor = vec4(Gamma(rgb.r), Gamma(rgb.g), Gamma(rgb.b), 1.0);
        return;
    }
    uvec2 size = uvec2(cam.nativeSize.x * 4u, cam.nativeSize.y * 2u / 3u);
    uvec2 pixel = min(uvec2(inUv * vec2(size)), size - 1u);
    uint chromaRow = size.y + pixel.y / 2u;
    uint chromaByte = pixel.x / 2u * 2u;
    vec3 rgb = FromYUV(Byte(pixel.x, pixel.y), Byte(chromaByte, chromaRow),
                       Byte(chromaByte + 1u, chromaRow));
    outColor = vec4(SrgbToLinear(rgb), 1.0);
}
