#version 450
// Stretches the unit square, y up, over the viewport.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"

layout(location = 0) in vec2 inPosition;
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec2 outUv;

void main() {
    gl_Position = vec4(inPosition * 2.0 - 1.0, 0.0, 1.0);
    outUv = inUv;
}
