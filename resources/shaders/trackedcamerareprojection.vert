#version 450
// The room view's geometry, in standing space, in an eye's view.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "layerprojection.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec3 outStanding;

void main() {
    outStanding = ToStanding(inPosition);
    gl_Position = Project(outStanding);
}
