#pragma once

#include <cstdint>

namespace vr {

/// Why a client started the system, as the path "/startup_reason" holds it.
enum EStartupReason : int32_t {
    StartupReason_Unknown = 0,
    StartupReason_QuarnVRButton = 1,
    StartupReason_QuarnStartLumetra = 2,
    StartupReason_WatchdogUnknown = 10,
    StartupReason_WatchdogController = 11,
    StartupReason_WatchdogHmd = 12,
    StartupReason_AppLaunchUnknown = 20,
    StartupReason_AppLaunchQuarn = 21,
    StartupReason_Restart = 30,
    StartupReason_LaunchGate = 31,
};

} // namespace vr
