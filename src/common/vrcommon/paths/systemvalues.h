#pragma once

#include "tandril/geometry.h"
#include "tandril/handles.h"
#include "tandril/properties.h"

// Values that the system's processes tell each other by path. One that is missing, or of another
// type, reads as 0 or false. A read sends no message once its path's handle is known.

bool IsDashboardVisible();
vr::ETrackedPropertyError SetDashboardVisible(bool bVisible);

void SetDashboardHeadPoseFromStanding(const vr::HmdMatrix34_t& pose);
void ClearDashboardHeadPoseFromStanding();

// Written by a driver that streams to its headset.
bool GetClientWillHandleDashboardState();
bool GetClientStreamingModeOnDemand();
int32_t GetLinkEnvironment();

/// Whether it has had a packet within the last second.
bool IsLinkStreamActive();

/// Written by the store client while its first-run experience runs.
bool IsFirstRunExperienceRunning();

/// Whether the system layer drew the device's model in its last frame.
bool WasDeviceDrawn(vr::TrackedDeviceIndex_t unDevice);
vr::ETrackedPropertyError SetDeviceWasDrawn(vr::TrackedDeviceIndex_t unDevice, bool bDrawn);
