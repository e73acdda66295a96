#pragma once

#include "tandril/geometry.h"

#include <optional>
#include <string_view>

/// The transfer function of IEC 61966-2-1, for values clamped to 0..1.
float SrgbToLinear(float flValue);
float LinearToSrgb(float flValue);

/// Reads "#RRGGBB" or "#RRGGBBAA", in sRGB, as a linear colour.
std::optional<vr::HmdColor_t> ParseHtmlColor(std::string_view svText);

/// An opaque colour. The hue is in turns, and wraps.
vr::HmdColor_t HsvToRgb(float flHue, float flSaturation, float flValue);
