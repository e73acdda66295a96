#version 450
// Motes: specks of light in a panorama, its top row straight up, added to what lies behind
// them.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "color.glsl"
#include "wvpconstants.glsl"
#include "panorama.glsl"

// MotesConstants_t of scenemixer/passes/motespass.cpp.
layout(CBUFFER(1)) uniform MotesConstants {
    uvec4 encoding; ///< Whether the panorama holds sRGB that the sampler does not decode.
} motes;

layout(TEXTURE(0)) uniform texture2D panorama;
layout(SAMPLER(0)) uniform sampler panoramaSampler;

layout(location = 0) in vec3 inDirection;
layout(location = 0) out vec4 outColor;

void main() {
    vec3 light = textureLod(sampler2D(panorama, panoramaSampler),
                            PanoramaCoordinates(normalize(inDirection)), 0.0).rgb;
    light = mix(light, SrgbToLinear(light), bvec3(motes.encoding.x != 0u));
    // Premultiplied with no alpha: only added, in the target's own encoding.
    vec3 added = light * wvp.color.rgb * wvp.color.a;
    outColor = vec4(mix(added, LinearToSrgb(added), bvec3(wvp.encodeSrgb != 0)), 0.0);
}
