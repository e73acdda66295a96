#pragma once

// The status icons of the outside maker's devices, by the family of the headset they come with.

#include "tandril/properties.h"

#include <string>
#include <string_view>

namespace vr {
class IVRProperties;
}

/// "{halden}/icons/<family>_<kind>_<state>" for the named-icon properties 5001 to 5008 (5008 has
/// no icon: empty); any other property gives an empty path and
/// TrackedProp_ValueNotProvidedByDevice. The kind is "headset", "left_controller",
/// "right_controller" or "camera".
std::string BuildIconPath(int32_t nHmdType, std::string_view svKind,
                          vr::ETrackedDeviceProperty eProperty, vr::ETrackedPropertyError* peError);

/// Every named-icon property from Prop_NamedIconPathDeviceOff_String to
/// Prop_NamedIconPathDeviceAlertLow_String, in order.
void SetIconProperties(vr::IVRProperties* pProperties, vr::PropertyContainerHandle_t ulContainer,
                       int32_t nHmdType, std::string_view svKind);
