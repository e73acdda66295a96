#pragma once

#include "tandril/tracking.h"

// The records of the shared tracking block that also cross the internal interfaces.
namespace vr {

/// A driver's pose as the server stores it. The fields mean what they do in `DriverPose_t`.
struct PoseSample_t {
    int64_t nReceivedTicks;
    double flTimeOffset; ///< Seconds from then to the moment that the pose describes.
    HmdQuaternion_t qWorldFromDriverRotation;
    HmdVector3d_t vWorldFromDriverTranslation;
    HmdQuaternion_t qDriverFromHeadRotation;
    HmdVector3d_t vDriverFromHeadTranslation;
    HmdVector3d_t vPosition;
    HmdVector3d_t vVelocity;
    HmdVector3d_t vAcceleration;
    HmdQuaternion_t qRotation;
    HmdVector3d_t vAngularVelocity;
    HmdVector3d_t vAngularAcceleration;
    ETrackingResult eResult;
    EDeviceActivityLevel eActivityLevel; ///< The server's own; it outlasts pose updates.
    bool bPoseValid;
    bool bWillDriftInYaw;
    bool bApplyHeadModel;
};
static_assert(sizeof(PoseSample_t) == 296);
static_assert(offsetof(PoseSample_t, eActivityLevel) == 284);

/// Where the user looks, in head space.
struct EyeGazeSample_t {
    int64_t nTicks;
    HmdVector3_t vDirections[2]; ///< Of each eye, of unit length.
    HmdVector3_t vUncertainties[2];
    HmdVector3_t vGazePoint;
    bool bValid;
    bool bBlinking;
    bool bHasGazePoint;
};
static_assert(sizeof(EyeGazeSample_t) == 72);
static_assert(offsetof(EyeGazeSample_t, bValid) == 68);

/// Two transforms, each with the time at which it was set. One is up to date while its time equals
/// the current one.
struct StampedTransforms_t {
    HmdMatrix34_t transforms[2];
    int64_t nSetTicks[2];
    int64_t nCurrentTicks;
};
static_assert(sizeof(StampedTransforms_t) == 120);

} // namespace vr
