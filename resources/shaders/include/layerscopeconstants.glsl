// The headset view renderer's constant block, as RendererConstants_t lays it out (208 bytes).
#ifndef LAYERSCOPECONSTANTS_GLSL
#define LAYERSCOPECONSTANTS_GLSL

layout(CBUFFER(0)) uniform Transforms {
    mat4 world;
    mat4 view;
    mat4 projection;
    // 1 when the owner said that the picture holds linear values. Its view already decodes the
    // texels as the overlay's colour space says, so the stages need not read it.
    uint linearPicture;
} transforms;

#endif
