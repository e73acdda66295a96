#include "tethra/driver_tethra/link/aessoft.h"

#include <cstring>
#include <utility>

namespace {

constexpr uint8_t MultiplyByTwo(uint8_t unValue) {
    return static_cast<uint8_t>(unValue << 1 ^ (unValue & 0x80 ? 0x1B : 0));
}

constexpr uint8_t Multiply(uint8_t unA, uint8_t unB) {
    uint8_t unProduct = 0;
    for (; unB; unB >>= 1, unA = MultiplyByTwo(unA))
        if (unB & 1)
            unProduct ^= unA;
    return unProduct;
}

// The S-box of FIPS-197: the multiplicative inverse in GF(2^8), then the affine map. The
// inverses come from the powers of the generator 3, as 3^i and 3^(255 - i), which keeps the
// table within what compilers evaluate at compile time.
constexpr std::array<uint8_t, 256> MakeSBox() {
    std::array<uint8_t, 256> powers{};
    std::array<uint8_t, 256> logarithms{};
    uint8_t unPower = 1;
    for (int nExponent = 0; nExponent < 255; ++nExponent) {
        powers[nExponent] = unPower;
        logarithms[unPower] = static_cast<uint8_t>(nExponent);
        unPower = static_cast<uint8_t>(unPower ^ MultiplyByTwo(unPower));
    }
    std::array<uint8_t, 256> box{};
    for (int nValue = 0; nValue < 256; ++nValue) {
        const uint8_t unInverse = nValue ? powers[(255 - logarithms[nValue]) % 255] : 0;
        uint8_t unResult = 0x63;
        for (int nShift = 0; nShift < 5; ++nShift)
            unResult ^= static_cast<uint8_t>(unInverse << nShift | unInverse >> (8 - nShift));
        box[nValue] = unResult;
    }
    return box;
}

constexpr std::array<uint8_t, 256> k_sBox = MakeSBox();

constexpr std::array<uint8_t, 256> MakeInverseSBox() {
    std::array<uint8_t, 256> box{};
    for (int nValue = 0; nValue < 256; ++nValue)
        box[k_sBox[nValue]] = static_cast<uint8_t>(nValue);
    return box;
}

constexpr std::array<uint8_t, 256> k_inverseSBox = MakeInverseSBox();
constexpr std::array<uint8_t, 10> k_roundConstants = {0x01, 0x02, 0x04, 0x08, 0x10,
                                                      0x20, 0x40, 0x80, 0x1B, 0x36};
constexpr int k_nRounds = 10;

static_assert(k_sBox[0x00] == 0x63 && k_sBox[0x53] == 0xED && k_inverseSBox[0x63] == 0x00);

constexpr std::array<uint8_t, 256> MakeProducts(uint8_t unFactor) {
    std::array<uint8_t, 256> products{};
    for (int nValue = 0; nValue < 256; ++nValue)
        products[nValue] = Multiply(static_cast<uint8_t>(nValue), unFactor);
    return products;
}

constexpr std::array<uint8_t, 256> k_times2 = MakeProducts(2);
constexpr std::array<uint8_t, 256> k_times9 = MakeProducts(9);
constexpr std::array<uint8_t, 256> k_times11 = MakeProducts(11);
constexpr std::array<uint8_t, 256> k_times13 = MakeProducts(13);
constexpr std::array<uint8_t, 256> k_times14 = MakeProducts(14);

// The rounds as table look-ups: entry x of the cipher's first table is the column that S-box
// byte x of row 0 adds after MixColumns, (2·S, S, S, 3·S) from row 0 down, as a little-endian
// word; the inverse's is what inverse S-box byte x adds after InvMixColumns, (14·S, 9·S, 13·S,
// 11·S). The tables of rows 1 to 3 are that word rotated by 8, 16 and 24 bits.
constexpr uint32_t RotateLeft(uint32_t unWord, int nBits) {
    return unWord << nBits | unWord >> (32 - nBits);
}

constexpr std::array<std::array<uint32_t, 256>, 4> MakeRoundTables(bool bInverse) {
    std::array<std::array<uint32_t, 256>, 4> tables{};
    for (int nValue = 0; nValue < 256; ++nValue) {
        const uint8_t unS = (bInverse ? k_inverseSBox : k_sBox)[nValue];
        const uint32_t unWord =
            bInverse ? uint32_t{k_times14[unS]} | uint32_t{k_times9[unS]} << 8 |
                           uint32_t{k_times13[unS]} << 16 | uint32_t{k_times11[unS]} << 24
                     : uint32_t{k_times2[unS]} | uint32_t{unS} << 8 | uint32_t{unS} << 16 |
                           uint32_t(k_times2[unS] ^ unS) << 24;
        for (int nRow = 0; nRow < 4; ++nRow)
            tables[nRow][nValue] = nRow ? RotateLeft(unWord, 8 * nRow) : unWord;
    }
    return tables;
}

constexpr std::array<std::array<uint32_t, 256>, 4> k_roundTables = MakeRoundTables(false);
constexpr std::array<std::array<uint32_t, 256>, 4> k_inverseRoundTables = MakeRoundTables(true);

uint32_t RoundKeyWord(const uint8_t* pKeys, int nWord) {
    uint32_t unWord;
    std::memcpy(&unWord, pKeys + 4 * nWord, sizeof(unWord));
    return unWord;
}

/// Byte n of a little-endian word, as a table index.
constexpr uint32_t Byte(uint32_t unWord, int n) {
    return unWord >> 8 * n & 0xFF;
}

using RoundTables_t = std::array<std::array<uint32_t, 256>, 4>;

/// What column a of the state gives after a round's look-ups, rows 1 to 3 from the columns b, c
/// and d that follow it. Row r moves left by r columns in the cipher and right in its inverse,
/// which takes rows 1 and 3 from the other side.
template <bool bInverse>
uint32_t LookUpColumn(const RoundTables_t& t, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    if constexpr (bInverse)
        std::swap(b, d);
    return t[0][Byte(a, 0)] ^ t[1][Byte(b, 1)] ^ t[2][Byte(c, 2)] ^ t[3][Byte(d, 3)];
}

/// The same for the last round, which has no column mix: the S-box bytes alone.
template <bool bInverse>
uint32_t SubstituteColumn(const std::array<uint8_t, 256>& box, uint32_t a, uint32_t b, uint32_t c,
                          uint32_t d) {
    if constexpr (bInverse)
        std::swap(b, d);
    return uint32_t{box[Byte(a, 0)]} | uint32_t{box[Byte(b, 1)]} << 8 |
           uint32_t{box[Byte(c, 2)]} << 16 | uint32_t{box[Byte(d, 3)]} << 24;
}

/// All rounds on the state's four columns as little-endian words, kept in registers: the first
/// key, nine rounds of look-ups with their keys at pInner a stride apart, and the last round.
template <bool bInverse>
void RunRounds(const RoundTables_t& t, const std::array<uint8_t, 256>& box, const uint8_t* pFirst,
               const uint8_t* pInner, int nInnerStride, const uint8_t* pLast, uint32_t& s0,
               uint32_t& s1, uint32_t& s2, uint32_t& s3) {
    s0 ^= RoundKeyWord(pFirst, 0);
    s1 ^= RoundKeyWord(pFirst, 1);
    s2 ^= RoundKeyWord(pFirst, 2);
    s3 ^= RoundKeyWord(pFirst, 3);
    for (int nRound = 0; nRound < k_nRounds - 1; ++nRound) {
        const uint8_t* pKey = pInner + nRound * nInnerStride;
        const uint32_t m0 = LookUpColumn<bInverse>(t, s0, s1, s2, s3) ^ RoundKeyWord(pKey, 0);
        const uint32_t m1 = LookUpColumn<bInverse>(t, s1, s2, s3, s0) ^ RoundKeyWord(pKey, 1);
        const uint32_t m2 = LookUpColumn<bInverse>(t, s2, s3, s0, s1) ^ RoundKeyWord(pKey, 2);
        const uint32_t m3 = LookUpColumn<bInverse>(t, s3, s0, s1, s2) ^ RoundKeyWord(pKey, 3);
        s0 = m0;
        s1 = m1;
        s2 = m2;
        s3 = m3;
    }
    const uint32_t l0 = SubstituteColumn<bInverse>(box, s0, s1, s2, s3) ^ RoundKeyWord(pLast, 0);
    const uint32_t l1 = SubstituteColumn<bInverse>(box, s1, s2, s3, s0) ^ RoundKeyWord(pLast, 1);
    const uint32_t l2 = SubstituteColumn<bInverse>(box, s2, s3, s0, s1) ^ RoundKeyWord(pLast, 2);
    const uint32_t l3 = SubstituteColumn<bInverse>(box, s3, s0, s1, s2) ^ RoundKeyWord(pLast, 3);
    s0 = l0;
    s1 = l1;
    s2 = l2;
    s3 = l3;
}

void EncryptColumns(const AesSoftContext_t& context, uint32_t (&s)[4]) {
    const uint8_t* pKeys = context.roundKeys.data();
    RunRounds<false>(k_roundTables, k_sBox, pKeys, pKeys + 16, 16, pKeys + 16 * k_nRounds, s[0],
                     s[1], s[2], s[3]);
}

/// The inverse in its equivalent order: the inner rounds' keys, last first, have been through
/// InvMixColumns, so that each round is look-ups as the cipher's are.
void DecryptColumns(const AesSoftContext_t& context, uint32_t (&s)[4]) {
    const uint8_t* pKeys = context.roundKeys.data();
    RunRounds<true>(k_inverseRoundTables, k_inverseSBox, pKeys + 16 * k_nRounds,
                    context.inverseRoundKeys.data() + 16 * (k_nRounds - 1), -16, pKeys, s[0], s[1],
                    s[2], s[3]);
}

} // namespace

