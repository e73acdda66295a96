#pragma once

// The attributes that base stations offer over Bluetooth LE, as the link program reports them:
// 16-bit identifiers as numbers, 128-bit ones as 32 upper-case hexadecimal digits without dashes.
// The radio library looks them up; the station simulator serves them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pylonradio {

/// First generation: one command service with one characteristic that takes the commands and
/// holds the reply.
inline constexpr uint16_t k_unFirstGenerationService = 0xCB00;
inline constexpr uint16_t k_unFirstGenerationCommand = 0xCB01;

/// Second generation: the control service and its one-byte characteristics.
inline constexpr std::string_view k_svControlService = "000015231212EFDE1523785FEABCD124";
inline constexpr std::string_view k_svSyncOnBeamChannel = "000015241212EFDE1523785FEABCD124";
inline constexpr std::string_view k_svPowerState = "000015251212EFDE1523785FEABCD124";
/// Writing 1 makes the station blink.
inline constexpr std::string_view k_svIdentify = "000084211212EFDE1523785FEABCD124";

/// The standard device information service and its firmware revision text, which reads
/// "R: <radio>, M: <mcu>, B: <bootloader>".
inline constexpr uint16_t k_unDeviceInformationService = 0x180A;
inline constexpr uint16_t k_unFirmwareRevisionString = 0x2A26;
/// The configuration descriptor that switches notifications and indications on.
inline constexpr uint16_t k_unClientCharacteristicConfiguration = 0x2902;

/// Searched after every line feed of the revision text became a blank: groups 2, 4 and 6 are
/// the radio, MCU and bootloader versions.
inline constexpr const char* k_pchFirmwareRevisionPattern =
    R"((R:)\s*([0-9.X]*),?\s*(M:)\s*([0-9.X]*),?\s*(B:)\s*([0-9.X]*))";

/// First-generation commands are 20 bytes written without response to the command
/// characteristic; bytes not named are 0 and the nonce goes least significant byte first.
inline constexpr size_t k_unFirstGenerationCommandBytes = 20;
using FirstGenerationCommand_t = std::array<uint8_t, k_unFirstGenerationCommandBytes>;

struct FirstGenerationCommandForm_t {
    std::array<uint8_t, 4> head;
    size_t unHeadBytes;
    /// Where the four nonce bytes go; 0 where the command carries none.
    size_t unNonceOffset;
};

inline constexpr FirstGenerationCommandForm_t k_firstGenerationPowerOn{
    {0x12, 0x00, 0x00, 0x00}, 4, 4};
/// Standby (2) and off (0) take the same bytes.
inline constexpr FirstGenerationCommandForm_t k_firstGenerationPowerDown{
    {0x12, 0x02, 0x00, 0x01}, 4, 4};
inline constexpr FirstGenerationCommandForm_t k_firstGenerationIdentify{{0x20, 0x01}, 2, 2};
inline constexpr FirstGenerationCommandForm_t k_firstGenerationVersionQuery{{0x15, 0x03}, 2, 0};
/// The version query's reply holds the version in bytes 3 and 4; byte 0 is 0 on success.
inline constexpr size_t k_unFirstGenerationVersionReplyBytes = 5;

/// Below this firmware version number, ((v >> 8) + 2) × 1000 + (v & 0xFF) of the MCU version,
/// a second-generation station takes power state 0 in place of standby.
inline constexpr uint32_t k_unStandbyFirmwareVersion = 3005;

} // namespace pylonradio
