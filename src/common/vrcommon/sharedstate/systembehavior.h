#pragma once

#include "tandril/internal/systembehaviorflags.h"

// What the system's behaviour flags mean for applications. Any one flag of a set is enough.

/// The system has taken the input focus from the scene application.
inline constexpr uint32_t k_unInputFocusFlags =
    vr::SystemBehaviorFlag_LaserMouse | vr::SystemBehaviorFlag_DisplaySuppressed |
    vr::SystemBehaviorFlag_DriverRequestsApplicationPause;

inline constexpr uint32_t k_unInputBlockingFlags =
    k_unInputFocusFlags | vr::SystemBehaviorFlag_SystemButtonDown;

inline constexpr uint32_t k_unApplicationPauseFlags =
    k_unInputFocusFlags | vr::SystemBehaviorFlag_RoomViewOccludingApp;

inline constexpr uint32_t k_unRuntimeDrawsControllersFlags =
    vr::SystemBehaviorFlag_LaserMouse | vr::SystemBehaviorFlag_DriverIsDrawingControllers |
    vr::SystemBehaviorFlag_DashboardTutorial;

constexpr bool DoesStoreClientHaveGamepadFocus(uint32_t unFlags) {
    return (unFlags & vr::SystemBehaviorFlag_GSQuarnVisible) &&
           (unFlags & vr::SystemBehaviorFlag_GamepadFocus);
}
