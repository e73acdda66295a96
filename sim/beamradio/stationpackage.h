#pragma once

// The firmware files that the headset radio's library flashes into a second-generation station:
// the station simulator's own package, or the Secure DFU zip that the link-box library takes too,
// so that one manifest entry serves both radios.

#include "basestations/protocol/stationprotocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace beamradio {

struct StationPackage_t {
    /// The version, size and CRC that the station's bootloader is told to expect.
    basestations::FirmwarePackageHeader_t header;
    /// The hardware revision the package is made for, low 32 bits; 0 fits any.
    uint32_t unHardwareId = 0;
    std::vector<uint8_t> image;
};

/// Nothing when the file is neither kind of package, or is damaged or cut short.
std::optional<StationPackage_t> ReadStationPackage(const std::string& sPath);

} // namespace beamradio
