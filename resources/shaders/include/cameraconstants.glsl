// CameraConstants_t of scenemixer/camera/cameraroomview.h, which explains the fields. The
// full-viewport passes take it in slot 0; the room view, which has the view's constants there,
// in slot 1.
#ifndef CAMERA_CBUFFER
#define CAMERA_CBUFFER 0
#endif
layout(CBUFFER(CAMERA_CBUFFER)) uniform CameraConstants {
    mat4 cameraTextureMatrices[4];
    vec4 factors[2];
    vec4 undistortionMapTexel;
    vec2 frameTexelSize;
    uint streamFormat;
    uint frameLayout;
    vec4 color;
    float mode;
    float strength;
    float fade;
    float seconds;
    vec2 targetTexelSize;
    vec2 textureOffset;
    vec2 uRange;
    vec2 vRange;
    uvec2 frameSize;
    uvec2 nativeSize;
} cam;
