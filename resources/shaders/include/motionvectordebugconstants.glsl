// The constants of the motion-vector debug view, as CMotionVectorDebugBatch fills them: 80 bytes.
#ifndef MOTIONVECTORDEBUGCONSTANTS_GLSL
#define MOTIONVECTORDEBUGCONSTANTS_GLSL

// What the view shows, as the compositor's motion-vector debug modes number them.
#define VIEW_MOTION 1u
#define VIEW_VECTORS 2u
#define VIEW_MOTION_AND_VECTORS 3u
#define VIEW_COST 4u
#define VIEW_COST_AND_VECTORS 5u

layout(CBUFFER(0)) uniform MotionVectorDebug {
    vec4 pixelToClip; // xy: clip space per pixel of the estimation's input, y up
    vec4 gridSize;    // xy: blocks; z: pixels per vector unit; w: the tiles' opacity
    vec4 fullScale;   // x: pixels of motion shown brightest; y: the cost shown white
    vec4 lineColor;   // premultiplied
    uvec4 mode;       // x: the view
} debug;

#endif
