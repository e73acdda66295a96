#version 450
// The streaming driver's frame marker for measurements: one lit cell of an 8 x 8 board of 8-pixel
// cells walks a serpentine path, one cell per frame. "ps_main" draws luma; "ps_main_chroma"
// (PS_MAIN_CHROMA defined) neutral chroma.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"

// The conversion's constants seen as two vectors: xy the board's corner, z the frame number.
layout(CBUFFER(2)) uniform ClockConstants {
    vec4 uvMinMax;
    vec4 clockParameters;
};

layout(location = 0) in vec3 uvw;
layout(location = 0) out vec4 color;

// The remainder with the sign of the dividend, whatever the target's integer division does.
ivec2 Remainder8(ivec2 value) {
    return value - 8 * (value / 8);
}

void main() {
#ifdef PS_MAIN_CHROMA
    color = vec4(0.5, 0.5, 0.0, 1.0);
#else
    ivec2 cell = ivec2((gl_FragCoord.xy - clockParameters.xy) / 8.0);
    int frame = int(floor(clockParameters.z + 0.5));
    int row = (frame % 64) / 8;
    int step = frame % 8;
    int column = step + (row % 2) * (7 - 2 * step);
    bool bLit = Remainder8(cell) == ivec2(column, row);
    color = bLit ? vec4(1.0) : vec4(0.0, 0.0, 0.0, 1.0);
#endif
}
