#pragma once

#include "tandril/internal/camerastream.h"

#include <array>
#include <vector>

/// What the simulated camera sees: four quarters of one colour each.
struct CameraScene_t {
    static constexpr uint32_t k_unWidth = 640;
    static constexpr uint32_t k_unHeight = 480;
    static constexpr uint32_t k_unMaxFrameSize = k_unWidth * k_unHeight * 2;

    using Color_t = std::array<uint8_t, 3>;

    static bool CanEncode(uint32_t unFormat);

    /// A frame's data. NV12 and YUYV are BT.601 with the limited range.
    std::vector<uint8_t> Encode(vr::ECameraStreamFormat eFormat) const;

    const Color_t& GetColor(uint32_t x, uint32_t y) const {
        return quarters[(y >= k_unHeight / 2 ? 2 : 0) + (x >= k_unWidth / 2 ? 1 : 0)];
    }

    /// Upper left, upper right, lower left, lower right.
    std::array<Color_t, 4> quarters{{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}};
};
