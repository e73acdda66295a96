#pragma once

#include "tandril/properties.h"

#include <string_view>

namespace vr {
class IVRProperties;
}

/// The named-icon properties of a device of the older runtime's headset: "{halden_legacy}" icons
/// of the headset's family, dk1, dk2 or else cv1.
void SetLegacyIconProperties(vr::IVRProperties* pProperties,
                             vr::PropertyContainerHandle_t ulContainer, int32_t nHmdType,
                             std::string_view svKind);
