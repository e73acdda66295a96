#version 450

layout(binding = 0, std140) uniform Layer {
    vec4 viewFromImage;
    vec4 textureFromView;
    bool bEncode; // The texture reads as linear light.
};
layout(binding = 16) uniform texture2D image;
layout(binding = 32) uniform sampler bilinear;

layout(location = 0) in vec2 view[3];
layout(location = 0) out vec4 color;

vec4 Fetch(vec2 point) {
    if (point != clamp(point, 0.0, 1.0))
        return vec4(0.0);
    return textureLod(sampler2D(image, bilinear), point * textureFromView.xy + textureFromView.zw, 0.0);
}

vec3 EncodeSrgb(vec3 light) {
    light = clamp(light, 0.0, 1.0);
    return mix(1.055 * pow(light, vec3(1.0 / 2.4)) - 0.055, 12.92 * light,
               lessThan(light, vec3(0.0031308)));
}

void main() {
    color = Fetch(view[1]);
    color.r = Fetch(view[0]).r;
    color.b = Fetch(view[2]).b;
    if (bEncode)
        color.rgb = EncodeSrgb(color.rgb);
}
