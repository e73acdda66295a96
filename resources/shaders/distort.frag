#version 450
// Composes one eye: the scene under its cover, the system layer, and the cover of the whole view.
// A software GPU pays for every branch, taken or not, so each case has a shader of its own:
//
//   GAMMA         the scene's texels are gamma-encoded; LAYERED asks the constants instead
//   PASS_THROUGH  they are, and nothing changes them on their way to the panel
//   NO_SCENE      one colour, which is worked out already
//   LAYERED       with a system layer
//   ACHROMATIC    all colours take green's path
//   FLAT          the same, and for an sRGB target that is not the panel
//   CORRECTED     with mura and ghost correction
//   MASKED        on the triangles that the panel mask reaches, darkened as the mask says
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "color.glsl"
#include "distortconstants.glsl"

layout(TEXTURE(0)) uniform texture2D sceneTexture;
layout(TEXTURE(1)) uniform texture2D layerTexture;
layout(TEXTURE(2)) uniform texture2D muraTexture;
layout(TEXTURE(3)) uniform texture2D ghostTexture;
layout(TEXTURE(4)) uniform texture2D lastFrameTexture;
layout(TEXTURE(5)) uniform texture2D maskTexture;
layout(SAMPLER(0)) uniform sampler bilinear;

layout(location = 0) in vec4 inSceneRedBlue;
layout(location = 1) in vec4 inSceneGreenAndImage;
layout(location = 2) flat in vec4 inSceneLimits;
layout(location = 3) in float inAlpha;
#ifdef LAYERED
layout(location = 4) in vec4 inLayerRedBlue;
layout(location = 5) in vec2 inLayerGreen;
#endif

layout(location = 0) out vec4 outColor;
#ifdef CORRECTED
layout(location = 1) out vec4 outUncorrected;
#endif

#if defined(ACHROMATIC) || defined(FLAT)
#define ONE_TAP
#endif

// The limits keep out what lies beside the eye's part of the texture.
vec3 TapScene(vec2 uv) {
    uv = min(max(uv, inSceneLimits.xy), inSceneLimits.zw);
    return textureLod(sampler2D(sceneTexture, bilinear), uv, 0.0).rgb;
}

vec3 SampleScene() {
    vec3 color = TapScene(inSceneGreenAndImage.xy);
#ifndef ONE_TAP
    color.r = TapScene(inSceneRedBlue.xy).r;
    color.b = TapScene(inSceneRedBlue.zw).b;
#endif
    vec2 fromCenter = abs(inSceneGreenAndImage.zw);
    return mix(color, vec3(0.0), bvec3(max(fromCenter.x, fromCenter.y) > 1.0));
}

#ifdef LAYERED
vec3 BlendLayerAt(vec2 uv, vec3 under) {
    vec4 layer = textureLod(sampler2D(layerTexture, bilinear), uv, 0.0);
    return layer.rgb + under * (1.0 - layer.a);
}

vec3 BlendLayer(vec3 under) {
    vec3 color = BlendLayerAt(inLayerGreen, under);
#ifndef ONE_TAP
    color.r = BlendLayerAt(inLayerRedBlue.xy, under).r;
    color.b = BlendLayerAt(inLayerRedBlue.zw, under).b;
#endif
    return color;
}
#endif

vec3 Cover(vec3 under, vec4 cover) {
    return cover.rgb + under * (1.0 - cover.a);
}

vec3 Compose() {
    vec3 color = SampleScene();
#if defined(GAMMA)
    color = SrgbToLinear(color);
#elif defined(LAYERED)
    color = mix(color, SrgbToLinear(color), bvec3((distort.flags & k_flagSceneIsGamma) != 0));
#endif
    color = Cover(clamp(color, 0.0, 1.0), distort.sceneCover);
#ifdef LAYERED
    color = BlendLayer(color);
#endif
    return Cover(color, distort.viewCover);
}

#ifdef CORRECTED
// The table's columns are the value that the panel showed, its rows the one that is wanted.
vec3 LookUpOverdrive(float shown, float wanted) {
    vec2 uv = vec2(shown, wanted) * distort.ghostTable.xy + distort.ghostTable.zw;
    return textureLod(sampler2D(ghostTexture, bilinear), uv, 0.0).rgb;
}

vec3 Correct(vec3 wanted) {
    vec2 panelUv = gl_FragCoord.xy * distort.mura.zw;
    vec3 shown = textureLod(sampler2D(lastFrameTexture, bilinear), panelUv, 0.0).rgb;
    vec3 overdrive = vec3(LookUpOverdrive(shown.r, wanted.r).r, LookUpOverdrive(shown.g, wanted.g).g,
                          LookUpOverdrive(shown.b, wanted.b).b);
    vec3 color = wanted * distort.ghost.z + (overdrive + distort.ghost.x) * distort.ghost.y;
    color = max(color, distort.ghost.w);

    float mura = textureLod(sampler2D(muraTexture, bilinear), panelUv, 0.0).r;
    return color * (1.0 + (mura + distort.mura.x) * distort.mura.y);
}
#endif

// What of each colour the lens shows at this pixel of the panel: the mask's texture has the
// panel's size, and alpha stays as drawn.
vec4 Mask(vec4 color) {
#ifdef MASKED
    color.rgb *= texelFetch(sampler2D(maskTexture, bilinear), ivec2(gl_FragCoord.xy), 0).rgb;
#endif
    return color;
}

void main() {
#if defined(NO_SCENE)
    outColor = Mask(distort.emptyColor);
#elif defined(PASS_THROUGH)
    outColor = Mask(vec4(SampleScene(), 1.0));
#elif defined(FLAT)
    outColor = vec4(Compose(), 1.0) * clamp(inAlpha, 0.0, 1.0);
#else
    outColor = vec4(LinearToSrgb(Compose() * distort.channelGains * distort.brightness), 1.0);
#ifdef CORRECTED
    outUncorrected = outColor;
    outColor.rgb = Correct(outColor.rgb);
#endif
    outColor = Mask(outColor);
#endif
}
