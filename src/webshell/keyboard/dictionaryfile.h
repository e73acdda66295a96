#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The compiled dictionary, little-endian, each part followed by the magic:
//   magic, L labels, B label bytes, C child entries, N nodes, magic,
//   B bytes of L zero-terminated labels, magic,
//   C 32-bit node numbers (each node's children are a run ended by k_unEndOfChildren), magic,
//   N nodes of 6 bytes (node 0 is the root), magic.
namespace DictionaryFile {

constexpr uint32_t k_unMagic = 0xC0DEDD1C;
constexpr uint32_t k_unEndOfChildren = 0x7FFFFF;
constexpr uint32_t k_unMaxWeight = 511; ///< Weight 0: the node is no word.
constexpr uint32_t k_unWeightBits = 9;
constexpr size_t k_unMaxWordLength = 254;

struct Header_t {
    uint32_t unMagic;
    uint32_t unLabelCount;
    uint32_t unLabelBytes;
    uint32_t unChildCount;
    uint32_t unNodeCount;
    uint32_t unMagicAfter;
};
static_assert(sizeof(Header_t) == 24);

/// Unaligned: read and written byte by byte.
struct Node_t {
    uint16_t unLabel = 0;
    uint32_t unWeight = 0;                     ///< 0 to 511.
    uint32_t unFirstChild = k_unEndOfChildren; ///< Into the child entries; the end value: none.

    static constexpr size_t k_unSize = 6;
    using Bytes_t = std::array<uint8_t, k_unSize>;

    static Node_t FromBytes(const uint8_t* pBytes) {
        const uint32_t unPacked =
            pBytes[2] | pBytes[3] << 8 | pBytes[4] << 16 | static_cast<uint32_t>(pBytes[5]) << 24;
        return {static_cast<uint16_t>(pBytes[0] | pBytes[1] << 8), unPacked & k_unMaxWeight,
                unPacked >> k_unWeightBits};
    }
    Bytes_t ToBytes() const {
        const uint32_t unPacked = (unWeight & k_unMaxWeight) | unFirstChild << k_unWeightBits;
        return {static_cast<uint8_t>(unLabel),        static_cast<uint8_t>(unLabel >> 8),
                static_cast<uint8_t>(unPacked),       static_cast<uint8_t>(unPacked >> 8),
                static_cast<uint8_t>(unPacked >> 16), static_cast<uint8_t>(unPacked >> 24)};
    }
};

} // namespace DictionaryFile
