#pragma once

// A simulated station's attributes: the database that its generation offers, bound to the
// station's state, its pairing, the one connection that the radio holds to it, and the writes
// it has taken, newest last, which a test reads back.
//
// Second generation: device information (0x180A: model, serial, "R: x, M: y, B: z" firmware
// revision, hardware revision, manufacturer) and the control service (channel, power state,
// identify). First generation: the command service 0xCB00, whose characteristic 0xCB01 takes
// 20-byte commands that carry the station's nonce and holds the reply.

#include "basestations/simulator/attributes/gattdatabase.h"
#include "basestations/simulator/attributes/pairing.h"

#include "basestations/stationconfiguration.h"

#include <json/value.h>

#include <deque>
#include <functional>
#include <memory>

namespace basestations {

/// The station state that its attributes show and change; it lives in the simulator's station.
struct StationState_t {
    const StationConfiguration_t& configuration;
    int32_t& nPowerState;
    int32_t& nChannel;
    int32_t& nIdentifyCount;
    const uint64_t& ulFirmwareVersion;
};

/// How a request reaches the station over the link.
struct GattRequest_t {
    std::string sCommand;
    std::string sArguments;
    /// A new number is a new connection: it has not paired and subscribed to nothing.
    uint64_t ulConnection = 0;
    /// The link explored the station's services on this connection.
    bool bExplored = false;
};

class CStationGatt {
public:
    static constexpr size_t k_unKeptWrites = 32;

    explicit CStationGatt(StationState_t state);

    /// The database, for the station's further services (its update entry, its bootloader).
    CGattDatabase& Database() { return m_database; }
    CPairing& Pairing() { return m_pairing; }

    /// {"status", "ret", "lines", "notifications"}; "status" alone for a refused pairing.
    /// bServicesHidden: the station shows its services only to a connection that explored.
    Json::Value Handle(const GattRequest_t& request, bool bPairingLockedOut, bool bServicesHidden);

    Json::Value WritesToJson() const;

private:
    void AddDeviceInformation();
    void AddControlService();
    bool IsReticent() const;
    void AddFirstGenerationCommands();
    /// The reply that a first-generation command leaves in its characteristic.
    std::vector<uint8_t> RunFirstGenerationCommand(std::span<const uint8_t> command);

    StationState_t m_state;
    CGattDatabase m_database;
    CPairing m_pairing;
    GattConnection_t m_connection;
    /// Radio firmware up to 1.1.0 tells its power state and channel only once each was written
    /// on the connection.
    bool m_bPowerWritten = false;
    bool m_bChannelWritten = false;
    std::vector<uint8_t> m_firstGenerationReply;
    std::deque<GattWriteRecord_t> m_writes;
};

/// Radio firmware up to this version (1.1.0) keeps its state to itself until it is written.
inline constexpr uint64_t k_ulLastReticentRadioVersion = 257;

/// "1.5.0" for the firmware version number 3005 (((v >> 8) + 2) × 1000 + (v & 0xFF)).
std::string McuVersionText(uint64_t ulFirmwareVersion);
/// "1.2.0" for the radio version 258 (major × 256 + minor).
std::string RadioVersionText(uint64_t ulRadioVersion);

} // namespace basestations
