#pragma once

#include "vrcore/timer.h"

#include <algorithm>

// Applications without actions send haptic pulses a few milliseconds apart, so that a pulse's
// length is its strength.

/// A pulse that follows sooner is dropped.
inline constexpr int64_t k_nShortestPulseIntervalTicks = GetTicksPerSecond() * 5 / 1000;

constexpr float GetPulseAmplitude(uint32_t unMicroseconds) {
    constexpr float k_flStrongestPulseMicroseconds = 4000;
    return std::min(1.0f, static_cast<float>(unMicroseconds) / k_flStrongestPulseMicroseconds);
}
