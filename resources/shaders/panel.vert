#version 450
// Bends a grid into a CurvedPanel, from its texture coordinates alone.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "layerprojection.glsl"
#include "panelconstants.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec2 outUv;
layout(location = 1) out vec3 outDirection;

// sin(x) / x, which a GPU's sine is too coarse for near 0.
float Sinc(float x) {
    return mix(sin(x) / x, 1.0 - x * x / 6.0, abs(x) < 0.1);
}

// Written without the radius, so that it holds for a flat panel too.
vec3 Bend(vec2 point) {
    vec2 unbent = vec2(point.x - 0.5, 0.5 - point.y) * panel.size;
    float angle = panel.bendAngle * (point.x - 0.5);
    float pitchSin = sin(panel.pitch);
    float pitchCos = cos(panel.pitch);
    float outward = unbent.y * pitchSin;
    float y = unbent.y * pitchCos;
    float z = unbent.x * sin(angle / 2.0) * Sinc(angle / 2.0) - outward * cos(angle);
    return vec3(unbent.x * Sinc(angle) + outward * sin(angle), y * pitchCos - z * pitchSin,
                y * pitchSin + z * pitchCos);
}

void main() {
    vec3 standing = ToStanding(Bend(mix(panel.subRectangle.xy, panel.subRectangle.zw, inUv)));
    gl_Position = Project(standing);
    outUv = inUv;
    outDirection = mat3(panel.panoramaFromStanding) * (standing - wvp.eyePosition.xyz);
}
