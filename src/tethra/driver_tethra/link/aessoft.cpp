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

// The S-box of FIPS-197: the multiplicative inverse in GF(2^8), then the affine map.
constexpr std::array<uint8_t, 256> MakeSBox() {
    std::array<uint8_t, 256> box{};
    for (int nValue = 0; nValue < 256; ++nValue) {
        uint8_t unInverse = 0;
        for (int nCandidate = 1; nValue && nCandidate < 256; ++nCandidate)
            if (Multiply(static_cast<uint8_t>(nValue), static_cast<uint8_t>(nCandidate)) == 1)
                unInverse = static_cast<uint8_t>(nCandidate);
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

void AddRoundKey(Block_t& state, const uint8_t* pRoundKey) {
    for (int n = 0; n < 16; ++n)
        state[n] ^= pRoundKey[n];
}

// The state is column-major: byte 4c + r is row r of column c.
void SubBytesAndShiftRows(Block_t& state, const std::array<uint8_t, 256>& box, bool bInverse) {
    Block_t shifted;
    for (int nColumn = 0; nColumn < 4; ++nColumn)
        for (int nRow = 0; nRow < 4; ++nRow) {
            const int nFrom = bInverse ? (nColumn - nRow + 4) % 4 : (nColumn + nRow) % 4;
            shifted[4 * nColumn + nRow] = box[state[4 * nFrom + nRow]];
        }
    std::memcpy(state, shifted, sizeof(shifted));
}

void MixColumns(Block_t& state) {
    for (int nColumn = 0; nColumn < 4; ++nColumn) {
        uint8_t* pColumn = state + 4 * nColumn;
        const uint8_t a0 = pColumn[0], a1 = pColumn[1], a2 = pColumn[2], a3 = pColumn[3];
        const uint8_t unAll = a0 ^ a1 ^ a2 ^ a3;
        pColumn[0] ^= unAll ^ MultiplyByTwo(a0 ^ a1);
        pColumn[1] ^= unAll ^ MultiplyByTwo(a1 ^ a2);
        pColumn[2] ^= unAll ^ MultiplyByTwo(a2 ^ a3);
        pColumn[3] ^= unAll ^ MultiplyByTwo(a3 ^ a0);
    }
}

void InverseMixColumns(Block_t& state) {
    for (int nColumn = 0; nColumn < 4; ++nColumn) {
        uint8_t* pColumn = state + 4 * nColumn;
        const uint8_t a0 = pColumn[0], a1 = pColumn[1], a2 = pColumn[2], a3 = pColumn[3];
        pColumn[0] = Multiply(a0, 14) ^ Multiply(a1, 11) ^ Multiply(a2, 13) ^ Multiply(a3, 9);
        pColumn[1] = Multiply(a0, 9) ^ Multiply(a1, 14) ^ Multiply(a2, 11) ^ Multiply(a3, 13);
        pColumn[2] = Multiply(a0, 13) ^ Multiply(a1, 9) ^ Multiply(a2, 14) ^ Multiply(a3, 11);
        pColumn[3] = Multiply(a0, 11) ^ Multiply(a1, 13) ^ Multiply(a2, 9) ^ Multiply(a3, 14);
    }
}

void EncryptBlock(const AesSoftContext_t& context, Block_t& state) {
    const uint8_t* pKeys = context.roundKeys.data();
    AddRoundKey(state, pKeys);
    for (int nRound = 1; nRound <= k_nRounds; ++nRound) {
        SubBytesAndShiftRows(state, k_sBox, false);
        if (nRound != k_nRounds)
            MixColumns(state);
        AddRoundKey(state, pKeys + 16 * nRound);
    }
}

void DecryptBlock(const AesSoftContext_t& context, Block_t& state) {
    const uint8_t* pKeys = context.roundKeys.data();
    AddRoundKey(state, pKeys + 16 * k_nRounds);
    for (int nRound = k_nRounds - 1; nRound >= 0; --nRound) {
        SubBytesAndShiftRows(state, k_inverseSBox, true);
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
    for (size_t unBlock = 0; unBlock < unBlocks; ++unBlock) {
        auto& block = *reinterpret_cast<Block_t*>(pBuffer + 16 * unBlock);
        for (int n = 0; n < 16; ++n)
            block[n] ^= context.chain[n];
        EncryptBlock(context, block);
        std::memcpy(context.chain.data(), block, 16);
    }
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
