// The headset view renderer's constant block, as RendererConstants_t lays it out (208 bytes).
#ifndef LAYERSCOPECONSTANTS_GLSL
#define LAYERSCOPECONSTANTS_GLSL

layout(CBUFFER(0)) uniform Transforms {
    mat4 world;
    mat4 view;
    mat4 projection;
    // 1 when the picture's texels are to be shown as linear values, though its view decodes them
    // as sRGB: the pixel stage encodes what it samples again.
    uint linearPicture;
} transforms;

#endif
