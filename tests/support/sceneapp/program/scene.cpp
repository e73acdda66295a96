/*
 * Turns the scene's settings and a frame number into the list of coloured rectangles that a
 * painter lays down for one eye. GetPatches works from back to front, so a later patch hides an
 * earlier one: load, surround, base colour, then the pattern. Areas given from 0 to 1 go through
 * the texture bounds and then ToPixels, while the panned pattern writes its pixels directly.
 */
#include "support/sceneapp/program/scene.h"

#include "support/motion/pannedpicture.h"
#include "support/sceneapp/scenelayout.h"

#include <cmath>

using namespace support;

namespace {

constexpr Rgba_t k_magenta{255, 0, 255, 255};

/// The pixels from the first of two positions up to the other, as a start and a length.
std::pair<uint32_t, uint32_t> ToPixels(float flFrom, float flTo, uint32_t unSize) {
    // Each edge is rounded by itself, so neighbouring areas meet without gap or overlap: at 320
    // pixels, 0.18 to 0.22 gives 58 to 70, and 0.22 to 0.26 gives 70 to 83.
    const auto toPixel = [&](float flPosition) {
        return static_cast<uint32_t>(std::lround(std::clamp(flPosition, 0.0f, 1.0f) * unSize));
    };
    // Flipped bounds make the first position the larger one, and the unsigned subtraction would
    // then wrap.
    const auto [unLow, unHigh] = std::minmax({toPixel(flFrom), toPixel(flTo)});
    return {unLow, unHigh - unLow};
}

} // namespace

std::vector<Patch_t> Scene_t::GetPatches(vr::EVREye eEye, uint32_t unFrame) const {
    std::vector<Patch_t> patches;
    const auto add = [&](const Area_t& area, Rgba_t color) {
        const auto [x, unWidth] =
            ToPixels(std::lerp(bounds.uMin, bounds.uMax, area.flLeft),
                     std::lerp(bounds.uMin, bounds.uMax, area.flRight), size.unWidth);
        const auto [y, unHeight] =
            ToPixels(std::lerp(bounds.vMin, bounds.vMax, area.flTop),
                     std::lerp(bounds.vMin, bounds.vMax, area.flBottom), size.unHeight);
        if (unWidth && unHeight)
            patches.push_back({x, y, unWidth, unHeight, color});
    };

    // A driver would merge clears of the whole picture.
    patches.assign(unLoad, {1, 1, size.unWidth - 1, size.unHeight - 1, k_magenta});
    if (bounds != vr::k_fullTextureBounds)
        patches.push_back({0, 0, size.unWidth, size.unHeight, k_magenta});
    add({0, 0, 1, 1}, ePattern == EPattern::Grid ? k_black : colors[eEye]);

    if (ePattern == EPattern::Number) {
        add(k_cornerMark, k_blue);
        for (uint32_t unRow = 0; unRow < k_unNumberRows; ++unRow) {
            // Bit 0 is leftmost. Frame 5 has bits 0 and 2 white, and frame 65536 looks like frame
            // 0.
            for (uint32_t unBit = 0; unBit < k_unNumberBits; ++unBit)
                add(GetNumberBitArea(unRow, unBit), unFrame >> unBit & 1 ? k_white : k_black);
        }
    } else if (ePattern == EPattern::Panned) {
        // Grey, a pixel a patch, the same in both eyes.
        const double flX = unFrame * flPanX, flY = unFrame * flPanY;
        // Subtracting the pan moves the noise right and down: at 2 pixels a frame, pixel 10 of
        // frame 3 samples position 4.
        for (uint32_t y = 0; y < size.unHeight; ++y) {
            for (uint32_t x = 0; x < size.unWidth; ++x) {
                const auto ucLuma =
                    static_cast<uint8_t>(std::lround(PannedSceneLuma(x - flX, y - flY)));
                patches.push_back({x, y, 1, 1, {ucLuma, ucLuma, ucLuma, 255}});
            }
        }
    } else if (ePattern == EPattern::Grid) {
        // Half a line as a share of the picture: 2 / 320 = 0.00625, so with full bounds the line
        // at 0.125 covers pixels 38 to 42.
        const float flHalfU = k_flGridLinePixels / 2 / size.unWidth;
        const float flHalfV = k_flGridLinePixels / 2 / size.unHeight;
        for (uint32_t unLine = 1; unLine < k_unGridCells; ++unLine) {
            const float flAt = static_cast<float>(unLine) / k_unGridCells;
            add({flAt - flHalfU, 0, flAt + flHalfU, 1}, k_white);
            add({0, flAt - flHalfV, 1, flAt + flHalfV}, k_white);
        }
    }
    return patches;
}
