// For the pixel shaders of the system layer.
#include "color.glsl"
#include "wvpconstants.glsl"

// Takes a linear, premultiplied colour. The panel, unlike the layer's textures, does not encode.
vec4 EncodeForTarget(vec4 color) {
    vec3 encoded = LinearToSrgb(color.rgb / max(color.a, 1e-6)) * color.a;
    return vec4(mix(color.rgb, encoded, bvec3(wvp.encodeSrgb != 0)), color.a);
}
