#version 450
// A line's value from 0 to 1 as a colour from green to red, times the premultiplied colour.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "layeroutput.glsl"

layout(location = 0) in float inValue;
layout(location = 0) out vec4 outColor;

const vec3 k_low = vec3(0.1, 0.9, 0.2);
const vec3 k_high = vec3(1.0, 0.2, 0.1);

void main() {
    vec3 rgb = mix(k_low, k_high, clamp(inValue, 0.0, 1.0));
    outColor = EncodeForTarget(vec4(rgb, 1.0) * wvp.color);
}
