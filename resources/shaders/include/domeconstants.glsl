// DomeConstants_t of scenemixer/passes/skyboxpass.cpp, which explains the fields.
layout(CBUFFER(1)) uniform DomeConstants {
    mat4 panoramaFromStanding;
    vec4 camera;
    vec4 dome;
    uint floorMode;
    uint textureIsGamma;
    uint cube;
} sky;
