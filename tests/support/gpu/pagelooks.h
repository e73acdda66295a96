#pragma once

#include "support/gpu/picture.h"

#include <cstdint>
#include <optional>
#include <utility>

// How the system's own web pages look in a window's picture, as a person sees them.

namespace support {

/// The pages' own background, resources/web/shared/page.css.
inline constexpr Rgba_t k_pageBackground{0x15, 0x18, 0x1d, 255};

/// The pages' accent, resources/web/shared/page.css, which fills a slider up to its knob.
inline constexpr Rgba_t k_pageAccent{0x4a, 0xa3, 0xff, 255};

/// Where a person sees a slider begin: the left end of the first bar of the accent colour, at
/// least this long, in the window's picture left of its last column. A switch that is on is
/// as blue, but stands in the last column; a letter's stroke is shorter.
inline std::optional<std::pair<uint32_t, uint32_t>> FindSliderStart(const Picture_t& picture,
                                                                    uint32_t unLeftOfRight) {
    constexpr uint32_t k_unShortestBar = 20;
    for (uint32_t y = 0; y < picture.unHeight; ++y) {
        uint32_t unRun = 0;
        for (uint32_t x = 0; x + unLeftOfRight < picture.unWidth; ++x) {
            unRun = picture.At(x, y).IsNear(k_pageAccent, 40) ? unRun + 1 : 0;
            if (unRun == k_unShortestBar)
                return std::pair{x + 1 - unRun, y};
        }
    }
    return std::nullopt;
}

/// How far the bar of the accent colour reaches from that pixel to the right.
inline uint32_t AccentBarFrom(const Picture_t& picture, std::pair<uint32_t, uint32_t> start) {
    uint32_t x = start.first;
    while (x < picture.unWidth && picture.At(x, start.second).IsNear(k_pageAccent, 40))
        ++x;
    return x - start.first;
}

} // namespace support
