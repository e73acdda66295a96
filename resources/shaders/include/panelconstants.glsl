// PanelConstants_t of scenemixer/passes/overlaypass.cpp, which explains the fields.
layout(CBUFFER(1)) uniform PanelConstants {
    mat4 panoramaFromStanding;
    vec4 subRectangle;
    vec4 textureBounds;
    vec4 textureLimits;
    vec4 backColor;
    vec2 size;
    float bendAngle;
    float pitch;
    uint premultiplied;
    uint ignoreAlpha;
    uint textureIsGamma;
    uint mirrored;
    uint highQualityFilter;
} panel;
