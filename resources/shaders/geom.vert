#version 450
// Places a mesh in an eye's view; with the screen warp, where the lens shows it on the panel.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "wvpconstants.glsl"

layout(TEXTURE(15)) uniform texture2D inverseDistortion;
layout(SAMPLER(3)) uniform sampler bilinear;

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec2 outUv;

void main() {
    vec4 clip = wvp.projection * (wvp.view * (wvp.world * vec4(inPosition, 1.0)));
    vec2 uv = clip.xy / clip.w * wvp.inverseDistortTransform.xy + wvp.inverseDistortTransform.zw;
    vec2 warped = textureLod(sampler2D(inverseDistortion, bilinear), uv, 0.0).xy * clip.w;
    clip.xy = mix(clip.xy, warped, bvec2(all(bvec2(wvp.screenWarp != 0, clip.w > 0.0))));
    gl_Position = clip;
    outUv = mix(wvp.textureBounds.xy, wvp.textureBounds.zw, inUv);
}
