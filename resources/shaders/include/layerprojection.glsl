// For the vertex shaders of the system layer.
#include "wvpconstants.glsl"

layout(TEXTURE(15)) uniform texture2D inverseDistortion;
layout(SAMPLER(3)) uniform sampler bilinear;

// Into an eye's view; with the screen warp, to where the lens shows it on the panel.
vec4 Project(vec3 standing) {
    vec4 clip = wvp.projection * (wvp.view * vec4(standing, 1.0));
    vec2 uv = clip.xy / clip.w * wvp.inverseDistortTransform.xy + wvp.inverseDistortTransform.zw;
    vec2 warped = textureLod(sampler2D(inverseDistortion, bilinear), uv, 0.0).xy * clip.w;
    clip.xy = mix(clip.xy, warped, bvec2(all(bvec2(wvp.screenWarp != 0, clip.w > 0.0))));
    return clip;
}

vec3 ToStanding(vec3 position) {
    return (wvp.world * vec4(position, 1.0)).xyz;
}
