#pragma once

// The station simulator of a test: a room of base stations described by a table, in its own
// process, with its state in the test's folders. The test makes it fail and reads what the
// stations were told through the same socket as the radio.

#include "basestations/stationconfiguration.h"
#include "support/childprocess.h"

#include <json/value.h>

#include <optional>
#include <string>
#include <vector>

namespace support {

/// Two second-generation stations of a test room, on one channel, near and far from the radio.
inline const basestations::StationConfiguration_t k_nearStation{.sName = "FSX-1A2B3C4D",
                                                                .sAddress = "C0FFEE000012",
                                                                .nGeneration = 2,
                                                                .ulHardwareId = 0x900000F,
                                                                .nChannel = 5,
                                                                .nRssi = -60,
                                                                .ulFirmwareVersion = 3001,
                                                                .ulRadioVersion = 600};
inline const basestations::StationConfiguration_t k_farStation{.sName = "FSX-00C0FFEE",
                                                               .sAddress = "C0FFEE0000FF",
                                                               .nGeneration = 2,
                                                               .ulHardwareId = 0x900000E,
                                                               .nChannel = 5,
                                                               .nRssi = -80,
                                                               .ulFirmwareVersion = 3001,
                                                               .ulRadioVersion = 600};

class CStationSimulator {
public:
    /// Writes the room's description into sConfigurationFolder and starts the simulator with its
    /// state in sStateFolder. Returns once it listens.
    CStationSimulator(const std::vector<basestations::StationConfiguration_t>& stations,
                      std::string sConfigurationFolder, std::string sStateFolder);

    /// Members of "set_faults": "hang", "refuse", "pairing_lockout", "drop_transfer_after",
    /// "hold_transfer_after", "missing_radios".
    void SetFaults(const Json::Value& faults);
    /// A first-generation station held in its USB bootloader: its drive appears below the
    /// system root (LUMETRA_SYSTEM_ROOT, which the simulator must have been started with).
    /// False when the simulator refused.
    bool AttachBootloaderDrive(const std::string& sName, const std::string& sLabel = "CRP DISABLD");
    /// The stations as the simulator keeps them, by name.
    Json::Value GetStation(const std::string& sName);

    /// Ends the simulator and starts it again on the same state.
    void Restart();

private:
    std::optional<Json::Value> Control(const Json::Value& request);
    void Start();

    std::string m_sConfigurationFolder;
    std::string m_sStateFolder;
    std::optional<CChildProcess> m_process;
};

/// The watched station and three more like it, under names and addresses of their own.
std::vector<basestations::StationConfiguration_t>
MakeRoomAround(const basestations::StationConfiguration_t& watched);

/// Writes the room's description as the driver and the simulator read it.
void WriteStationConfiguration(const std::string& sFolder,
                               const std::vector<basestations::StationConfiguration_t>& stations);

} // namespace support
