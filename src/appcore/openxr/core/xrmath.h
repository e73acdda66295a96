#pragma once

#include "outside/openxr.h"
#include "tandril/textures.h"

#include <array>

// Between OpenXR's poses and the system's transforms.

constexpr vr::HmdVector3_t ToHmdVector(const XrVector3f& vector) {
    return {{vector.x, vector.y, vector.z}};
}

constexpr XrVector3f ToXrVector(const vr::HmdVector3_t& vector) {
    return {vector.v[0], vector.v[1], vector.v[2]};
}

constexpr XrPosef XrPoseIdentity() {
    return {{0, 0, 0, 1}, {0, 0, 0}};
}

/// The orientation is used as it is.
vr::HmdMatrix34_t XrPoseToHmdMatrix34(const XrPosef& pose);
XrPosef HmdMatrix34ToXrPose(const vr::HmdMatrix34_t& matrix);

/// The pose b, which is relative to a, in a's own frame of reference.
XrPosef XrPoseMultiply(const XrPosef& a, const XrPosef& b);
XrPosef XrPoseInverse(const XrPosef& pose);
XrVector3f XrPoseRotate(const XrPosef& pose, const XrVector3f& vector);
void ScalePosePosition(XrPosef& pose, float flScale);

/// To within one per cent.
bool IsNormalizedQuaternion(const XrPosef& pose);
bool IsZeroVector3(const XrVector3f& vector);

/// Left, right, down and up.
std::array<float, 4> XrFovToTangents(const XrFovf& fov);
/// Depth is 0 at the near plane and 1 at the far one, whichever is nearer.
vr::HmdMatrix44_t XrFovToProjection(const XrFovf& fov, float flNear, float flFar);

/// An empty rectangle is not.
bool IsRectInsideTexture(const XrRect2Di& rect, uint32_t unWidth, uint32_t unHeight);
vr::VRTextureBounds_t RectToTextureBounds(const XrRect2Di& rect, uint32_t unWidth,
                                          uint32_t unHeight);
