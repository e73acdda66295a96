#version 450
// The frame at a moved mesh vertex's own place: see hallucination.vert.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"

layout(TEXTURE(1)) uniform texture2D frame;
layout(SAMPLER(0)) uniform sampler bilinear;

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec4 outColor;

void main() {
    outColor = textureLod(sampler2D(frame, bilinear), inUv, 0.0);
}
