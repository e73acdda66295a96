/*
 * Converts between bytes and URL-safe base64 text in buffers that the caller supplies. Encoding
 * indexes the alphabet directly, and decoding uses a table derived from it at compile time, so the
 * two directions stay in step. Both check for room before they write, and their counts leave out
 * the terminator.
 */
#include "tethra/driver_tethra/link/base64url.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::string_view k_svAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr int8_t k_nNotInAlphabet = -1;

constexpr std::array<int8_t, 256> MakeDecodeTable() {
    std::array<int8_t, 256> table{};
    // Filled first because an entry left at 0 would decode as 'A'.
    table.fill(k_nNotInAlphabet);
    for (size_t unValue = 0; unValue < k_svAlphabet.size(); ++unValue)
        table[static_cast<uint8_t>(k_svAlphabet[unValue])] = static_cast<int8_t>(unValue);
    return table;
}
constexpr std::array<int8_t, 256> k_decodeTable = MakeDecodeTable();

} // namespace

int Base64UrlDecode(std::string_view svText, std::span<std::byte> output) {
    size_t unCharacters = 0;
    while (unCharacters < svText.size() &&
           k_decodeTable[static_cast<uint8_t>(svText[unCharacters])] != k_nNotInAlphabet)
        ++unCharacters;
    // A single leftover character holds only six bits and gives no byte: 7 characters give 3 + 2 =
    // 5 bytes, and 5 give 3.
    const size_t unBytes = unCharacters / 4 * 3 + (unCharacters % 4 > 1 ? unCharacters % 4 - 1 : 0);
    // The size is compared with 3 first, since the unsigned subtraction would wrap.
    if (output.size() < 3 || unBytes > output.size() - 3)
        return -1;

    size_t unWritten = 0;
    uint32_t unBits = 0;
    int nBitCount = 0;
    for (size_t unIndex = 0; unIndex < unCharacters; ++unIndex) {
        unBits = unBits << 6 |
                 static_cast<uint32_t>(k_decodeTable[static_cast<uint8_t>(svText[unIndex])]);
        nBitCount += 6;
        if (nBitCount >= 8) {
            nBitCount -= 8;
            // Bits already written stay above the new byte, and the cast drops them. "TW" is 19
            // and 22, so 1238 shifted right by 4 gives 77.
            output[unWritten++] = static_cast<std::byte>(unBits >> nBitCount);
        }
    }
    output[unWritten] = std::byte{0};
    return static_cast<int>(unWritten);
}

int Base64UrlEncode(std::span<const std::byte> bytes, std::span<char> output) {
    // Partial groups count as whole: 4 bytes need 8 characters, so an output of at least 10.
    const size_t unCharacters = (bytes.size() + 2) / 3 * 4;
    if (output.size() < 2 || unCharacters > output.size() - 2)
        return -1;

    size_t unWritten = 0;
    for (size_t unIndex = 0; unIndex < bytes.size(); unIndex += 3) {
        const size_t unLeft = bytes.size() - unIndex;
        uint32_t unGroup = static_cast<uint32_t>(bytes[unIndex]) << 16;
        if (unLeft > 1)
            unGroup |= static_cast<uint32_t>(bytes[unIndex + 1]) << 8;
        if (unLeft > 2)
            unGroup |= static_cast<uint32_t>(bytes[unIndex + 2]);
        output[unWritten++] = k_svAlphabet[unGroup >> 18 & 63];
        output[unWritten++] = k_svAlphabet[unGroup >> 12 & 63];
        // Missing bytes are zero bits in the group, so the single byte 77 becomes "TQ==".
        output[unWritten++] = unLeft > 1 ? k_svAlphabet[unGroup >> 6 & 63] : '=';
        output[unWritten++] = unLeft > 2 ? k_svAlphabet[unGroup & 63] : '=';
    }
    output[unWritten] = '\0';
    return static_cast<int>(unWritten);
}
