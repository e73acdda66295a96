#include "vrcore/strings.h"

#include <array>
#include <bit>
#include <optional>

namespace {

constexpr int k_nBitsPerTrailByte = 6;
constexpr uint8_t k_unTrailMarker = 0x80;
constexpr uint8_t k_unTrailBits = 0x3F;

bool IsScalarValue(char32_t chCode) {
    return chCode <= 0x10FFFF && (chCode < 0xD800 || chCode > 0xDFFF);
}

size_t EncodedLength(char32_t chCode) {
    return chCode < 0x80 ? 1 : chCode < 0x800 ? 2 : chCode < 0x10000 ? 3 : 4;
}

/// Takes one well-formed sequence from the front of a text that is not empty.
std::optional<char32_t> TakeCodePoint(std::string_view& svText) {
    const auto unLead = static_cast<uint8_t>(svText.front());
    const size_t unLeadingOnes = std::countl_one(unLead);
    const size_t unLength = std::max<size_t>(unLeadingOnes, 1);
    if (unLeadingOnes == 1 || unLength > 4 || unLength > svText.size())
        return std::nullopt;

    char32_t chCode = unLead & (0x7F >> unLeadingOnes);
    for (const uint8_t unTrail : svText.substr(1, unLength - 1)) {
        if ((unTrail & ~k_unTrailBits) != k_unTrailMarker)
            return std::nullopt;
        chCode = chCode << k_nBitsPerTrailByte | (unTrail & k_unTrailBits);
    }
    if (!IsScalarValue(chCode) || EncodedLength(chCode) != unLength)
        return std::nullopt;

    svText.remove_prefix(unLength);
    return chCode;
}

void AppendCodePoint(std::string& sText, char32_t chCode) {
    static constexpr std::array<uint8_t, 4> k_leadMarkers = {0x00, 0xC0, 0xE0, 0xF0};
    size_t unTrailBytes = EncodedLength(chCode) - 1;
    sText += static_cast<char>(k_leadMarkers[unTrailBytes] |
                               chCode >> unTrailBytes * k_nBitsPerTrailByte);
    while (unTrailBytes-- > 0) {
        sText += static_cast<char>(k_unTrailMarker |
                                   (chCode >> unTrailBytes * k_nBitsPerTrailByte & k_unTrailBits));
    }
}

} // namespace

std::string WideToUTF8(std::wstring_view svText) {
    std::string sResult;
    for (const char32_t chCode : svText) {
        if (!IsScalarValue(chCode))
            return {};
        AppendCodePoint(sResult, chCode);
    }
    return sResult;
}

std::string WideToUTF8(const wchar_t* pwchText) {
    return WideToUTF8(std::wstring_view(pwchText ? pwchText : L""));
}

std::wstring UTF8ToWide(std::string_view svText) {
    std::wstring sResult;
    while (!svText.empty()) {
        const std::optional<char32_t> chCode = TakeCodePoint(svText);
        if (!chCode)
            return {};
        sResult += static_cast<wchar_t>(*chCode);
    }
    return sResult;
}

bool RepairUTF8(const char* pchBegin, const char* pchEnd, std::string* psOutput) {
    std::string sRepaired;
    bool bWellFormed = true;
    for (std::string_view svRest(pchBegin, pchEnd); !svRest.empty();) {
        const std::optional<char32_t> chCode = TakeCodePoint(svRest);
        AppendCodePoint(sRepaired, chCode.value_or('?'));
        if (!chCode) {
            bWellFormed = false;
            svRest.remove_prefix(1);
        }
    }
    *psOutput = std::move(sRepaired);
    return bWellFormed;
}
