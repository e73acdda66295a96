#version 450

layout(binding = 0, std140) uniform Placement { vec4 scaleAndOffset; float depth; };

layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 0) out vec2 vUV;

void main() {
    vUV = uv;
    gl_Position = vec4(position * scaleAndOffset.xy + scaleAndOffset.zw, depth, 1.0);
}
