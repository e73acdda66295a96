#version 450

layout(binding = 0, std140) uniform Placement { mat4 transform; };
layout(location = 0) out vec2 vUV;

void main() {
    vUV = vec2(gl_VertexIndex & 1, gl_VertexIndex >> 1);
    gl_Position = transform * vec4(vUV, 0.0, 1.0);
}
