#version 450
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"

layout(CBUFFER(1)) uniform Material { vec4 tint; };
layout(TEXTURE(2)) uniform texture2D image;
layout(SAMPLER(3)) uniform sampler filtering;

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec4 outColor;

void main() {
    outColor = tint * texture(sampler2D(image, filtering), inUv);
}
