#version 450
// A face of the box around the eye that the sky is seen through, by its texture coordinates.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "layerprojection.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec3 outStanding;

void main() {
    outStanding = ToStanding(vec3(inUv.x - 0.5, 0.5 - inUv.y, 0.0));
    gl_Position = Project(outStanding);
}
