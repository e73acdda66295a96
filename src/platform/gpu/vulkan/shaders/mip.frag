#version 450

// A bilinear tap between four texels of the level above is their mean.

layout(binding = 16) uniform texture2D levelAbove;
layout(binding = 32) uniform sampler bilinear;

layout(location = 0) in vec2 vUV;
layout(location = 0) out vec4 outColor;

void main() {
    outColor = textureLod(sampler2D(levelAbove, bilinear), vUV, 0.0);
}
