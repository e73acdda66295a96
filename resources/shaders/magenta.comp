#version 450
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"

layout(local_size_x = 8, local_size_y = 8) in;
layout(UAV(0), rgba8) uniform writeonly image2D target;

void main() {
    imageStore(target, ivec2(gl_GlobalInvocationID.xy), vec4(1.0, 0.0, 1.0, 1.0));
}
