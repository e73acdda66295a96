#version 450
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"

// Red and green are the position, blue comes from the constants and alpha from the texture.
layout(local_size_x = 1, local_size_y = 1) in;
layout(CBUFFER(4)) uniform Pattern { vec4 color; };
layout(TEXTURE(1)) uniform texture2D image;
layout(SAMPLER(1)) uniform sampler filtering;
layout(UAV(1), rgba8) uniform writeonly image2D target;

void main() {
    ivec2 position = ivec2(gl_GlobalInvocationID.xy);
    float alpha = textureLod(sampler2D(image, filtering), vec2(0.5), 0.0).a;
    imageStore(target, position, vec4(vec2(position) / 255.0, color.b, alpha));
}
