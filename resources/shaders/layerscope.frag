#version 450
// A quad's texture times its vertex alpha, which carries the overlay image's opacity. Both
// pictures are premultiplied or opaque, so all four channels are scaled. A picture whose texels
// are linear values behind a decoding view gets them back.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "color.glsl"
#include "layerscopeconstants.glsl"

layout(TEXTURE(0)) uniform texture2D picture;
layout(SAMPLER(0)) uniform sampler pictureSampler;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
    vec4 color = texture(sampler2D(picture, pictureSampler), inTexCoord);
    if (transforms.linearPicture != 0u)
        color.rgb = LinearToSrgb(color.rgb);
    outColor = color * inColor.a;
}
