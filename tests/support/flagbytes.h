#pragma once

#include <cstdint>
#include <cstring>

namespace support {

/// Leaves the byte in a one-byte flag as a process that scribbles over a shared block would,
/// whether or not it is a valid value of the flag's type.
inline void Scribble(auto& flag, uint8_t ubByte) {
    static_assert(sizeof(flag) == 1);
    std::memcpy(&flag, &ubByte, 1);
}

/// What a one-byte flag holds, read without loading it as its type.
inline uint8_t ByteOf(const auto& flag) {
    static_assert(sizeof(flag) == 1);
    uint8_t ubByte;
    std::memcpy(&ubByte, &flag, 1);
    return ubByte;
}

/// Bytes that another process may leave in a flag: the two valid ones and some that are not.
inline constexpr uint8_t k_rgubFlagBytes[] = {0x00, 0x01, 0x02, 0x80, 0xFF};

} // namespace support
