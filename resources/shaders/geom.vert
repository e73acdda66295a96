#version 450
// Places a mesh in an eye's view.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "layerprojection.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec2 outUv;

void main() {
    gl_Position = Project(ToStanding(inPosition));
    outUv = mix(wvp.textureBounds.xy, wvp.textureBounds.zw, inUv);
}
