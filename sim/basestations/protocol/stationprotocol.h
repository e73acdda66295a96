#pragma once

// How the radio stand-in reaches the station simulator, standing in for the air between a radio
// and the stations: a socket "basestations" in the run folder, one JSON object per line each way,
// one answer per request. A station is addressed by its radio address; what it can be asked is
// a small table of characteristics, as over Bluetooth LE.

#include "os/clock.h"
#include "os/socket.h"

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace basestations {

inline constexpr const char* k_pchSimulatorSocketName = "basestations";

/// What the simulator answers in "status".
inline constexpr const char* k_pchStatusOk = "ok";
inline constexpr const char* k_pchStatusRefused = "refused";
inline constexpr const char* k_pchStatusNoDevice = "no_device";
inline constexpr const char* k_pchStatusInvalid = "invalid";
inline constexpr const char* k_pchStatusNonceRejected = "nonce_rejected";
inline constexpr const char* k_pchStatusVersionRejected = "version_rejected";
inline constexpr const char* k_pchStatusPairingLockout = "pairing_lockout";
/// The whole image came, but its CRC is not the one it was announced with: the station keeps it
/// out of its flash and waits in its update mode.
inline constexpr const char* k_pchStatusImageRejected = "image_rejected";

/// A station in its update mode advertises under this name and under its update address.
inline constexpr const char* k_pchUpdateModeName = "FSX-DFU";
/// First-generation stations advertise as this prefix and the last six digits of their name.
inline constexpr const char* k_pchFirstGenerationPrefix = "FS1-BS";
/// The nonce of an update that continues on a station already in its update mode.
inline constexpr uint32_t k_unNoNonce = 0xFFFFFFFF;

/// The address of a station in its update mode: the last byte one higher, wrapping, upper case.
/// The text as given when it is not 12 hexadecimal digits.
std::string GetUpdateModeAddress(const std::string& sAddress);

/// A firmware package begins with this header, then the image.
struct FirmwarePackageHeader_t {
    static constexpr uint32_t k_unMagic = 0x46585346; // "FSXF", little-endian

    uint32_t unMagic = k_unMagic;
    uint32_t unVersion = 0;
    uint32_t unImageSize = 0;
    /// zlib's CRC-32 of the image.
    uint32_t unImageCrc = 0;
};
static_assert(sizeof(FirmwarePackageHeader_t) == 16);

/// Nothing when the bytes are no package, or the image is cut short or damaged.
std::optional<FirmwarePackageHeader_t> ParseFirmwarePackage(std::span<const uint8_t> package);
/// A package of the image, for the simulator's tests and the firmware folder.
std::vector<uint8_t> MakeFirmwarePackage(uint32_t unVersion, std::span<const uint8_t> image);
uint32_t ImageCrc(std::span<const uint8_t> image);

std::string BytesToHex(std::span<const uint8_t> bytes);
/// Nothing on an odd length or a character that is no hexadecimal digit.
std::optional<std::vector<uint8_t>> HexToBytes(std::string_view svHex);

/// One connection to the simulator. Request waits for the answer up to a deadline; Abort, from
/// any thread, ends the wait at once and the connection with it.
class CStationLink {
public:
    static std::optional<CStationLink> Connect(os::CDeadline deadline);

    explicit CStationLink(os::CLocalSocket socket) : m_socket(std::move(socket)) {}

    /// Nothing when the connection broke, the deadline passed or the answer does not parse.
    std::optional<Json::Value> Request(const Json::Value& request, os::CDeadline deadline);
    void Abort() { m_socket.Shutdown(); }
    /// The simulator has closed its end, as when it was restarted.
    bool IsClosed() const { return m_socket.HasPeerClosed(); }

private:
    os::CLocalSocket m_socket;
    std::string m_sPending;
};

/// The simulator's side of one line each way.
bool SendLine(os::CLocalSocket& socket, const Json::Value& message, os::CDeadline deadline);
/// Nothing when the peer closed, the deadline passed or the line does not parse. sPending keeps
/// bytes that came after the line.
std::optional<Json::Value> ReceiveLine(os::CLocalSocket& socket, std::string& sPending,
                                       os::CDeadline deadline);

} // namespace basestations
