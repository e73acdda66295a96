// MotionPrepareConstants_t of scenemixer/motion/motioninput.cpp.
layout(CBUFFER(0)) uniform MotionPrepareConstants {
    mat4 referenceWorldToEye;        // of the frame before the newest
    mat4 referenceInverseProjection; // likewise
    vec4 unused0[4];
    vec2 unused1;
    vec2 halfTexel; // of the application's texture
    vec4 unused2[3];
    uint preparation;
} prepare;
