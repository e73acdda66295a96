#version 450
// Averages the SAMPLES samples of the texel under each pixel.
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"

layout(CBUFFER(0)) uniform Resolve {
    vec2 sourceSize;
};
layout(TEXTURE(0)) uniform texture2DMS source;

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec4 outColor;

void main() {
    ivec2 texel = ivec2(clamp(inUv * sourceSize, vec2(0.0), sourceSize - 1.0));
    // A device that lacks SAMPLES has made the texture with fewer.
    int count = min(SAMPLES, textureSamples(source));
    vec4 sum = vec4(0.0);
    for (int i = 0; i < count; ++i)
        sum += texelFetch(source, texel, i);
    outColor = sum / float(count);
}
