#pragma once

#include "tandril/deviceenums.h"
#include "tandril/inputenums.h"

#include <array>
#include <string>
#include <string_view>

// A full input path is a device path and a component path: "/user/hand/left" + "/input/trigger".
// What lies behind one is read from the root path container, through the interface context.

/// False for a path without "/input/", "/pose/" or "/proximity". Either output may be null.
bool SplitInputPath(std::string_view svPath, std::string* psDevicePath,
                    std::string* psComponentPath);

struct ComponentPath_t {
    std::string sDevice;
    std::string sComponent;
};

/// For a path that is known to name a component, haptic outputs and the eyes included.
ComponentPath_t SplitComponentPath(std::string_view svPath);

/// As "/user/hand/left"; empty for a role that has none.
std::string GetPathFromControllerRole(vr::ETrackedControllerRole eRole);

/// Whether a connected device has a component of that type at the full path.
bool IsInputComponentOfType(const std::string& sPath, vr::EInputValueType eType);

/// "generic" and "generic_hmd" match every device that has a controller type.
bool IsDeviceOfControllerType(const std::string& sDevicePath, std::string_view svControllerType);

/// Which devices a binding file for one controller type applies to. The standard device paths are
/// looked at once, so that a device that comes or goes meanwhile is bound whole or not at all.
struct DevicePathAvailability_t {
    static constexpr std::array k_standardPaths = {
        "/user/hand/left", "/user/hand/right", "/user/hand/primary", "/user/hand/secondary",
        "/user/head",      "/user/gamepad",    "/user/treadmill",    "/user/stylus"};

    explicit DevicePathAvailability_t(std::string sType);

    std::string sControllerType;
    std::array<bool, k_standardPaths.size()> available;
};

/// For a source's full path, such as "/user/hand/left/input/trigger".
bool IsDevicePathAvailable(const DevicePathAvailability_t& table, std::string_view svPath);
