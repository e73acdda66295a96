#pragma once

// What a simulated controller's bootloader takes over its USB cable: feature reports of id
// k_unTransferReportId, each a command byte and the command's bytes. Numbers are little-endian.
//   Begin: the command, the image's size (u32), its CRC-32 (u32, as zlib computes it), the
//          length of the component's name (u8) and the name ("VRC").
//   Data:  the command, the offset of its bytes in the image (u32), their count (u8, at most
//          k_unMostDataBytes), the bytes, and a checksum byte that makes the sum of the command,
//          everything after it and the checksum 0 modulo 256.
//   End:   the command alone; the bootloader checks the image and then runs it.
// Every report must arrive whole and in order: the bootloader refuses a command it does not
// know, a length that the report does not hold, a gap, a bad checksum, an image that is not the
// announced one, and an image made for another component or kind of device. A read of the
// report answers the report id, the last command, 0 when that was taken or else a refusal code,
// and the reason as text.

#include <cstddef>
#include <cstdint>
#include <span>

namespace simdevices {

inline constexpr uint8_t k_unTransferReportId = 0x20;
inline constexpr uint8_t k_unBeginCommand = 0xA0;
inline constexpr uint8_t k_unDataCommand = 0xA1;
inline constexpr uint8_t k_unEndCommand = 0xA2;
inline constexpr size_t k_unMostDataBytes = 48;
/// Begin's bytes before the name: command, size, CRC and the name's length.
inline constexpr size_t k_unBeginHeaderBytes = 10;
/// Data's bytes besides the image's: command, offset, count and checksum.
inline constexpr size_t k_unDataFrameBytes = 7;

/// The checksum byte of a data command whose bytes, command first, these are.
inline uint8_t TransferChecksum(std::span<const uint8_t> bytes) {
    uint8_t unSum = 0;
    for (const uint8_t unByte : bytes)
        unSum = static_cast<uint8_t>(unSum + unByte);
    return static_cast<uint8_t>(0u - unSum);
}

} // namespace simdevices
