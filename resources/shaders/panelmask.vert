#version 450
// Where the eye's part of the panel holds a picture that is shown again, the mask is in it already.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#define LATCHED_SLOT 0
#include "latchedconstants.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inOpacity;
layout(location = 0) out float outOpacity;

void main() {
    gl_Position = vec4(inPosition * float(latched.keptPicture == 0), 1.0);
    outOpacity = inOpacity.x;
}
