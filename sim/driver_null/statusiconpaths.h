#pragma once

#include "tandril/properties.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The status icons of a simulated device, one for each state and one for standby with an alert,
/// by their properties: "{null}/icons/null_<kind>_<state>", kind "headset", "left_controller" or
/// "right_controller".
std::vector<std::pair<vr::ETrackedDeviceProperty, std::string>>
GetStatusIconPaths(std::string_view svKind);
