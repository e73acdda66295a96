#pragma once

#include "tandril/handles.h"
#include "tandril/inputenums.h"

#include <json/value.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

// An input profile is a JSON object that describes a controller type: its driver, its class, the
// input sources that it offers, its legacy binding and its remapping. The loaders fill in whatever
// the file leaves out, and put the content of the remapping file in place of its name.
//
// psError may be null. It can get a text although the load succeeds, and is emptied otherwise.

/// A component that a driver made for its device.
struct ProfileComponent_t {
    vr::EInputValueType eType;
    vr::EInputValueVisibility eVisibility;
    std::string sPath; ///< From the device on, as "/input/trigger/value".
};

bool LoadHmdInputProfileFromPath(Json::Value& profile, const std::string& sResourcePath,
                                 std::string* psError);

/// Unlike a headset's, the file must name its driver and device class.
bool LoadInputProfileFromPath(Json::Value& profile, const std::string& sResourcePath,
                              std::string* psError);

/// The profile that the device names, or one made up from its components. "controller_type" is the
/// device's own when it has one. A tracking reference succeeds with the null value.
bool LoadInputProfileForDevice(Json::Value& profile, vr::PropertyContainerHandle_t ulDevice,
                               std::span<const ProfileComponent_t> components,
                               std::string* psError);

/// The file as it is, with "json_file_path" added. An empty path succeeds and reads nothing.
bool ReadInputProfileFile(std::string& sError, Json::Value& profile,
                          const std::string& sResourcePath);

/// The path of an OpenXR interaction profile; empty for a type that has no standard one.
std::string GetInteractionProfileForControllerType(std::string_view svControllerType);

// Look-ups in "input_source", by component path such as "/input/trigger".

/// Null when the profile has no such source.
const Json::Value* GetInputSourceInfo(const Json::Value& profile, std::string_view svComponent);
/// "button", "joystick", "trackpad", "trigger", "pose", "vibration", ...; empty without a source.
std::string GetInputSourceType(const Json::Value& profile, std::string_view svComponent);
std::vector<std::string> FindInputSourcesOfType(const Json::Value& profile,
                                                std::string_view svType);
/// The haptic output nearest to the component, else the device's first; empty without any.
std::string GetHapticComponent(const Json::Value& profile, std::string_view svComponent);
