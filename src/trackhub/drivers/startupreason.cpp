#include "trackhub/drivers/startupreason.h"

#include <utility>

using namespace vr;

EStartupReason StartupReasonFromString(std::string_view svReason) {
    static constexpr std::pair<std::string_view, EStartupReason> k_rgReasons[] = {
        {"quarn_vrbutton", StartupReason_QuarnVRButton},
        {"quarn_start_lumetra", StartupReason_QuarnStartLumetra},
        {"watchdog_unknown", StartupReason_WatchdogUnknown},
        {"watchdog_controller", StartupReason_WatchdogController},
        {"watchdog_hmd", StartupReason_WatchdogHmd},
        {"applaunch_unknown", StartupReason_AppLaunchUnknown},
        {"applaunch_quarn", StartupReason_AppLaunchQuarn},
        {"lumetra_restart", StartupReason_Restart},
        {"lumetra_launchgate", StartupReason_LaunchGate},
    };
    for (const auto& [svName, eReason] : k_rgReasons) {
        if (svName == svReason)
            return eReason;
    }
    return StartupReason_Unknown;
}
