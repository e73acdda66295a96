// LatchedEyeConstants of scenemixer/passes/shaderconstants.h, which explains the fields.
layout(CBUFFER(LATCHED_SLOT)) uniform LatchedEyeConstants {
    mat4 startPose;
    mat4 endPose;
    mat4 renderView;
    mat4 systemProjection;
    mat4 inverseCompositorProjection;
    mat4 inverseSystemProjection;
    uint keptPicture;
    uint targetVsync;
    float reprojectionDepth;
    float parallax;
} latched;
