#include "vrcore/encoding.h"

#include <zlib.h>

#include <span>

namespace {

constexpr std::string_view k_svBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view k_svLettersAndDigits = k_svBase64Alphabet.substr(0, 62);
constexpr int k_nBase64DigitBits = 6;
constexpr uint32_t k_unBase64DigitMask = 0x3F;

constexpr std::string_view k_svUpperHexDigits = "0123456789ABCDEF";
constexpr std::string_view k_svLowerHexDigits = "0123456789abcdef";

std::span<const uint8_t> AsBytes(const void* pData, size_t unLength) {
    return {static_cast<const uint8_t*>(pData), unLength};
}

void AppendHex(std::string& sText, uint8_t unByte, std::string_view svDigits) {
    sText += svDigits[unByte / 16];
    sText += svDigits[unByte % 16];
}

} // namespace

bool ShouldUrlEncodeChar(char ch) {
    return k_svLettersAndDigits.find(ch) == std::string_view::npos &&
           std::string_view("-./:_").find(ch) == std::string_view::npos;
}

std::string UrlEncodeEx(std::string_view svText, bool bSpaceAsPlus, bool (*pfnShouldEncode)(char)) {
    std::string sResult;
    for (const char ch : svText) {
        if (!pfnShouldEncode(ch))
            sResult += ch;
        else if (bSpaceAsPlus && ch == ' ')
            sResult += '+';
        else
            AppendHex(sResult += '%', ch, k_svUpperHexDigits);
    }
    return sResult;
}

std::string UrlEncode(std::string_view svText) {
    return UrlEncodeEx(svText, false, ShouldUrlEncodeChar);
}

std::string UrlDecodeEx(std::string_view svText, bool bPlusAsSpace) {
    std::string sResult;
    for (size_t i = 0; i < svText.size(); ++i) {
        if (svText[i] != '%') {
            sResult += bPlusAsSpace && svText[i] == '+' ? ' ' : svText[i];
            continue;
        }
        const std::string_view svEscape = svText.substr(i, 3);
        if (svEscape.size() < 3)
            break;

        const int nHigh = HexDigitValue(svEscape[1]);
        const int nLow = HexDigitValue(svEscape[2]);
        if (nHigh >= 0 && nLow >= 0)
            sResult += static_cast<char>(nHigh * 16 + nLow);
        else
            sResult += svEscape;
        i += 2;
    }
    return sResult;
}

std::string UrlDecode(std::string_view svText) {
    return UrlDecodeEx(svText, false);
}

std::string Base64Encode(const void* pData, size_t unLength) {
    std::string sResult;
    uint32_t unBits = 0;
    int nBitCount = 0;
    for (const uint8_t unByte : AsBytes(pData, unLength)) {
        unBits = unBits << 8 | unByte;
        nBitCount += 8;
        while (nBitCount >= k_nBase64DigitBits) {
            nBitCount -= k_nBase64DigitBits;
            sResult += k_svBase64Alphabet[unBits >> nBitCount & k_unBase64DigitMask];
        }
    }
    if (nBitCount > 0) {
        unBits <<= k_nBase64DigitBits - nBitCount;
        sResult += k_svBase64Alphabet[unBits & k_unBase64DigitMask];
    }
    while (sResult.size() % 4 != 0)
        sResult += '=';
    return sResult;
}

std::string Base64Decode(std::string_view svText) {
    std::string sResult;
    uint32_t unBits = 0;
    int nBitCount = 0;
    for (const char ch : svText) {
        const size_t unDigit = k_svBase64Alphabet.find(ch);
        if (unDigit == std::string_view::npos)
            break;
        unBits = unBits << k_nBase64DigitBits | unDigit;
        nBitCount += k_nBase64DigitBits;
        if (nBitCount >= 8) {
            nBitCount -= 8;
            sResult += static_cast<char>(unBits >> nBitCount);
        }
    }
    return sResult;
}

std::string HexEncode(const void* pData, size_t unLength) {
    std::string sResult;
    for (const uint8_t unByte : AsBytes(pData, unLength))
        AppendHex(sResult, unByte, k_svLowerHexDigits);
    return sResult;
}

int HexDigitValue(char ch) {
    const size_t unDigit = std::min(k_svUpperHexDigits.find(ch), k_svLowerHexDigits.find(ch));
    return unDigit == std::string_view::npos ? -1 : static_cast<int>(unDigit);
}

uint32_t ComputeCRC32(uint32_t unCrc, const void* pData, size_t unLength) {
    // zlib starts afresh for a null pointer, which is what an empty container gives.
    return unLength == 0 ? unCrc : crc32_z(unCrc, static_cast<const Bytef*>(pData), unLength);
}
