#pragma once

#include "outside/openxr.h"
#include "tandril/geometry.h"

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
