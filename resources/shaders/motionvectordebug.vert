#version 450
// Shows an eye's motion vectors over its part of the panel: a tile per block, coloured by the
// block's motion or cost, and a line from each block's centre along its motion.
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
#include "bindings.glsl"
#include "motionvectordebugconstants.glsl"

layout(TEXTURE(0)) uniform itexture2D motionVectors; // (x, y, cost, 0) per block

layout(location = 0) in vec3 inPosition; // clip space, y up; z: 1 at a line's moved end
layout(location = 1) in vec4 inBlock;    // the block's column and row; w: 1 on a line
layout(location = 0) out vec4 outColor;

const float k_pi = 3.14159265;

// Hue by direction, brightness by length up to the full scale.
vec3 MotionColor(vec2 motion) {
    float angle = atan(motion.y, motion.x) / (2.0 * k_pi) + 0.5;
    vec3 hue = clamp(abs(fract(angle + vec3(0.0, 2.0, 1.0) / 3.0) * 6.0 - 3.0) - 1.0, 0.0, 1.0);
    return hue * clamp(length(motion) / debug.fullScale.x, 0.0, 1.0);
}

void main() {
    ivec2 block = clamp(ivec2(inBlock.xy), ivec2(0), ivec2(debug.gridSize.xy) - 1);
    ivec4 texel = texelFetch(motionVectors, block, 0);
    // The vectors point back to where the block's content was; its motion is the other way.
    vec2 motion = -vec2(texel.xy) * debug.gridSize.z;
    bool line = inBlock.w > 0.5;
    uint view = debug.mode.x;

    vec2 position = inPosition.xy + inPosition.z * motion * debug.pixelToClip.xy;
    gl_Position = vec4(position, 0.0, 1.0);
    // Chosen by selection, not by a branch on the constants: docs/gpu.md says why.
    bool showsCost = view == VIEW_COST || view == VIEW_COST_AND_VECTORS;
    float cost = clamp(float(texel.z) / debug.fullScale.y, 0.0, 1.0);
    vec3 tile = mix(MotionColor(motion), vec3(cost), bvec3(showsCost));
    outColor = mix(vec4(tile, 1.0) * debug.gridSize.w, debug.lineColor, bvec4(line));
}
