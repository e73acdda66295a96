#pragma once

// The init packet of the simulated stations' firmware packages: what the bootloader checks
// before it takes an image. Our own layout, 20 bytes, little-endian; the package generator
// writes it as the package's "dat_file".

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace basestations {

struct DfuInitPacket_t {
    static constexpr uint32_t k_unMagic = 0x44585346; // "FSXD"

    uint32_t unFirmwareVersion = 0;
    /// The station's hardware revision, low 32 bits; 0 takes any.
    uint32_t unHardwareId = 0;
    uint32_t unImageSize = 0;
    /// zlib's CRC-32 of the image.
    uint32_t unImageCrc = 0;
};

inline constexpr size_t k_unDfuInitPacketBytes = 20;

/// Little-endian numbers, as the init packet and the bootloader's responses carry them.
void AppendU32(std::vector<uint8_t>& bytes, uint32_t unValue);
/// The caller makes sure that four bytes are there.
uint32_t ReadU32(std::span<const uint8_t> bytes, size_t unAt);

std::vector<uint8_t> EncodeInitPacket(const DfuInitPacket_t& packet);
/// Nothing for bytes of another length or magic.
std::optional<DfuInitPacket_t> DecodeInitPacket(std::span<const uint8_t> bytes);

} // namespace basestations
