#version 450
// For each vertex of a warp mesh and each colour, finds where the direction that the eye has now
// lies in the image that the application rendered, and with LAYERED in the system layer's.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "distortconstants.glsl"

#define LATCHED_SLOT 1
#include "latchedconstants.glsl"

layout(CBUFFER(2)) uniform SceneTextureIndex {
    uint currentIndex;
} block;

// The eye's part of this draw's entry of that block.
layout(CBUFFER(3)) uniform SceneEye {
    mat4 projection;
    mat4 inverseProjection;
    mat4 eyeToWorld;
    mat4 worldToEye;
    mat4 parameters;
} scene;

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inRed;
layout(location = 2) in vec2 inGreen;
layout(location = 3) in vec2 inBlue;

layout(location = 0) out vec4 outSceneRedBlue;
layout(location = 1) out vec4 outSceneGreenAndImage;
layout(location = 2) flat out vec4 outSceneLimits;
layout(location = 3) out float outAlpha;
#ifdef LAYERED
layout(location = 4) out vec4 outLayerRedBlue;
layout(location = 5) out vec2 outLayerGreen;
#endif

// What is behind the viewer lands far outside the image.
vec2 Divide(vec4 clip) {
    const float nearest = 1e-4;
    return clip.xy / max(clip.w, nearest) + 10.0 * step(clip.w, nearest);
}

vec2 ToUv(vec2 image) {
    return image * vec2(0.5, -0.5) + 0.5;
}

vec2 Crop(vec2 image) {
    return image * distort.sourceRect.xy + distort.sourceRect.zw;
}

// In standing space. Without parallax it is a point at infinity, which only turns.
vec4 LookAlong(vec2 image, mat4 pose) {
    vec4 point = latched.inverseCompositorProjection * vec4(image, latched.reprojectionDepth, 1.0);
    return pose * vec4(point.xyz, point.w * latched.parallax);
}

vec2 InScene(vec2 image, vec4 look, mat4 clipFromStanding) {
    vec2 unmoved = mix(image, inPosition.xy, bvec2(distort.sceneMapping == k_mappingPanel));
    return mix(unmoved, Divide(clipFromStanding * look),
               bvec2(distort.sceneMapping == k_mappingReprojected));
}

vec2 InLayer(vec4 look) {
    return ToUv(Divide(latched.systemProjection * (latched.renderView * look)));
}

void main() {
    // Each of the scene's textures has a draw of its own, of which only the current one has an area.
    uint current = block.currentIndex * uint(block.currentIndex < 3);
    bool drawn = any(bvec2((distort.flags & k_flagOnlyCurrentEntry) == 0, current == distort.entry));
    // On the panel, a picture that is shown again stands in for the draw.
    bool shown = any(bvec2((distort.flags & k_flagOnPanel) == 0, latched.keptPicture == 0));
    drawn = all(bvec2(drawn, shown));
    gl_Position = vec4(inPosition.xy * float(drawn), 0.0, 1.0);
    outAlpha = inPosition.x * distort.alphaRamp.x + distort.alphaRamp.y;

    // The panel lights up from top to bottom.
    float scanOut = ToUv(inPosition.xy).y;
    mat4 pose = latched.startPose * (1.0 - scanOut) + latched.endPose * scanOut;
    vec2 red = Crop(inRed), green = Crop(inGreen), blue = Crop(inBlue);
    vec4 lookRed = LookAlong(red, pose);
    vec4 lookGreen = LookAlong(green, pose);
    vec4 lookBlue = LookAlong(blue, pose);

    mat4 clipFromStanding = scene.projection * scene.worldToEye * distort.trackingFromStanding;
    vec4 bounds = transpose(scene.parameters)[1];
    vec2 image = InScene(green, lookGreen, clipFromStanding);
    outSceneRedBlue =
        vec4(mix(bounds.xy, bounds.zw, ToUv(InScene(red, lookRed, clipFromStanding))),
             mix(bounds.xy, bounds.zw, ToUv(InScene(blue, lookBlue, clipFromStanding))));
    outSceneGreenAndImage = vec4(mix(bounds.xy, bounds.zw, ToUv(image)), image);
    outSceneLimits = vec4(min(bounds.xy, bounds.zw) + distort.halfTexel,
                          max(bounds.xy, bounds.zw) - distort.halfTexel);
#ifdef LAYERED
    outLayerRedBlue = vec4(InLayer(lookRed), InLayer(lookBlue));
    outLayerGreen = InLayer(lookGreen);
#endif
}
