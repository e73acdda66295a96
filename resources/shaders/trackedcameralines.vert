#version 450
// Debug lines and points in standing space, each vertex with its value.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "layerprojection.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inValue;
layout(location = 0) out float outValue;

void main() {
    gl_Position = Project(ToStanding(inPosition));
    gl_PointSize = 1.0;
    outValue = inValue.x;
}
