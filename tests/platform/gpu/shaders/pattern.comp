#version 450

layout(local_size_x = 2, local_size_y = 2) in;

layout(binding = 4, std140) uniform Blue { vec4 blue; };
layout(binding = 49) uniform writeonly image2D target;

void main() {
    vec2 place = vec2(gl_GlobalInvocationID.xy);
    imageStore(target, ivec2(place), vec4(place / 255.0, blue.x, 1.0));
}
