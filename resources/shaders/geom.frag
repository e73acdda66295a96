#version 450
// One premultiplied colour; with TEXTURED, times a premultiplied texture.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "color.glsl"
#include "wvpconstants.glsl"

layout(TEXTURE(0)) uniform texture2D image;
layout(SAMPLER(0)) uniform sampler imageSampler;

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec4 outColor;

void main() {
    outColor = wvp.color;
#ifdef TEXTURED
    outColor *= texture(sampler2D(image, imageSampler), inUv);
#endif
    vec3 encoded = LinearToSrgb(outColor.rgb / max(outColor.a, 1e-6)) * outColor.a;
    outColor.rgb = mix(outColor.rgb, encoded, bvec3(wvp.encodeSrgb != 0));
}
