#version 450

// The same binding as the vertex shader's constants, which are others.
layout(binding = 0, std140) uniform Material { vec4 tint; };
layout(binding = 17) uniform texture2D picture;
layout(binding = 34) uniform sampler pictureSampler;

layout(location = 0) in vec2 vUV;
layout(location = 0) out vec4 outColor;

void main() {
    outColor = tint * texture(sampler2D(picture, pictureSampler), vUV);
}
