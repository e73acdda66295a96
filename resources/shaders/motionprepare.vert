#version 450
// Readies an eye's frame for motion estimation. DOWNSAMPLE takes the application's part of its
// texture, REPROJECT carries the frame before it to the newest frame's pose; otherwise a plain copy.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "motionprepareconstants.glsl"

// The newest frame's record of the eye, from the scene's texture index block.
layout(CBUFFER(2)) uniform SceneEye {
    mat4 projection;
    mat4 inverseProjection;
    mat4 eyeToWorld;
    mat4 worldToEye;
    mat4 parameters;
} scene;

layout(location = 0) in vec2 inPosition; // clip space, y up
layout(location = 1) in vec2 inUv;       // y down
layout(location = 0) out vec2 outUv;

#ifdef REPROJECT
// A point of the reference frame's image, as a direction at infinity: the picture only turns.
vec4 MoveToNewestPose(vec2 image) {
    vec4 eye = prepare.referenceInverseProjection * vec4(image, 0.5, 1.0);
    vec4 world = inverse(prepare.referenceWorldToEye) * vec4(eye.xyz / eye.w, 0.0);
    vec4 clip = scene.projection * (scene.worldToEye * world);
    return vec4(clip.xy, 0.0, clip.w);
}

// A record without a pose, as a frame that did not say it, leaves the picture where it is.
bool HasPoses() {
    vec4 determinants = vec4(determinant(prepare.referenceWorldToEye),
                             determinant(prepare.referenceInverseProjection),
                             determinant(scene.worldToEye), determinant(scene.projection));
    return all(notEqual(determinants, vec4(0.0)));
}
#endif

void main() {
    gl_Position = vec4(inPosition, 0.0, 1.0);
    outUv = inUv;
#if defined(DOWNSAMPLE)
    vec4 bounds = transpose(scene.parameters)[1];
    outUv = mix(bounds.xy, bounds.zw, inUv);
#elif defined(REPROJECT)
    // Selected rather than branched on, since it reads constants alone.
    gl_Position = mix(gl_Position, MoveToNewestPose(inPosition), bvec4(HasPoses()));
#endif
}
