#pragma once

#include "tandril/deviceenums.h"
#include "tandril/geometry.h"
#include "tandril/handles.h"

#include <cstddef>
#include <cstdint>

namespace vr {

enum EVREye : int32_t {
    Eye_Left = 0,
    Eye_Right = 1,
};

/// The space that poses are given in.
enum ETrackingUniverseOrigin : int32_t {
    TrackingUniverseSeated = 0,   ///< Centred on the head at the last seated reset.
    TrackingUniverseStanding = 1, ///< Centred on the floor of the play area.
    TrackingUniverseRaw = 2,      ///< The driver's own space.
};

enum ETrackingResult : int32_t {
    TrackingResult_Uninitialized = 1,
    TrackingResult_Running_OK = 200,
    TrackingResult_Running_OutOfRange = 201,
    TrackingResult_Fallback_RotationOnly = 300,
};

/// How recently the user has handled a device.
enum EDeviceActivityLevel : int32_t {
    DeviceActivityLevel_Unknown = -1,
    DeviceActivityLevel_Idle = 0,
    DeviceActivityLevel_UserInteraction = 1,
    DeviceActivityLevel_UserInteractionTimeout = 2,
    DeviceActivityLevel_Standby = 3,
    DeviceActivityLevel_IdleTimeout = 4,
};

/// A device's pose as applications, the compositor and drivers receive it.
struct TrackedDevicePose_t {
    HmdMatrix34_t xfDeviceToAbsoluteTracking;
    HmdVector3_t vVelocity;        ///< Metres per second, in tracking space.
    HmdVector3_t vAngularVelocity; ///< Radians per second, in tracking space.
    ETrackingResult eTrackingResult;
    bool bPoseIsValid;
    bool bDeviceConnected;
};
static_assert(sizeof(TrackedDevicePose_t) == 80);

/// A device's pose as its driver reports it. The head's pose in the world is world-from-driver,
/// times the reported pose, times driver-from-head.
struct DriverPose_t {
    /// Seconds from the moment of the report to the moment that the pose describes.
    double timeOffset;
    HmdQuaternion_t qWorldFromDriverRotation;
    HmdVector3d_t vWorldFromDriverTranslation;
    HmdQuaternion_t qDriverFromHeadRotation;
    HmdVector3d_t vDriverFromHeadTranslation;
    HmdVector3d_t vPosition;
    HmdVector3d_t vVelocity;
    HmdVector3d_t vAcceleration;
    HmdQuaternion_t qRotation;
    HmdVector3d_t vAngularVelocity; ///< Radians per second, in the device's own frame.
    HmdVector3d_t vAngularAcceleration;
    ETrackingResult eResult;
    bool bPoseValid;
    bool bWillDriftInYaw;
    bool bApplyHeadModel;
    bool bConnected;
};
static_assert(sizeof(DriverPose_t) == 280);
static_assert(offsetof(DriverPose_t, eResult) == 272);

} // namespace vr
