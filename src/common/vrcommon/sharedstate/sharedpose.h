#pragma once

#include "tandril/tracking.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/vector.h"
#include "vrcore/ipc/sharedflag.h"

/// Whether a pose's numbers are finite and its matrix turns without scaling: what any pose handed
/// out as valid must be.
inline bool IsSoundPose(const vr::TrackedDevicePose_t& pose) {
    return Matrix34_IsRigid(pose.xfDeviceToAbsoluteTracking) && Vector_IsFinite(pose.vVelocity) &&
           Vector_IsFinite(pose.vAngularVelocity);
}

/// A copy of a published pose in a shared block, which readers may trust whatever other processes
/// left in it: one that is not sound reads as not valid.
inline vr::TrackedDevicePose_t ReadShared(const vr::TrackedDevicePose_t& pose) {
    vr::TrackedDevicePose_t copy = CopySharedRecord(pose, &vr::TrackedDevicePose_t::bPoseIsValid,
                                                    &vr::TrackedDevicePose_t::bDeviceConnected);
    copy.bPoseIsValid = copy.bPoseIsValid && IsSoundPose(copy);
    return copy;
}
