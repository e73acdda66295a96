#version 450
// The decoded frame as a pinhole camera would have seen it: the map gives, for each texel of
// the undistorted picture, where the lens put it in the raw frame. Outside the frame is black.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "cameraconstants.glsl"

layout(TEXTURE(0)) uniform texture2D decoded;
layout(TEXTURE(1)) uniform texture2D undistortionMap;
layout(SAMPLER(0)) uniform sampler bilinear;

layout(location = 0) in vec2 inUv;
layout(location = 0) out vec4 outColor;

void main() {
    vec2 mapUv = inUv * cam.undistortionMapTexel.xy + cam.undistortionMapTexel.zw;
    vec2 distorted = textureLod(sampler2D(undistortionMap, bilinear), mapUv, 0.0).xy;
    bool inside = all(greaterThanEqual(distorted, vec2(0.0))) &&
                  all(lessThanEqual(distorted, vec2(1.0)));
    vec3 rgb = textureLod(sampler2D(decoded, bilinear), distorted, 0.0).rgb;
    outColor = vec4(inside ? rgb : vec3(0.0), 1.0);
}
