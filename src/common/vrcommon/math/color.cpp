/*
 * Converts colour channels between sRGB and linear light, and builds colours from HTML text or
 * from hue, saturation and value. Parsed text goes through SrgbToLinear, while HsvToRgb applies no
 * transfer curve to its result.
 */
#include "vrcommon/math/color.h"

#include <algorithm>
#include <charconv>
#include <cmath>

float LinearToSrgb(float flValue) {
    flValue = std::clamp(flValue, 0.0f, 1.0f);
    // The straight part near black meets the curve at 0.0031308 * 12.92 = 0.04045, which is where
    // SrgbToLinear switches, so the two undo each other.
    return flValue <= 0.0031308f ? flValue * 12.92f : 1.055f * std::pow(flValue, 1 / 2.4f) - 0.055f;
}

float SrgbToLinear(float flValue) {
    flValue = std::clamp(flValue, 0.0f, 1.0f);
    return flValue <= 0.04045f ? flValue / 12.92f : std::pow((flValue + 0.055f) / 1.055f, 2.4f);
}

std::optional<vr::HmdColor_t> ParseHtmlColor(std::string_view svText) {
    const bool bHasAlpha = svText.size() == std::string_view("#RRGGBBAA").size();
    if (!svText.starts_with('#') ||
        (!bHasAlpha && svText.size() != std::string_view("#RRGGBB").size()))
        return std::nullopt;

    uint32_t unRgba = 0;
    const char* pchEnd = svText.data() + svText.size();
    // Parsing stops at the first character that is not a hex digit, so "#12G456" ends early and is
    // refused. Eight digits at most fit the 32 bits.
    if (std::from_chars(svText.data() + 1, pchEnd, unRgba, 16).ptr != pchEnd)
        return std::nullopt;
    // Moves the colour up to make room for a full alpha: FF8000 becomes FF8000FF.
    if (!bHasAlpha)
        unRgba = unRgba << 8 | 0xFF;

    // Alpha is a plain fraction and skips the sRGB curve.
    const auto Channel = [unRgba](int nShift) { return float(unRgba >> nShift & 0xFF) / 255; };
    return vr::HmdColor_t{SrgbToLinear(Channel(24)), SrgbToLinear(Channel(16)),
                          SrgbToLinear(Channel(8)), Channel(0)};
}

vr::HmdColor_t HsvToRgb(float flHue, float flSaturation, float flValue) {
    const auto Channel = [=](float flSectorOffset) {
        // The channels share one curve, shifted by their offsets. For hue 1/3 the sectors are 1
        // for red, 5 for green and 3 for blue; the falloffs are 1, 0 and 1, which gives green.
        const float flSector = std::fmod(flSectorOffset + 6 * (flHue - std::floor(flHue)), 6.0f);
        const float flFalloff = std::clamp(std::min(flSector, 4 - flSector), 0.0f, 1.0f);
        return flValue * (1 - flSaturation * flFalloff);
    };
    return {Channel(5), Channel(3), Channel(1), 1};
}
