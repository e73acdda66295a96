#version 450
// Lays the square from -1 to 1 on a floor. Its world matrix turns it flat and scales it to the
// floor's outer radius.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "layerprojection.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec2 outOnFloor; ///< In outer radii, x to the right and y forward.
layout(location = 1) out vec3 outStanding;

void main() {
    outStanding = ToStanding(inPosition);
    gl_Position = Project(outStanding);
    outOnFloor = inPosition.xy;
}
