#version 450
// Joins the optical-flow engine's vectors and costs into one motion-vector texel per block:
// (x, y, cost, 0).
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
#include "bindings.glsl"

layout(local_size_x = 8, local_size_y = 8) in;

layout(TEXTURE(0)) uniform itexture2D flow; // 1/32 pixels
layout(TEXTURE(1)) uniform itexture2D cost;
layout(UAV(0), rgba16i) uniform writeonly iimage2D motionVectors;

void main() {
    ivec2 block = ivec2(gl_GlobalInvocationID.xy);
    imageStore(motionVectors, block,
               ivec4(texelFetch(flow, block, 0).xy, texelFetch(cost, block, 0).x, 0));
}
