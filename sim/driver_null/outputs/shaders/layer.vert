#version 450

layout(binding = 0, std140) uniform Layer {
    vec4 viewFromImage;   // Scale and offset: from the lens's image to the layer's own view.
    vec4 textureFromView; // Scale and offset.
    bool bEncode;
};

layout(location = 0) in vec2 position;
layout(location = 1) in vec2 red;
layout(location = 2) in vec2 green;
layout(location = 3) in vec2 blue;

layout(location = 0) out vec2 view[3];

void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    view[0] = red * viewFromImage.xy + viewFromImage.zw;
    view[1] = green * viewFromImage.xy + viewFromImage.zw;
    view[2] = blue * viewFromImage.xy + viewFromImage.zw;
}
