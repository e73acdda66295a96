// DistortConstants_t of scenemixer/passes/shaderconstants.h, which explains the fields.
layout(CBUFFER(0)) uniform DistortConstants {
    mat4 trackingFromStanding;
    vec4 sourceRect;
    vec2 halfTexel;
    vec2 alphaRamp;
    uint unused;
    uint entry;
    uint sceneMapping;
    uint flags;
    vec4 sceneCover;
    vec4 viewCover;
    vec3 channelGains;
    float brightness;
    vec4 mura;
    vec4 ghost;
    vec4 ghostTable;
    vec4 emptyColor;
} distort;

const uint k_mappingReprojected = 0;
const uint k_mappingFixed = 1;
const uint k_mappingPanel = 2;

const uint k_flagOnlyCurrentEntry = 1;
const uint k_flagSceneIsGamma = 2;
const uint k_flagOnPanel = 4;
