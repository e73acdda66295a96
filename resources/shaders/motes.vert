#version 450
// A face of the cube far around the room that the motes float in.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "layerprojection.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec3 outDirection; ///< From the eye, in standing space.

void main() {
    vec3 standing = ToStanding(inPosition);
    gl_Position = Project(standing);
    outDirection = standing - wvp.eyePosition.xyz;
}
