#pragma once

#include "basestations/stationconfiguration.h"

// The second-generation station that the base-station tests watch, FSX-1A2B3C4D at
// C0FFEE000012, with the firmware it runs.

inline basestations::StationConfiguration_t MakeWatchedStation(uint64_t ulFirmwareVersion) {
    return {.sName = "FSX-1A2B3C4D",
            .sAddress = "C0FFEE000012",
            .nGeneration = 2,
            .ulHardwareId = 0x900000F,
            .nChannel = 5,
            .nRssi = -60,
            .ulFirmwareVersion = ulFirmwareVersion,
            .ulRadioVersion = 1005};
}
