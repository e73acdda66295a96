#pragma once

// The headset radio's base-station library, loaded by name from the runtime's folder. It drives
// either the headset's own radio or an external one, as the options of Init say.

#include "tandril/basestationwireless.h"

namespace beamradio {

inline constexpr const char* k_pchLibraryName = "beamradio";
inline constexpr const char* k_pchExportName = "BeamRadio_GetBaseStationWirelessInterface";
using GetBaseStationWirelessInterface_t = IBaseStationWireless* (*)();

inline constexpr const char* k_pchInternalRadio = "-internal";
inline constexpr const char* k_pchExternalRadio = "-external";

/// Codes that its Init answers besides those of the link box.
inline constexpr int32_t k_nStatusReady = 245;
inline constexpr int32_t k_nStatusNoRadioDevice = 200;
inline constexpr int32_t k_nStatusNoRadioAdapter = 300;

} // namespace beamradio
