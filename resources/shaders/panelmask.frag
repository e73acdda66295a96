#version 450
// The blend state darkens one colour of the panel by this alpha.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"

layout(CBUFFER(0)) uniform PanelMaskConstants {
    vec4 color;
} mask;

layout(location = 0) in float inOpacity;
layout(location = 0) out vec4 outColor;

void main() {
    outColor = mask.color * inOpacity;
}
