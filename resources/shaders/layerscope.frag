#version 450
// A quad's texture times its vertex alpha, which carries the overlay image's opacity. Both
// pictures are premultiplied or opaque, so all four channels are scaled.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "layerscopeconstants.glsl"

layout(TEXTURE(0)) uniform texture2D picture;
layout(SAMPLER(0)) uniform sampler pictureSampler;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
    outColor = texture(sampler2D(picture, pictureSampler), inTexCoord) * inColor.a;
}
