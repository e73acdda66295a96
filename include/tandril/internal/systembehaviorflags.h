#pragma once

#include "tandril/enumlist.h"

#include <cstdint>

namespace vr {

#define VR_SYSTEM_BEHAVIOR_FLAGS(X)                                                                \
    X(SystemBehaviorFlag_LaserMouse, 0x001)                                                        \
    X(SystemBehaviorFlag_RoomViewOccludingApp, 0x002)                                              \
    X(SystemBehaviorFlag_DisplaySuppressed, 0x004)                                                 \
    X(SystemBehaviorFlag_SystemButtonDown, 0x008)                                                  \
    X(SystemBehaviorFlag_DriverIsDrawingControllers, 0x010)                                        \
    X(SystemBehaviorFlag_DriverRequestsApplicationPause, 0x020)                                    \
    X(SystemBehaviorFlag_DriverRequestsReducedRendering, 0x040)                                    \
    X(SystemBehaviorFlag_DashboardTutorial, 0x080)                                                 \
    X(SystemBehaviorFlag_GSQuarnVisible, 0x100)                                                    \
    X(SystemBehaviorFlag_GamepadFocus, 0x200)

/// What the system is doing that applications must make way for.
enum ESystemBehaviorFlag : uint32_t {
    VR_SYSTEM_BEHAVIOR_FLAGS(VR_ENUMERATOR)

    /// Readers that allow it get the held poses of all devices but the headset.
    SystemBehaviorFlag_HoldPoses = 0x400,
};

} // namespace vr
