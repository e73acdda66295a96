#version 450
// The filters that an eye's motion vectors pass through before a frame is extrapolated from them,
// in this order, each texel of the target from the texels of its source:
//   MEDIAN     of the vectors around a block, the one nearest to all the others, so that a lone
//              vector that matched the wrong place takes its neighbours' motion;
//   BLUR       a 3 × 3 binomial of the vectors, so that the mesh moved by them does not fold;
//   COST       per texel of the coarser attenuation texture, how far the matches of the blocks
//              under it are to be trusted, from their mean cost;
//   ATTENUATE  the vectors scaled by that trust, so that content that no vector matched well
//              stays where the frame shows it rather than being torn apart.
// A vector texel is (x, y, cost, 0) in int16; the target of every pass but COST is one as well.
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
#include "bindings.glsl"

layout(CBUFFER(0)) uniform MotionFilter {
    vec4 gridSize;    // xy: texels of the vector textures; zw: of the attenuation texture
    // x: the mean difference per pixel, in grey levels, up to which a match is trusted whole;
    // y: how much further it falls to no trust; z: the engine's cost units per grey level of
    // that difference, 0 for an engine that gives no cost
    vec4 attenuation;
};
layout(TEXTURE(0)) uniform itexture2D vectors;
#ifdef ATTENUATE
layout(TEXTURE(1)) uniform texture2D trust; // r, over the eye, one texel per 6° of its height
layout(SAMPLER(0)) uniform sampler bilinear;
#endif

#ifdef COST
layout(location = 0) out vec4 outTrust;
#else
layout(location = 0) out ivec4 outVector;
#endif

ivec4 Fetch(ivec2 block) {
    return texelFetch(vectors, clamp(block, ivec2(0), ivec2(gridSize.xy) - 1), 0);
}

#ifdef MEDIAN
void main() {
    ivec2 at = ivec2(gl_FragCoord.xy);
    ivec4 taps[9];
    for (int i = 0; i < 9; ++i)
        taps[i] = Fetch(at + ivec2(i % 3 - 1, i / 3 - 1));
    // The block's own vector wins a tie.
    int best = 4;
    int bestDistance = 0x7fffffff;
    for (int i = 0; i < 9; ++i) {
        int distance = 0;
        for (int j = 0; j < 9; ++j) {
            ivec2 apart = abs(taps[i].xy - taps[j].xy);
            distance += apart.x + apart.y;
        }
        if (distance < bestDistance || (distance == bestDistance && i == 4)) {
            best = i;
            bestDistance = distance;
        }
    }
    outVector = taps[best];
}
#endif

#ifdef BLUR
void main() {
    ivec2 at = ivec2(gl_FragCoord.xy);
    ivec2 sum = ivec2(0);
    for (int i = 0; i < 9; ++i) {
        ivec2 offset = ivec2(i % 3 - 1, i / 3 - 1);
        int weight = (2 - abs(offset.x)) * (2 - abs(offset.y));
        sum += weight * Fetch(at + offset).xy;
    }
    ivec4 own = Fetch(at);
    outVector = ivec4(ivec2(round(vec2(sum) / 16.0)), own.zw);
}
#endif

#ifdef COST
void main() {
    // The blocks whose centres lie inside this texel, or the one under its centre.
    vec2 blocksPerTexel = gridSize.xy / gridSize.zw;
    vec2 first = floor(gl_FragCoord.xy - 0.5) * blocksPerTexel;
    ivec2 from = ivec2(ceil(first - 0.5));
    ivec2 to = max(ivec2(ceil(first + blocksPerTexel - 0.5)), from + 1);
    float sum = 0.0;
    for (int y = from.y; PerFragment(y < to.y); ++y)
        for (int x = from.x; PerFragment(x < to.x); ++x)
            sum += float(Fetch(ivec2(x, y)).z);
    float count = float((to.x - from.x) * (to.y - from.y));
    float greyLevels = attenuation.z > 0.0 ? sum / count / attenuation.z : 0.0;
    float trusted = 1.0 - clamp((greyLevels - attenuation.x) / max(attenuation.y, 1e-3), 0.0, 1.0);
    outTrust = vec4(trusted, trusted, trusted, 1.0);
}
#endif

#ifdef ATTENUATE
void main() {
    ivec2 at = ivec2(gl_FragCoord.xy);
    ivec4 vector = Fetch(at);
    float trusted = textureLod(sampler2D(trust, bilinear), gl_FragCoord.xy / gridSize.xy, 0.0).r;
    outVector = ivec4(ivec2(round(vec2(vector.xy) * trusted)), vector.zw);
}
#endif
