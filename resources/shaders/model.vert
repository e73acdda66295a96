#version 450
// Places a render model in an eye's view.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "layerprojection.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inUv;
layout(location = 2) in vec3 inNormal;
layout(location = 0) out vec2 outUv;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec3 outToEye;

void main() {
    vec3 standing = ToStanding(inPosition);
    gl_Position = Project(standing);
    outUv = inUv;
    // The cofactors keep normals upright under an uneven scale.
    mat3 axes = mat3(wvp.world);
    vec3 normal = mat3(cross(axes[1], axes[2]), cross(axes[2], axes[0]), cross(axes[0], axes[1])) *
                  inNormal;
    outNormal = normal / max(length(normal), 1e-18);
    outToEye = wvp.eyePosition.xyz - standing;
}
