#include "tethra/driver_tethra/link/aessoft.h"

#include <cstring>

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

using Block_t = uint8_t[16];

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

// The state is column-major: byte 4c + r is row r of column c. Row r moves left by r columns in
// the cipher, right in its inverse.
constexpr std::array<uint8_t, 16> MakeShift(bool bInverse) {
    std::array<uint8_t, 16> from{};
    for (int nColumn = 0; nColumn < 4; ++nColumn)
        for (int nRow = 0; nRow < 4; ++nRow) {
            const int nFrom = bInverse ? (nColumn - nRow + 4) % 4 : (nColumn + nRow) % 4;
            from[4 * nColumn + nRow] = static_cast<uint8_t>(4 * nFrom + nRow);
        }
    return from;
}

constexpr std::array<uint8_t, 16> k_inverseShiftFrom = MakeShift(true);

void AddRoundKey(Block_t& state, const uint8_t* pRoundKey) {
    for (int n = 0; n < 16; ++n)
        state[n] ^= pRoundKey[n];
}

void SubBytesAndShiftRows(Block_t& state, const std::array<uint8_t, 256>& box,
                          const std::array<uint8_t, 16>& shiftFrom) {
    Block_t shifted;
    for (int n = 0; n < 16; ++n)
        shifted[n] = box[state[shiftFrom[n]]];
    std::memcpy(state, shifted, sizeof(shifted));
}

void InverseMixColumns(Block_t& state) {
    for (int nColumn = 0; nColumn < 4; ++nColumn) {
        uint8_t* pColumn = state + 4 * nColumn;
        const uint8_t a0 = pColumn[0], a1 = pColumn[1], a2 = pColumn[2], a3 = pColumn[3];
        pColumn[0] = k_times14[a0] ^ k_times11[a1] ^ k_times13[a2] ^ k_times9[a3];
        pColumn[1] = k_times9[a0] ^ k_times14[a1] ^ k_times11[a2] ^ k_times13[a3];
        pColumn[2] = k_times13[a0] ^ k_times9[a1] ^ k_times14[a2] ^ k_times11[a3];
        pColumn[3] = k_times11[a0] ^ k_times13[a1] ^ k_times9[a2] ^ k_times14[a3];
    }
}

// The cipher's rounds as table look-ups: entry x of the first table is the column that S-box
// byte x of row 0 adds after MixColumns, (2·S, S, S, 3·S) from row 0 down, as a little-endian
// word; the tables of rows 1 to 3 are that word rotated by 8, 16 and 24 bits.
constexpr uint32_t RotateLeft(uint32_t unWord, int nBits) {
    return unWord << nBits | unWord >> (32 - nBits);
}

constexpr std::array<std::array<uint32_t, 256>, 4> MakeRoundTables() {
    std::array<std::array<uint32_t, 256>, 4> tables{};
    for (int nValue = 0; nValue < 256; ++nValue) {
        const uint32_t unS = k_sBox[nValue];
        const uint32_t unWord =
            k_times2[unS] | unS << 8 | unS << 16 | static_cast<uint32_t>(k_times2[unS] ^ unS) << 24;
        tables[0][nValue] = unWord;
        tables[1][nValue] = RotateLeft(unWord, 8);
        tables[2][nValue] = RotateLeft(unWord, 16);
        tables[3][nValue] = RotateLeft(unWord, 24);
    }
    return tables;
}

constexpr std::array<std::array<uint32_t, 256>, 4> k_roundTables = MakeRoundTables();

uint32_t RoundKeyWord(const uint8_t* pKeys, int nWord) {
    uint32_t unWord;
    std::memcpy(&unWord, pKeys + 4 * nWord, sizeof(unWord));
    return unWord;
}

/// Byte n of a little-endian word, as a table index.
constexpr uint32_t Byte(uint32_t unWord, int n) {
    return unWord >> 8 * n & 0xFF;
}

