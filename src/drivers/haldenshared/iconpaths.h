#pragma once

// The status icons of the outside maker's devices, as both of its drivers name them.

#include "tandril/properties.h"

#include <string>
#include <string_view>

namespace vr {
class IVRProperties;
}

/// "<root>/icons/<family>_<kind>_<state>" for the named-icon properties 5001 to 5008 (5008 has no
/// icon: empty); any other property gives an empty path and TrackedProp_ValueNotProvidedByDevice.
std::string FormatIconPath(std::string_view svRoot, std::string_view svFamily,
                           std::string_view svKind, vr::ETrackedDeviceProperty eProperty,
                           vr::ETrackedPropertyError* peError);

/// Writes one icon property of the container; nothing for a property without an icon path.
void SetFormattedIconProperty(vr::IVRProperties* pProperties,
                              vr::PropertyContainerHandle_t ulContainer, std::string_view svRoot,
                              std::string_view svFamily, std::string_view svKind,
                              vr::ETrackedDeviceProperty eProperty);

/// Every named-icon property from Prop_NamedIconPathDeviceOff_String to
/// Prop_NamedIconPathDeviceAlertLow_String, in order.
void SetFormattedIconProperties(vr::IVRProperties* pProperties,
                                vr::PropertyContainerHandle_t ulContainer, std::string_view svRoot,
                                std::string_view svFamily, std::string_view svKind);
