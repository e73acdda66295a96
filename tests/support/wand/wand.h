#pragma once

#include "tandril/propertyaccessor.h"

#include <string_view>

class CPathManager_Server;

namespace support {

/// The input profile of the tests' wand, as JSON.
inline constexpr char k_pchWandProfile[] =
    R"({"mirror_mappings": [["/user/hand/left/input/b", "/user/hand/right/input/a"]],
  "input_source": {
    "/input/stick": {"type": "joystick"}, "/input/pad": {"type": "trackpad"},
    "/input/grip": {"type": "trigger"}, "/input/finger": {}, "/input/trigger": {},
    "/input/pinch": {"type": "pinch", "capsense_source": "/input/finger",
                     "value_source": "/input/trigger", "force_source": "/input/pad"},
    "/output/haptic": {"type": "vibration"}}})";

/// Makes the device's container a wand held in that hand: its controller type, the hand's alias
/// for it, and its buttons, axes, pose, eye tracking, haptic output and skeleton.
void AddWand(const vr::CPropertyAccessor& properties, CPathManager_Server& pathManager,
             const vr::CPathAccessor& paths, vr::PropertyContainerHandle_t ulDevice,
             std::string_view svHand);

} // namespace support
