#version 450
// The colour of a motion-vector debug tile or line, premultiplied: see motionvectordebug.vert.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"

layout(location = 0) in vec4 inColor;
layout(location = 0) out vec4 outColor;

void main() {
    outColor = inColor;
}
