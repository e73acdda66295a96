/*
 * Gives a simulated station its attributes and carries out what is written to them. The
 * constructor fills the database by generation, with handlers that read and change m_state
 * directly, so a later read shows what an earlier write did. Handle is the way in for requests: it
 * starts afresh when the connection number changes, passes PAIR to m_pairing and other commands to
 * the database, and wraps the result as JSON. First-generation stations work differently: one
 * characteristic takes whole commands, and reading it returns the reply to the last one.
 */
#include "basestations/simulator/attributes/stationgatt.h"

#include "basestations/protocol/stationprotocol.h"
#include "pylonradio/protocol/stationattributes.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace basestations {
namespace {

using pylonradio::k_svControlService;
using pylonradio::k_svIdentify;
using pylonradio::k_svPowerState;
using pylonradio::k_unDeviceInformationService;
using pylonradio::k_unFirmwareRevisionString;
using pylonradio::k_unFirstGenerationCommand;
using pylonradio::k_unFirstGenerationService;
constexpr std::string_view k_svChannel = pylonradio::k_svSyncOnBeamChannel;
// The device information texts besides the firmware revision.
constexpr uint16_t k_unModelNumber = 0x2A24;
constexpr uint16_t k_unSerialNumber = 0x2A25;
constexpr uint16_t k_unHardwareRevision = 0x2A27;
constexpr uint16_t k_unManufacturerName = 0x2A29;

constexpr const char* k_pchBootloaderVersion = "1.0.0";
/// Firmware below this version number knows no standby and takes only on and off.
constexpr uint64_t k_ulStandbyFirmwareVersion = 3005;
/// Written to the channel by a radio that asks for it; it changes nothing.
constexpr uint8_t k_unChannelQuery = 0xFF;
constexpr int32_t k_nLowestChannel = 1;
constexpr int32_t k_nHighestChannel = 16;

// First-generation commands: their first bytes, and where the nonce is.
constexpr std::array<uint8_t, 4> k_powerOn{0x12, 0x00, 0x00, 0x00};
constexpr std::array<uint8_t, 4> k_powerDown{0x12, 0x02, 0x00, 0x01};
// The nonce follows directly after these two bytes, at offset 2; after the four bytes of a power
// command it is at offset 4.
constexpr std::array<uint8_t, 2> k_identify{0x20, 0x01};
constexpr std::array<uint8_t, 2> k_versionQuery{0x15, 0x03};
// With this length assured, NonceAt can read its four bytes at either offset without a check of
// its own.
constexpr size_t k_unFirstGenerationCommandBytes = 20;
constexpr uint8_t k_unReplySuccess = 0x00;
constexpr uint8_t k_unReplyNonceRejected = 0x01;
constexpr uint8_t k_unReplyUnknownCommand = 0x02;

std::vector<uint8_t> Bytes(const std::string& sText) {
    return {sText.begin(), sText.end()};
}

std::string VersionText(uint64_t ulMajor, uint64_t ulMinor) {
    char achText[32];
    std::snprintf(achText, sizeof(achText), "%llu.%llu.0", static_cast<unsigned long long>(ulMajor),
                  static_cast<unsigned long long>(ulMinor));
    return achText;
}

template <size_t N>
bool BeginsWith(std::span<const uint8_t> command, const std::array<uint8_t, N>& head) {
    // The size is tested first, because std::equal reads N bytes from the command unchecked.
    return command.size() >= N && std::equal(head.begin(), head.end(), command.begin());
}

uint32_t NonceAt(std::span<const uint8_t> command, size_t unOffset) {
    // Low byte first: the bytes C3 B2 A1 00 give 0x00A1B2C3.
    uint32_t unNonce = 0;
    for (size_t unByte = 0; unByte < 4; ++unByte)
        unNonce |= static_cast<uint32_t>(command[unOffset + unByte]) << (8 * unByte);
    return unNonce;
}

/// A first-generation station is told apart by the number in its name.
uint32_t FirstGenerationSerial(const StationConfiguration_t& configuration) {
    // Skips the first four characters and reads hexadecimal digits up to the first other
    // character. The name needs at least four characters, as substr throws beyond the end.
    return static_cast<uint32_t>(std::strtoul(configuration.sName.substr(4).c_str(), nullptr, 16));
}

} // namespace

