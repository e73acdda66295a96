#version 450
// The lens mesh's triangles where the composition draws them, each with the part of the image
// under it, as a bare pass reads it.

layout(location = 0) in vec3 inPosition;
layout(location = 0) out vec2 outUv;

void main() {
    outUv = inPosition.xy * vec2(0.5, -0.5) + 0.5;
    gl_Position = vec4(inPosition.xy, 0.0, 1.0);
}