void AesSoftExpandKey(AesSoftContext_t& context, std::span<const std::byte, 16> key) {
    uint8_t* pWords = context.roundKeys.data();
    std::memcpy(pWords, key.data(), key.size());
    for (int nWord = 4; nWord < 44; ++nWord) {
        uint8_t word[4];
        std::memcpy(word, pWords + 4 * (nWord - 1), 4);
        if (nWord % 4 == 0) {
            const uint8_t unFirst = word[0];
            word[0] = k_sBox[word[1]] ^ k_roundConstants[nWord / 4 - 1];
            word[1] = k_sBox[word[2]];
            word[2] = k_sBox[word[3]];
            word[3] = k_sBox[unFirst];
        }
        for (int n = 0; n < 4; ++n)
            pWords[4 * nWord + n] = pWords[4 * (nWord - 4) + n] ^ word[n];
    }
    // InvMixColumns of each inner round key word: the inverse tables of its bytes' S-box values.
    const auto& t = k_inverseRoundTables;
    for (int nWord = 4; nWord < 4 * k_nRounds; ++nWord) {
        const uint32_t unKey = RoundKeyWord(pWords, nWord);
        const uint32_t unMixed = t[0][k_sBox[Byte(unKey, 0)]] ^ t[1][k_sBox[Byte(unKey, 1)]] ^
                                 t[2][k_sBox[Byte(unKey, 2)]] ^ t[3][k_sBox[Byte(unKey, 3)]];
        std::memcpy(context.inverseRoundKeys.data() + 4 * nWord, &unMixed, sizeof(unMixed));
    }
}

