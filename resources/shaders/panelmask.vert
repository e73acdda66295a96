#version 450
// Into the panel mask's texture, once for each lens.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inOpacity;
layout(location = 0) out float outOpacity;

void main() {
    gl_Position = vec4(inPosition, 1.0);
    outOpacity = inOpacity.x;
}
