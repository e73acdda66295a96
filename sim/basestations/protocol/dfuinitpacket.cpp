/*
 * Packs a firmware init packet into bytes and unpacks it again, the magic first, then version,
 * hardware id, image size and checksum, an order that EncodeInitPacket and DecodeInitPacket have
 * to share.
 */
#include "basestations/protocol/dfuinitpacket.h"

#include <array>

namespace basestations {
void AppendU32(std::vector<uint8_t>& bytes, uint32_t unValue) {
    // The low byte goes first: the magic 0x44585346 is written as 46 53 58 44.
    for (int nByte = 0; nByte < 4; ++nByte)
        bytes.push_back(static_cast<uint8_t>(unValue >> (8 * nByte)));
}

uint32_t ReadU32(std::span<const uint8_t> bytes, size_t unAt) {
    uint32_t unValue = 0;
    for (size_t unByte = 0; unByte < 4; ++unByte)
        unValue |= static_cast<uint32_t>(bytes[unAt + unByte]) << (8 * unByte);
    return unValue;
}

std::vector<uint8_t> EncodeInitPacket(const DfuInitPacket_t& packet) {
    std::vector<uint8_t> bytes;
    bytes.reserve(k_unDfuInitPacketBytes);
    for (const uint32_t unValue : {DfuInitPacket_t::k_unMagic, packet.unFirmwareVersion,
                                   packet.unHardwareId, packet.unImageSize, packet.unImageCrc})
        AppendU32(bytes, unValue);
    return bytes;
}

std::optional<DfuInitPacket_t> DecodeInitPacket(std::span<const uint8_t> bytes) {
    // The length is tested before the first ReadU32, so the reads up to offset 16 stay inside the
    // bytes.
    if (bytes.size() != k_unDfuInitPacketBytes || ReadU32(bytes, 0) != DfuInitPacket_t::k_unMagic)
        return std::nullopt;
    DfuInitPacket_t packet;
    packet.unFirmwareVersion = ReadU32(bytes, 4);
    packet.unHardwareId = ReadU32(bytes, 8);
    packet.unImageSize = ReadU32(bytes, 12);
    packet.unImageCrc = ReadU32(bytes, 16);
    return packet;
}

} // namespace basestations
