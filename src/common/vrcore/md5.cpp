/*
 * Computes MD5 digests of data that may come in pieces. MD5Init starts a context, MD5Update
 * gathers bytes in its 64-byte block and runs MD5Transform whenever the block is full, and
 * MD5Final pads, appends the length and reads the digest out of the state. The bit count also
 * tells how full the block is, so it must grow with every byte copied.
 */
#include "vrcore/md5.h"

#include <algorithm>
#include <bit>
#include <cmath>

// Block words, bit count and digest are taken straight from memory, which gives MD5's
// little-endian order only on such a machine.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr size_t k_unStepsPerRound = 16;
constexpr size_t k_unSteps = 4 * k_unStepsPerRound;

std::array<uint32_t, k_unSteps> MakeSineTable() {
    std::array<uint32_t, k_unSteps> table;
    for (size_t i = 0; i < k_unSteps; ++i)
        table[i] = static_cast<uint32_t>(std::ldexp(std::abs(std::sin(i + 1.0)), 32));
    return table;
}

void MD5Transform(MD5Context_t& context) {
    static const auto s_sines = MakeSineTable();
    static constexpr int k_rotations[4][4] = {
        {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

    const auto words = std::bit_cast<std::array<uint32_t, k_unStepsPerRound>>(context.block);
    std::array<uint32_t, 4> state = context.state;
    for (size_t i = 0; i < k_unSteps; ++i) {
        const auto [a, b, c, d] = state;
        const uint32_t mixByRound[] = {(b & c) | (~b & d), (b & d) | (c & ~d), b ^ c ^ d,
                                       c ^ (b | ~d)};
        // The step number may run on over all rounds, since its multiples of 16 vanish in the
        // remainder: step 17 takes word (5 * 17 + 1) % 16 = 6.
        const size_t wordByRound[] = {i, 5 * i + 1, 3 * i + 5, 7 * i};

        const size_t unRound = i / k_unStepsPerRound;
        const uint32_t unSum =
            a + mixByRound[unRound] + s_sines[i] + words[wordByRound[unRound] % words.size()];
        state = {d, b + std::rotl(unSum, k_rotations[unRound][i % 4]), b, c};
    }
    for (size_t i = 0; i < state.size(); ++i)
        context.state[i] += state[i];
}

size_t GetBlockFill(const MD5Context_t& context) {
    return context.ulBitCount / 8 % context.block.size();
}

} // namespace

void MD5Init(MD5Context_t& context) {
    context = {.state = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476}};
}

void MD5Update(MD5Context_t& context, const void* pData, size_t unLength) {
    for (auto* pBytes = static_cast<const uint8_t*>(pData); unLength > 0;) {
        const size_t unFill = GetBlockFill(context);
        const size_t unTaken = std::min(unLength, context.block.size() - unFill);
        std::copy_n(pBytes, unTaken, context.block.begin() + unFill);
        context.ulBitCount += unTaken * 8;
        pBytes += unTaken;
        unLength -= unTaken;
        // Bytes were just added, so a fill of 0 means that the block is full, not that it is
        // untouched.
        if (GetBlockFill(context) == 0)
            MD5Transform(context);
    }
}

void MD5Final(MD5Digest_t& digest, MD5Context_t& context) {
    // Taken before the padding, which MD5Update counts as well.
    const uint64_t ulBitCount = context.ulBitCount;
    uint8_t unPadding = 0x80;
    // At least one byte is added, and eight must stay free for the length: 55 bytes of data take
    // one byte of padding, 56 take 64.
    do {
        MD5Update(context, &unPadding, 1);
        unPadding = 0;
    } while (GetBlockFill(context) != context.block.size() - sizeof(ulBitCount));
    // These eight bytes complete the block, so MD5Update runs the last transform here.
    MD5Update(context, &ulBitCount, sizeof(ulBitCount));

    digest = std::bit_cast<MD5Digest_t>(context.state);
    context = {};
}

MD5Digest_t MD5Digest(const void* pData, size_t unLength) {
    MD5Context_t context;
    MD5Init(context);
    MD5Update(context, pData, unLength);
    MD5Digest_t digest;
    MD5Final(digest, context);
    return digest;
}