std::string McuVersionText(uint64_t ulFirmwareVersion) {
    // The subtraction below is unsigned and would wrap for smaller numbers. From 2000 on the
    // thousands less two are the major part: 3005 gives "1.5.0".
    if (ulFirmwareVersion < 2000)
        return VersionText(0, 0);
    return VersionText(ulFirmwareVersion / 1000 - 2, ulFirmwareVersion % 1000);
}

std::string RadioVersionText(uint64_t ulRadioVersion) {
    // The low byte is the minor part and the rest the major: 0x0102 gives "1.2.0".
    return VersionText(ulRadioVersion >> 8, ulRadioVersion & 0xFF);
}

CStationGatt::CStationGatt(StationState_t state)
    : m_state(state), m_pairing(static_cast<uint32_t>(GetStationNonce(state.configuration))) {
    // This handler and those of the characteristics capture this, so the object has to stay at its
    // address while the database is in use.
    m_database.SetWriteObserver([this](const GattWriteRecord_t& record) {
        m_writes.push_back(record);
        // Keeps the newest k_unKeptWrites records and drops the oldest.
        if (m_writes.size() > k_unKeptWrites)
            m_writes.pop_front();
    });
    // Generation 1 gets its command service alone; any other number gets the second generation's
    // services.
    if (m_state.configuration.nGeneration == 1) {
        AddFirstGenerationCommands();
        return;
    }
    AddDeviceInformation();
    AddControlService();
}

void CStationGatt::AddDeviceInformation() {
    // A reference to the member and not a copy, since the read handlers capture it and run after
    // this method has returned.
    const StationConfiguration_t& configuration = m_state.configuration;
    m_database.AddService(GattUuid_t::Short(k_unDeviceInformationService));
    m_database.AddCharacteristic({.sName = "model_number",
                                  .uuid = GattUuid_t::Short(k_unModelNumber),
                                  .read = [] { return Bytes("Farspire Base Station 2"); }});
    m_database.AddCharacteristic({.sName = "serial_number",
                                  .uuid = GattUuid_t::Short(k_unSerialNumber),
                                  .read = [&configuration] { return Bytes(configuration.sName); }});
    m_database.AddCharacteristic(
        {.sName = "firmware_revision",
         .uuid = GattUuid_t::Short(k_unFirmwareRevisionString),
         .read = [this] {
             // Put together at each read, so a changed firmware version shows at once. Radio
             // version 0x0102 with firmware 3005 reads "R: 1.2.0, M: 1.5.0, B: 1.0.0".
             return Bytes("R: " + RadioVersionText(m_state.configuration.ulRadioVersion) +
                          ", M: " + McuVersionText(m_state.ulFirmwareVersion) +
                          ", B: " + k_pchBootloaderVersion);
         }});
    m_database.AddCharacteristic(
        {.sName = "hardware_revision",
         .uuid = GattUuid_t::Short(k_unHardwareRevision),
         .read = [&configuration] {
             char achId[24];
             // The prefix, at most 16 digits and the terminating zero need 19 of the 24
             // characters.
             std::snprintf(achId, sizeof(achId), "0x%llX",
                           static_cast<unsigned long long>(configuration.ulHardwareId));
             return Bytes(achId);
         }});
    m_database.AddCharacteristic({.sName = "manufacturer_name",
                                  .uuid = GattUuid_t::Short(k_unManufacturerName),
                                  .read = [] { return Bytes("Farspire"); }});
}

