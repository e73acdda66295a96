#version 450
// The streaming driver's encode passes: a quad with its texture coordinates (u, v, eye).

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 texCoord;
layout(location = 0) out vec3 uvw;

void main() {
    gl_Position = vec4(position, 1.0);
    uvw = texCoord;
}