/// The state's four columns as little-endian words, enciphered in place in registers.
void EncryptColumns(const uint8_t* pKeys, uint32_t& s0, uint32_t& s1, uint32_t& s2, uint32_t& s3) {
    const auto& t = k_roundTables;
    s0 ^= RoundKeyWord(pKeys, 0);
    s1 ^= RoundKeyWord(pKeys, 1);
    s2 ^= RoundKeyWord(pKeys, 2);
    s3 ^= RoundKeyWord(pKeys, 3);
    for (int nRound = 1; nRound < k_nRounds; ++nRound) {
        const uint32_t m0 = t[0][Byte(s0, 0)] ^ t[1][Byte(s1, 1)] ^ t[2][Byte(s2, 2)] ^
                            t[3][Byte(s3, 3)] ^ RoundKeyWord(pKeys, 4 * nRound);
        const uint32_t m1 = t[0][Byte(s1, 0)] ^ t[1][Byte(s2, 1)] ^ t[2][Byte(s3, 2)] ^
                            t[3][Byte(s0, 3)] ^ RoundKeyWord(pKeys, 4 * nRound + 1);
        const uint32_t m2 = t[0][Byte(s2, 0)] ^ t[1][Byte(s3, 1)] ^ t[2][Byte(s0, 2)] ^
                            t[3][Byte(s1, 3)] ^ RoundKeyWord(pKeys, 4 * nRound + 2);
        const uint32_t m3 = t[0][Byte(s3, 0)] ^ t[1][Byte(s0, 1)] ^ t[2][Byte(s1, 2)] ^
                            t[3][Byte(s2, 3)] ^ RoundKeyWord(pKeys, 4 * nRound + 3);
        s0 = m0;
        s1 = m1;
        s2 = m2;
        s3 = m3;
    }
    // The last round has no MixColumns: the S-box bytes alone, shifted as the rows shift.
    const auto Last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, int nWord) {
        return (uint32_t{k_sBox[Byte(a, 0)]} | uint32_t{k_sBox[Byte(b, 1)]} << 8 |
                uint32_t{k_sBox[Byte(c, 2)]} << 16 | uint32_t{k_sBox[Byte(d, 3)]} << 24) ^
               RoundKeyWord(pKeys, 4 * k_nRounds + nWord);
    };
    const uint32_t l0 = Last(s0, s1, s2, s3, 0);
    const uint32_t l1 = Last(s1, s2, s3, s0, 1);
    const uint32_t l2 = Last(s2, s3, s0, s1, 2);
    const uint32_t l3 = Last(s3, s0, s1, s2, 3);
    s0 = l0;
    s1 = l1;
    s2 = l2;
    s3 = l3;
}

void DecryptBlock(const AesSoftContext_t& context, Block_t& state) {
    const uint8_t* pKeys = context.roundKeys.data();
    AddRoundKey(state, pKeys + 16 * k_nRounds);
    for (int nRound = k_nRounds - 1; nRound >= 0; --nRound) {
        SubBytesAndShiftRows(state, k_inverseSBox, k_inverseShiftFrom);
        AddRoundKey(state, pKeys + 16 * nRound);
        if (nRound != 0)
            InverseMixColumns(state);
    }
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
        EncryptColumns(context.roundKeys.data(), chain[0], chain[1], chain[2], chain[3]);
        std::memcpy(pBlock, chain, sizeof(chain));
    }
    std::memcpy(context.chain.data(), chain, sizeof(chain));
}

void AesSoftCbcDecrypt(AesSoftContext_t& context, std::byte* pBuffer, size_t unBlocks) {
    for (size_t unBlock = 0; unBlock < unBlocks; ++unBlock) {
        auto& block = *reinterpret_cast<Block_t*>(pBuffer + 16 * unBlock);
        Block_t cipher;
        std::memcpy(cipher, block, 16);
        DecryptBlock(context, block);
        for (int n = 0; n < 16; ++n)
            block[n] ^= context.chain[n];
        std::memcpy(context.chain.data(), cipher, 16);
    }
}
