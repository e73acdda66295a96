#pragma once

#include "tandril/geometry.h"
#include "tandril/paths.h"

// The path values of the global root through which the other processes, the compositor above
// all, learn that a wireless link is in use and how it does. Without a paths interface nothing is
// written or read. Writers return the call's error, else the entry's.

vr::ETrackedPropertyError SetIsLinkEnvironment(vr::IVRPaths* pPaths, int32_t nValue);
inline vr::ETrackedPropertyError MarkLinkEnvironment(vr::IVRPaths* pPaths) {
    return SetIsLinkEnvironment(pPaths, 1);
}
vr::ETrackedPropertyError SetClientWillHandleDashboardState(vr::IVRPaths* pPaths, bool bValue);
/// The performance counter now, as the arrival of the last stream packet.
vr::ETrackedPropertyError StampLinkStreamPacketTime(vr::IVRPaths* pPaths);
/// The performance counter at which the compositor handed over the newest frame that the headset
/// has shown, so that a process can tell when what the compositor presented reached the headset.
vr::ETrackedPropertyError SetLinkStreamShownPresentTime(vr::IVRPaths* pPaths, uint64_t ulTicks);

/// The identity matrix, and false, unless a 3x4 matrix is stored there.
bool GetDashboardHeadPoseFromStanding(vr::IVRPaths* pPaths, vr::HmdMatrix34_t& pose);
