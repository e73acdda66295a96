#version 450

layout(binding = 16) uniform texture2D picture;
layout(binding = 32) uniform sampler pictureSampler;
layout(location = 0) in vec2 vUV;
layout(location = 0) out vec4 outColor;

void main() {
    outColor = texture(sampler2D(picture, pictureSampler), vUV);
}
