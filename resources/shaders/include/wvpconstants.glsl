// WVPConstants_t of scenemixer/passes/shaderconstants.h, which explains the fields.
layout(CBUFFER(0)) uniform WVPConstants {
    mat4 world;
    mat4 view;
    mat4 projection;
    mat4 secondView;
    mat4 secondProjection;
    mat4 leftToRight;
    vec4 color;
    uint screenWarp;
    uint encodeSrgb;
    vec4 textureBounds;
    vec4 headPosition;
    vec4 eyePosition;
    vec4 inverseDistortTransform;
} wvp;
