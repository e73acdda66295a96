#version 450
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"

layout(CBUFFER(1)) uniform Placement { float depth; };

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec2 outUv;

void main() {
    gl_Position = vec4(inPosition.xy, depth, 1.0);
    outUv = inUv;
}
