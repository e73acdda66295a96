#version 450
// Projects the camera's picture onto the room view's geometry. The camera's texture matrix takes
// a point in standing space to the undistorted picture; the map then finds it in the frame.
//   mode 0  the picture, times the colour
//   mode 1  the colour where the picture has edges
//   mode 2  the picture, dimmed, with its edges in the colour
// The result is premultiplied, as the system layer is.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "layeroutput.glsl"
#define CAMERA_CBUFFER 1
#include "cameraconstants.glsl"

layout(TEXTURE(0)) uniform texture2D image;
layout(TEXTURE(1)) uniform texture2D undistortionMap;
layout(SAMPLER(0)) uniform sampler border;

layout(location = 0) in vec3 inStanding;
layout(location = 0) out vec4 outColor;

void main() {
    vec4 projected = cam.cameraTextureMatrices[0] * vec4(inStanding, 1.0);
    vec2 uv = projected.xy / projected.w;
    if (projected.w <= 0.0 || any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))))
        discard;
    vec2 mapUv = vec2(mix(cam.uRange.x, cam.uRange.y, uv.x), mix(cam.vRange.x, cam.vRange.y, uv.y));
    mapUv = mapUv * cam.undistortionMapTexel.xy + cam.undistortionMapTexel.zw;
    vec2 distorted = textureLod(sampler2D(undistortionMap, border), mapUv, 0.0).xy;
    vec4 texel = textureLod(sampler2D(image, border), distorted, 0.0);

    float edge = clamp(texel.a * cam.strength, 0.0, 1.0);
    vec3 rgb = texel.rgb * cam.color.rgb;
    float coverage = 1.0;
    if (PerFragment(cam.mode > 1.5)) {
        rgb = mix(texel.rgb * 0.5, cam.color.rgb, edge);
    } else if (PerFragment(cam.mode > 0.5)) {
        rgb = cam.color.rgb;
        coverage = edge;
    }
    outColor = EncodeForTarget(vec4(rgb, 1.0) * cam.color.a * coverage);
}
