#version 450
// The headset view's quads: window pixels, centred and y up, through world, view and projection.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "layerscopeconstants.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outTexCoord;

void main() {
    // Each matrix is stored transposed, so a row vector multiplies it from the left.
    gl_Position = vec4(inPosition, 1.0) * transforms.world * transforms.view * transforms.projection;
    outColor = inColor;
    outTexCoord = inTexCoord;
}