bool CStationGatt::IsReticent() const {
    // The limit itself still counts as reticent. Such a station refuses to show its channel or
    // power state until that characteristic was written on the current connection.
    return m_state.configuration.ulRadioVersion <= k_ulLastReticentRadioVersion;
}

void CStationGatt::AddControlService() {
    m_database.AddService(GattUuid_t::Long(k_svControlService));
    m_database.AddCharacteristic(
        {.sName = "channel",
         .uuid = GattUuid_t::Long(k_svChannel),
         .read = [this]() -> std::optional<std::vector<uint8_t>> {
             if (IsReticent() && !m_bChannelWritten)
                 return std::nullopt;
             return std::vector<uint8_t>{static_cast<uint8_t>(m_state.nChannel)};
         },
         .write =
             [this](std::span<const uint8_t> value, CGattContext&) {
                 if (value.size() != 1)
                     return GattStatus_InvalidAttributeLength;
                 // Set before the value is judged, so a query or even a refused channel opens the
                 // reading; a write of the wrong length does not.
                 m_bChannelWritten = true;
                 // Has to come before the range test, which would refuse 0xFF for being above 16.
                 if (value[0] == k_unChannelQuery)
                     return GattStatus_Success;
                 if (value[0] < k_nLowestChannel || value[0] > k_nHighestChannel)
                     return GattStatus_WriteNotPermitted;
                 m_state.nChannel = value[0];
                 return GattStatus_Success;
             }});
    m_database.AddCharacteristic(
        {.sName = "power_state",
         .uuid = GattUuid_t::Long(k_svPowerState),
         .read = [this]() -> std::optional<std::vector<uint8_t>> {
             if (IsReticent() && !m_bPowerWritten)
                 return std::nullopt;
             return std::vector<uint8_t>{static_cast<uint8_t>(m_state.nPowerState)};
         },
         .write =
             [this](std::span<const uint8_t> value, CGattContext&) {
                 if (value.size() != 1)
                     return GattStatus_InvalidAttributeLength;
                 // As with the channel, a value that is refused below still opens the reading of
                 // the power state.
                 m_bPowerWritten = true;
                 const bool bStandby = value[0] == 2;
                 // The accepted values are 0, 1 and 2, and 2 needs firmware 3005 or newer: at 3004
                 // it is refused and the state stays as it was.
                 if (value[0] > 2 ||
                     (bStandby && m_state.ulFirmwareVersion < k_ulStandbyFirmwareVersion))
                     return GattStatus_WriteNotPermitted;
                 m_state.nPowerState = value[0];
                 return GattStatus_Success;
             }});
    m_database.AddCharacteristic({.sName = "identify",
                                  .uuid = GattUuid_t::Long(k_svIdentify),
                                  .write = [this](std::span<const uint8_t> value, CGattContext&) {
                                      // A wrong length gives the same result as a wrong value
                                      // here, unlike for the two characteristics above.
                                      if (value.size() != 1 || value[0] != 1)
                                          return GattStatus_WriteNotPermitted;
                                      // Counted rather than flagged, so that repeated requests can
                                      // be told apart.
                                      ++m_state.nIdentifyCount;
                                      return GattStatus_Success;
                                  }});
}

void CStationGatt::AddFirstGenerationCommands() {
    m_database.AddService(GattUuid_t::Short(k_unFirstGenerationService));
    m_database.AddCharacteristic({.sName = "command",
                                  .uuid = GattUuid_t::Short(k_unFirstGenerationCommand),
                                  .read = [this] { return m_firstGenerationReply; },
                                  .write =
                                      [this](std::span<const uint8_t> command, CGattContext&) {
                                          if (command.size() != k_unFirstGenerationCommandBytes)
                                              return GattStatus_InvalidAttributeLength;
                                          // The write itself succeeds whatever the command led to;
                                          // a wrong nonce or an unknown command shows only in the
                                          // first byte of the reply that is read afterwards.
                                          m_firstGenerationReply =
                                              RunFirstGenerationCommand(command);
                                          return GattStatus_Success;
                                      }});
}

