#pragma once

#include <optional>
#include <span>
#include <string>
#include <variant>

/// The headset's next higher refresh rate, for the refresh-rate action.
struct NextRefreshRate_t {
    float flRate;
};
/// The current frequency matches no listed rate.
struct UnknownRefreshRate_t {};
/// The current frequency is the highest listed rate: the action never wraps around.
struct HighestRefreshRate_t {};

using RefreshRateStep_t =
    std::variant<NextRefreshRate_t, UnknownRefreshRate_t, HighestRefreshRate_t>;

/// Rates sorted ascending, in Hz. The current rate is the highest one within 1 Hz of the
/// frequency.
RefreshRateStep_t FindNextRefreshRate(std::span<const float> sortedRates, float flFrequency);

/// An overridden render scale that keeps the rendered pixel rate about the same at the new rate,
/// in steps of 0.02; nothing for a scale outside 0.2 to 5 (or one that is no number), which is
/// left alone.
std::optional<float> CompensateRenderScale(float flFrequency, float flNewRate, float flScale);

/// "90.000000, 120.000000", or "none".
std::string JoinRefreshRates(std::span<const float> rates);
