// TRLLayerConstants_t of tethra/driver_tethra/video/trlencodelayer.h, which explains the fields:
// what the streaming driver's conversion and clock programs read for one eye of one layer.
layout(CBUFFER(2)) uniform EncodeLayerConstants {
    vec4 g_uvAppSubmittedMinMax;
    vec4 g_nonFovealColor;
    vec2 g_RBSize;
    float g_extraFlags;
    float g_nEye;
    vec2 g_GameTexSize;
    vec2 g_CenterAreaOffsetXY;
    vec2 g_GameSubmittedSizeXY;
    float g_unused;
    float g_bDirectFoveatedSample;
};
