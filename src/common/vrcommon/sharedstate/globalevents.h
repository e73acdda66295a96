#pragma once

#include "tandril/events.h"

// Events posted through the client library of this process. Without one they are dropped.

/// To the process with that id, or with 0 to all.
void PostGlobalEvent(vr::EVREventType eType, const vr::VREventData_t& data = {},
                     uint32_t unProcessId = 0,
                     vr::TrackedDeviceIndex_t unDevice = vr::k_unTrackedDeviceIndexInvalid);

void PostOverlayEvent(vr::VROverlayHandle_t ulOverlay, vr::EVREventType eType,
                      const vr::VREventData_t& data = {},
                      vr::TrackedDeviceIndex_t unDevice = vr::k_unTrackedDeviceIndexInvalid);