std::vector<uint8_t> CStationGatt::RunFirstGenerationCommand(std::span<const uint8_t> command) {
    const uint32_t unSerial = FirstGenerationSerial(m_state.configuration);
    if (BeginsWith(command, k_versionQuery)) {
        const auto ulVersion = m_state.ulFirmwareVersion;
        // The version is split at the hundreds, and no nonce is asked for: 3005 gives 30 and 5, so
        // the reply is 00 00 00 1E 05.
        return {k_unReplySuccess, 0, 0, static_cast<uint8_t>(ulVersion / 100 % 256),
                static_cast<uint8_t>(ulVersion % 100)};
    }
    if (BeginsWith(command, k_powerOn) || BeginsWith(command, k_powerDown)) {
        // A wrong nonce leaves the power state alone and does not count towards the pairing
        // lockout.
        if (NonceAt(command, 4) != unSerial)
            return {k_unReplyNonceRejected};
        // Powering down stores 2, the number that the second generation's power characteristic
        // takes for standby, not 0.
        m_state.nPowerState = BeginsWith(command, k_powerOn) ? 1 : 2;
        return {k_unReplySuccess};
    }
    if (BeginsWith(command, k_identify)) {
        if (NonceAt(command, 2) != unSerial)
            return {k_unReplyNonceRejected};
        ++m_state.nIdentifyCount;
        return {k_unReplySuccess};
    }
    return {k_unReplyUnknownCommand};
}

Json::Value CStationGatt::Handle(const GattRequest_t& request, bool bPairingLockedOut,
                                 bool bServicesHidden) {
    // One connection is remembered at a time. A new number drops the pairing, the subscriptions
    // and the two flags that open reading on a reticent station, while the station's own state and
    // its count of failed pairings remain.
    if (request.ulConnection != m_connection.ulNumber) {
        m_connection = GattConnection_t{.ulNumber = request.ulConnection};
        m_bPowerWritten = m_bChannelWritten = false;
    }
    Json::Value answer;
    if (request.sCommand == "PAIR") {
        if (m_state.configuration.nGeneration != 2) {
            answer["status"] = k_pchStatusInvalid;
            return answer;
        }
        // A lockout imposed by the caller skips Pair altogether, so the nonce is not looked at and
        // no failed try is counted.
        const EPairing ePairing = bPairingLockedOut
                                      ? EPairing::LockedOut
                                      : m_pairing.Pair(request.sArguments, m_connection);
        answer["status"] = ePairing == EPairing::Paired          ? k_pchStatusOk
                           : ePairing == EPairing::NonceRejected ? k_pchStatusNonceRejected
                           : ePairing == EPairing::LockedOut     ? k_pchStatusPairingLockout
                                                                 : k_pchStatusInvalid;
        return answer;
    }
    // Hidden services are still listed to a request that says it has explored the station.
    const GattReply_t reply = m_database.Handle(request.sCommand, request.sArguments, m_connection,
                                                request.bExplored || !bServicesHidden);
    // The status says that the command was handled; a refusal by the attribute protocol is in
    // "ret".
    answer["status"] = k_pchStatusOk;
    answer["ret"] = reply.nReturnCode;
    // Set to an array at once, so that a reply without lines carries an empty list and not null.
    Json::Value& lines = answer["lines"] = Json::arrayValue;
    for (const auto& sLine : reply.lines)
        lines.append(sLine);
    Json::Value& notifications = answer["notifications"] = Json::arrayValue;
    for (const auto& sLine : reply.notifications)
        notifications.append(sLine);
    return answer;
}

Json::Value CStationGatt::WritesToJson() const {
    Json::Value writes = Json::arrayValue;
    // Oldest first, each as name and value, such as "identify 01".
    for (const auto& record : m_writes)
        writes.append(record.sName + " " + record.sValue);
    return writes;
}

} // namespace basestations
