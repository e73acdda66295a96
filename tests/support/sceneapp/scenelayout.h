#pragma once

#include <cstdint>

// Where things are in the scene application's pictures: from 0 to 1, the origin at the top left.

namespace support {

struct Area_t {
    float flLeft, flTop, flRight, flBottom;

    constexpr float GetCentreU() const { return (flLeft + flRight) / 2; }
    constexpr float GetCentreV() const { return (flTop + flBottom) / 2; }
};

/// Blue in the pattern "number".
inline constexpr Area_t k_cornerMark{0.25f, 0.2f, 0.35f, 0.3f};

/// The frame's number is shown in a row above and one below the centre; a white bit is set.
inline constexpr uint32_t k_unNumberBits = 16;
inline constexpr uint32_t k_unNumberRows = 2;

constexpr Area_t GetNumberBitArea(uint32_t unRow, uint32_t unBit) {
    constexpr float k_flBitWidth = 0.04f;
    const float flLeft = 0.18f + unBit * k_flBitWidth;
    const float flTop = unRow == 0 ? 0.34f : 0.6f;
    return {flLeft, flTop, flLeft + k_flBitWidth, flTop + 0.06f};
}

/// The pattern "grid" has white lines on black, centred on the borders between its cells.
inline constexpr uint32_t k_unGridCells = 8;
inline constexpr float k_flGridLinePixels = 4;

} // namespace support
