#pragma once

// The stations of one simulated room, described once: the simulated tracking driver reports them
// as tracked devices with these poses, and the station simulator answers for them over the radio.
// The simulator keeps what changes (power state, channel, firmware, update mode) in its own state
// folder; this file only says how the room starts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace basestations {

/// The driver and the simulator are each given the folder that holds it.
inline constexpr const char* k_pchConfigurationFileName = "basestations.json";

struct StationConfiguration_t {
    /// "FSX-" and 8 hexadecimal digits.
    std::string sName;
    /// 12 upper-case hexadecimal digits.
    std::string sAddress;
    /// 1 or 2.
    int32_t nGeneration = 2;
    /// The tracked device's hardware revision, 0x900000E or 0x900000F for the second generation.
    uint64_t ulHardwareId = 0;
    /// Metres, in the standing space.
    std::array<float, 3> position{};
    /// 1 to 16.
    int32_t nChannel = 1;
    /// dBm as the radio hears the station.
    int32_t nRssi = -60;
    uint64_t ulFirmwareVersion = 0;
    uint64_t ulRadioVersion = 0;
};

/// Nothing when the file is missing or does not parse; the reason goes to pError.
std::optional<std::vector<StationConfiguration_t>>
LoadStationConfiguration(const std::string& sFolder, std::string* pError);

/// The nonce that a second-generation station expects of a firmware update and of a pairing, 1
/// to 999999; the tracking driver reports it as the device's nonce.
int32_t GetStationNonce(const StationConfiguration_t& station);

} // namespace basestations
