/// How things are turned to face the user.
#pragma once

#include "vrcommon/math/matrix34.h"

inline constexpr vr::HmdVector3_t k_vWorldUp{{0, 1, 0}};

/// The rotation whose -z is `forward`. Neither vector need have unit length.
vr::HmdMatrix34_t LookRotation(const vr::HmdVector3_t& forward, const vr::HmdVector3_t& up);

/// Keeps the position and the scale, and replaces the rotation.
vr::HmdMatrix34_t WithRotation(const vr::HmdMatrix34_t& transform,
                               const vr::HmdMatrix34_t& rotation);

/// Turns +z towards the point.
vr::HmdMatrix34_t LookAtPoint(const vr::HmdMatrix34_t& transform, const vr::HmdVector3_t& point,
                              const vr::HmdVector3_t& up);

/// The head's pose without roll, turned about the neck. It is level, unless it is free or the user
/// looks well up.
vr::HmdMatrix34_t ComputeDashboardPose(const vr::HmdMatrix34_t& head, bool bFree);

/// Without roll, and upright when it is nearly so.
vr::HmdMatrix34_t ComputeHeadAlignedPose(const vr::HmdMatrix34_t& transform);

bool IsTransformNear(float flMaxDistance, float flMaxAngle, float flMaxScaleDifference,
                     const vr::HmdMatrix34_t& a, const vr::HmdMatrix34_t& b);
