#version 450
// One premultiplied colour; with TEXTURED, times a premultiplied texture.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "layeroutput.glsl"

layout(TEXTURE(0)) uniform texture2D image;
layout(SAMPLER(0)) uniform sampler imageSampler;

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec4 outColor;

void main() {
    outColor = wvp.color;
#ifdef TEXTURED
    outColor *= texture(sampler2D(image, imageSampler), inUv);
#endif
    outColor = EncodeForTarget(outColor);
}
