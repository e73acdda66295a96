#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

/// AES-128 in the program's own code: the 11 round keys of the expanded key, the inner ones again
/// through InvMixColumns for the inverse cipher (the first and last four words unused), and the
/// chaining value of CBC mode.
struct AesSoftContext_t {
    std::array<uint8_t, 176> roundKeys;
    std::array<uint8_t, 176> inverseRoundKeys;
    std::array<uint8_t, 16> chain;
};
static_assert(sizeof(AesSoftContext_t) == 368);

void AesSoftExpandKey(AesSoftContext_t& context, std::span<const std::byte, 16> key);
/// CBC over whole blocks in place, starting from the context's chaining value.
void AesSoftCbcEncrypt(AesSoftContext_t& context, std::byte* pBuffer, size_t unBlocks);
void AesSoftCbcDecrypt(AesSoftContext_t& context, std::byte* pBuffer, size_t unBlocks);
