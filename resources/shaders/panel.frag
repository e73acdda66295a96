#version 450
// An overlay's image. GAMMA decodes its texels; with PANORAMA it is a map of all directions.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "layeroutput.glsl"
#include "panelconstants.glsl"
#include "panorama.glsl"

layout(TEXTURE(0)) uniform texture2D image;
layout(SAMPLER(0)) uniform sampler imageSampler;

layout(location = 0) in vec2 inUv;
layout(location = 1) in vec3 inDirection;
layout(location = 0) out vec4 outColor;

vec2 ToTexture(vec2 point) {
    vec2 uv = mix(panel.textureBounds.xy, panel.textureBounds.zw, point);
    return min(max(uv, panel.textureLimits.xy), panel.textureLimits.zw);
}

vec4 Fetch() {
#ifdef PANORAMA
    // The level is fixed, since the longitude jumps at the back.
    vec4 texel = textureLod(sampler2D(image, imageSampler),
                            ToTexture(PanoramaCoordinates(inDirection)), 0.0);
    texel.rgb = mix(texel.rgb, SrgbToLinear(texel.rgb), bvec3(panel.textureIsGamma != 0));
#else
    vec4 texel = texture(sampler2D(image, imageSampler), ToTexture(inUv));
#endif
#ifdef GAMMA
    texel.rgb = SrgbToLinear(texel.rgb);
#endif
    return texel;
}

void main() {
    vec4 texel = Fetch();
    texel.a = mix(texel.a, 1.0, panel.ignoreAlpha != 0);
    texel.rgb *= mix(texel.a, 1.0, panel.premultiplied != 0);
    // The grid winds clockwise as seen from the panel's front.
    bool front = gl_FrontFacing != (panel.mirrored != 0);
    outColor = EncodeForTarget(texel * mix(panel.backColor, wvp.color, bvec4(front)));
}
