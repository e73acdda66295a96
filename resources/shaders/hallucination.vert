#version 450
// Moves each vertex of a mesh over the eye by the motion of the block under it, so that the frame
// drawn on the mesh shows where its content will be at the target vsync.
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
#include "bindings.glsl"

layout(CBUFFER(0)) uniform Hallucination {
    // Per vector unit, in clip space; the vectors point back to where the content was, and the
    // factors carry the sign, the vector scale and how many frame times ahead the target lies.
    vec4 vectorToClip;  // xy; zw unused
    vec4 gridSize;      // xy, texels of the motion-vector texture
    vec4 frameBounds;   // the eye's part of the frame's texture: min u, min v, max u, max v
};
layout(TEXTURE(0)) uniform itexture2D motionVectors; // (x, y, cost, 0) per block

layout(location = 0) in vec2 inPosition; // clip space
layout(location = 1) in vec2 inUv;       // of the frame, y down
layout(location = 2) in float inValue;
layout(location = 0) out vec2 outUv;

void main() {
    ivec2 size = ivec2(gridSize.xy);
    ivec2 block = clamp(ivec2(inUv * gridSize.xy), ivec2(0), size - 1);
    vec2 motion = vec2(texelFetch(motionVectors, block, 0).xy);
    gl_Position = vec4(inPosition + motion * vectorToClip.xy, 0.0, 1.0);
    outUv = mix(frameBounds.xy, frameBounds.zw, inUv);
}
