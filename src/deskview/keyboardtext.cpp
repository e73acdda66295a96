#include "deskview/keyboardtext.h"

#include <optional>

namespace {

constexpr size_t k_unMaxTextBytes = 8;
constexpr unsigned char k_unEscape = 0x1B;
constexpr uint32_t k_unBackspace = 8;
constexpr uint32_t k_unLineFeed = 10;

struct Decoded_t {
    uint32_t unCodePoint;
    size_t unLength;
};

bool IsContinuation(unsigned char unByte) {
    return (unByte & 0xC0) == 0x80;
}

// One sequence of 2 to 4 bytes starting at i, without the checks of its value.
std::optional<Decoded_t> DecodeSequence(std::span<const unsigned char> bytes, size_t i) {
    const unsigned char unLead = bytes[i];
    size_t unLength = 0;
    uint32_t unValue = 0;
    if (unLead >= 0xC0 && unLead <= 0xDF) {
        unLength = 2;
        unValue = unLead & 0x1F;
    } else if (unLead >= 0xE0 && unLead <= 0xEF) {
        unLength = 3;
        unValue = unLead & 0x0F;
    } else if (unLead >= 0xF0 && unLead <= 0xF7) {
        unLength = 4;
        unValue = unLead & 0x07;
    } else {
        return std::nullopt;
    }
    if (i + unLength > bytes.size())
        return std::nullopt;
    for (size_t k = 1; k < unLength; ++k) {
        if (!IsContinuation(bytes[i + k]))
            return std::nullopt;
        unValue = (unValue << 6) | (bytes[i + k] & 0x3F);
    }
    return Decoded_t{unValue, unLength};
}

bool IsHighSurrogate(uint32_t unValue) {
    return unValue >= 0xD800 && unValue <= 0xDBFF;
}
bool IsLowSurrogate(uint32_t unValue) {
    return unValue >= 0xDC00 && unValue <= 0xDFFF;
}

bool IsValidCodePoint(uint32_t unValue, size_t unLength) {
    static constexpr uint32_t k_rMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (unLength < 6 && unValue < k_rMinimum[unLength])
        return false;
    return unValue < 0x110000 && !IsHighSurrogate(unValue) && !IsLowSurrogate(unValue) &&
           (unValue & 0xFFFE) != 0xFFFE && !(unValue >= 0xFDD0 && unValue <= 0xFDEF);
}

// One code point at i; a surrogate pair written as two 3-byte sequences counts as one of 6 bytes.
std::optional<Decoded_t> DecodeCodePoint(std::span<const unsigned char> bytes, size_t i) {
    if (bytes[i] < 0x80)
        return Decoded_t{bytes[i], 1};
    std::optional<Decoded_t> decoded = DecodeSequence(bytes, i);
    if (!decoded)
        return std::nullopt;
    if (decoded->unLength == 3 && IsHighSurrogate(decoded->unCodePoint) && i + 6 <= bytes.size() &&
        bytes[i + 3] == 0xED && bytes[i + 4] >= 0xB0 && bytes[i + 4] <= 0xBF &&
        IsContinuation(bytes[i + 5])) {
        const std::optional<Decoded_t> low = DecodeSequence(bytes, i + 3);
        decoded = Decoded_t{
            0x10000 + ((decoded->unCodePoint - 0xD800) << 10) + (low->unCodePoint - 0xDC00), 6};
    }
    if (!IsValidCodePoint(decoded->unCodePoint, decoded->unLength))
        return std::nullopt;
    return decoded;
}

std::vector<KeyInput_t> PressAndRelease(EVirtualKey eKey, uint32_t unCodePoint) {
    return {{eKey, unCodePoint, false}, {eKey, unCodePoint, true}};
}

EVirtualKey ArrowKeyOf(unsigned char unFinal) {
    switch (unFinal) {
    case 'A':
        return VirtualKey_Up;
    case 'B':
        return VirtualKey_Down;
    case 'C':
        return VirtualKey_Right;
    case 'D':
        return VirtualKey_Left;
    default:
        return VirtualKey_None;
    }
}

EVirtualKey NamedKeyOf(uint32_t unCodePoint) {
    switch (unCodePoint) {
    case k_unBackspace:
        return VirtualKey_Back;
    case k_unLineFeed:
        return VirtualKey_Return;
    default:
        return VirtualKey_None;
    }
}

} // namespace

std::vector<std::vector<KeyInput_t>> TranslateKeyboardText(std::span<const char> text) {
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(text.data()),
                                               std::min(text.size(), k_unMaxTextBytes));
    std::vector<std::vector<KeyInput_t>> characters;
    size_t i = 0;
    while (i < bytes.size() && bytes[i] != 0) {
        if (bytes[i] == k_unEscape) {
            if (i + 2 < k_unMaxTextBytes && i + 2 < bytes.size() && bytes[i + 1] == '[' &&
                ArrowKeyOf(bytes[i + 2]) != VirtualKey_None) {
                characters.push_back(PressAndRelease(ArrowKeyOf(bytes[i + 2]), 0));
                i += 3;
            } else {
                i += 1;
            }
            continue;
        }
        const std::optional<Decoded_t> decoded = DecodeCodePoint(bytes, i);
        if (!decoded)
            break;
        characters.push_back(
            PressAndRelease(NamedKeyOf(decoded->unCodePoint), decoded->unCodePoint));
        i += decoded->unLength;
    }
    return characters;
}
