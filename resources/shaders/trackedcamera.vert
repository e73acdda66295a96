#version 450
// The camera's full-viewport passes: the quad is already in clip space.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"

layout(location = 0) in vec2 inPosition;
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec2 outUv;

void main() {
    gl_Position = vec4(inPosition, 0.0, 1.0);
    outUv = inUv;
}