void AesSoftCbcEncrypt(AesSoftContext_t& context, std::byte* pBuffer, size_t unBlocks) {
    // The chain stays in registers from one block to the next.
    uint32_t chain[4];
    std::memcpy(chain, context.chain.data(), sizeof(chain));
    for (size_t unBlock = 0; unBlock < unBlocks; ++unBlock) {
        std::byte* pBlock = pBuffer + 16 * unBlock;
        uint32_t block[4];
        std::memcpy(block, pBlock, sizeof(block));
        for (int n = 0; n < 4; ++n)
            chain[n] ^= block[n];
        EncryptColumns(context, chain);
        std::memcpy(pBlock, chain, sizeof(chain));
    }
    std::memcpy(context.chain.data(), chain, sizeof(chain));
}

void AesSoftCbcDecrypt(AesSoftContext_t& context, std::byte* pBuffer, size_t unBlocks) {
    uint32_t chain[4];
    std::memcpy(chain, context.chain.data(), sizeof(chain));
    for (size_t unBlock = 0; unBlock < unBlocks; ++unBlock) {
        std::byte* pBlock = pBuffer + 16 * unBlock;
        uint32_t cipher[4];
        std::memcpy(cipher, pBlock, sizeof(cipher));
        uint32_t block[4] = {cipher[0], cipher[1], cipher[2], cipher[3]};
        DecryptColumns(context, block);
        for (int n = 0; n < 4; ++n) {
            block[n] ^= chain[n];
            chain[n] = cipher[n];
        }
        std::memcpy(pBlock, block, sizeof(block));
    }
    std::memcpy(context.chain.data(), chain, sizeof(chain));
}
