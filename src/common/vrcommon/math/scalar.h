/*
 * Converts angles between degrees and radians in the argument's own floating-point type; integer
 * arguments do not compile.
 */
#pragma once

#include <cmath>
#include <concepts>
#include <numbers>

inline constexpr float k_flPi = std::numbers::pi_v<float>;

template <std::floating_point T>
constexpr T DegreesToRadians(T flDegrees) {
    return flDegrees * (std::numbers::pi_v<T> / 180);
}

template <std::floating_point T>
constexpr T RadiansToDegrees(T flRadians) {
    return flRadians * (180 / std::numbers::pi_v<T>);
}
