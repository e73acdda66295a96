#pragma once

#include <span>
#include <string>
#include <string_view>

// From OpenXR's names for users' devices and their parts to the input system's.

inline constexpr std::string_view k_svEyesPath = "/user/eyes_ext";
inline constexpr std::string_view k_svTrackerDevicePrefix = "/devices/htc/vive_tracker";

/// Where on the body a tracker is worn.
struct TrackerRoleEntry_t {
    std::string_view svName;
    std::string_view svUserPath;

    bool IsHandheld() const { return svName == "handheld_object"; }
    std::string GetRolePath() const;
    std::string GetDeviceControllerType() const;
    std::string GetBindingControllerType() const;
};

std::span<const TrackerRoleEntry_t> GetTrackerRoles();

/// The role whose path this is or starts with, or null.
const TrackerRoleEntry_t* FindTrackerRole(std::string_view svPath);

/// Whether an action may have it as a subaction path.
bool IsTopLevelUserPath(std::string_view svPath);

/// The input system's path for a binding of that controller type; empty when it has none.
std::string TranslateBindingPath(std::string_view svControllerType, std::string_view svPath);
