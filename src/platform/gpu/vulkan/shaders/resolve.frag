#version 450

layout(binding = 16) uniform texture2DMS source;
layout(binding = 32) uniform sampler unused;

layout(location = 0) out vec4 outColor;

void main() {
    int count = textureSamples(sampler2DMS(source, unused));
    vec4 sum = vec4(0.0);
    for (int i = 0; i < count; ++i)
        sum += texelFetch(sampler2DMS(source, unused), ivec2(gl_FragCoord.xy), i);
    outColor = sum / float(count);
}
