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

// Weights of the four texels around each axis' position for the cubic that passes through their
// centres with the slopes of their neighbours: sharper than the straight line where text is
// magnified.
void CubicWeights(vec2 t, out vec2 w0, out vec2 w1, out vec2 w2, out vec2 w3) {
    vec2 t2 = t * t;
    vec2 t3 = t2 * t;
    w0 = -0.5 * t3 + t2 - 0.5 * t;
    w1 = 1.5 * t3 - 2.5 * t2 + 1.0;
    w2 = -1.5 * t3 + 2.0 * t2 + 0.5 * t;
    w3 = 0.5 * t3 - 0.5 * t2;
}

// Nine filtered fetches in place of sixteen: the middle two texels of each axis come from one
// fetch between them, at the point that gives their weights' ratio.
vec4 FetchCubic(vec2 uv, vec2 size, vec2 dx, vec2 dy) {
    vec2 texel = uv * size - 0.5;
    vec2 base = floor(texel);
    vec2 w0, w1, w2, w3;
    CubicWeights(texel - base, w0, w1, w2, w3);
    vec2 w12 = w1 + w2;
    vec2 at[3] = vec2[3]((base - 0.5) / size, (base + 0.5 + w2 / w12) / size, (base + 2.5) / size);
    vec2 w[3] = vec2[3](w0, w12, w3);
    vec4 sum = vec4(0.0);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            vec2 point = min(max(vec2(at[x].x, at[y].y), panel.textureLimits.xy),
                             panel.textureLimits.zw);
            sum += w[x].x * w[y].y * textureGrad(sampler2D(image, imageSampler), point, dx, dy);
        }
    }
    return max(sum, vec4(0.0));
}

vec4 Fetch() {
#ifdef PANORAMA
    // The level is fixed, since the longitude jumps at the back.
    vec4 texel = textureLod(sampler2D(image, imageSampler),
                            ToTexture(PanoramaCoordinates(inDirection)), 0.0);
    texel.rgb = mix(texel.rgb, SrgbToLinear(texel.rgb), bvec3(panel.textureIsGamma != 0));
#else
    vec2 uv = ToTexture(inUv);
    vec2 dx = dFdx(uv);
    vec2 dy = dFdy(uv);
    vec2 size = vec2(textureSize(sampler2D(image, imageSampler), 0));
    // Where a texel covers more than a pixel; smaller, the mips do the filtering.
    bool magnified = max(length(dx * size), length(dy * size)) < 1.0;
    vec4 texel = PerFragment(panel.highQualityFilter != 0) && magnified
                     ? FetchCubic(uv, size, dx, dy)
                     : texture(sampler2D(image, imageSampler), uv);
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
