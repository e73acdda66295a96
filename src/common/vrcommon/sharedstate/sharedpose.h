#pragma once

#include "tandril/tracking.h"
#include "vrcore/ipc/sharedflag.h"

/// A copy of a published pose in a shared block, which readers may trust whatever other processes
/// left in its bools.
inline vr::TrackedDevicePose_t ReadShared(const vr::TrackedDevicePose_t& pose) {
    return CopySharedRecord(pose, &vr::TrackedDevicePose_t::bPoseIsValid,
                            &vr::TrackedDevicePose_t::bDeviceConnected);
}
