#version 450

layout(binding = 16) uniform texture2D image;
layout(binding = 32) uniform sampler bilinear;

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec4 outColor;

vec4 Tap(float scale) {
    return textureLod(sampler2D(image, bilinear), (inUv - 0.5) * scale + 0.5, 0.0);
}

void main() {
    outColor = vec4(Tap(0.98).r, Tap(0.99).g, Tap(1.0).b, 1.0);
}
