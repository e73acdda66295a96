/*
 * Turns the saved text of the mirror's place and size into usable window bounds, and bounds back
 * into that text. ChooseMirrorBounds first settles the size, by defaults and limits, and then
 * moves the window onto the desktop.
 */
#include "scenemixer/mirror/mirrorgeometry.h"

#include "vrcore/strings.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

constexpr os::WindowBounds_t k_defaultBounds{0, 0, 720, 400};
constexpr int32_t k_nSmallestWidth = 320;
constexpr int32_t k_nSmallestHeight = 240;
constexpr int32_t k_nLargestSide = 16384;

} // namespace

os::WindowBounds_t ChooseMirrorBounds(const std::string& sGeometry,
                                      std::span<const os::DesktopDisplay_t> displays) {
    os::WindowBounds_t bounds;
    if (std::sscanf(sGeometry.c_str(), "%d %d %d %d", &bounds.nX, &bounds.nY, &bounds.nWidth,
                    &bounds.nHeight) != 4 ||
        bounds.nWidth == 0 || bounds.nHeight == 0)
        LogInfo("Found bad mirror window settings: %s\n", sGeometry.c_str());
    if (bounds.nWidth <= 0 || bounds.nHeight <= 0)
        bounds = k_defaultBounds;
    // The size comes before the position, which is worked out from it below. A saved width of 100
    // becomes 320.
    bounds.nWidth = std::clamp(bounds.nWidth, k_nSmallestWidth, k_nLargestSide);
    bounds.nHeight = std::clamp(bounds.nHeight, k_nSmallestHeight, k_nLargestSide);
    if (displays.empty())
        return bounds;

    // Starting from the extremes, the first display replaces all four edges; the result is the
    // rectangle around all displays.
    int32_t nLeft = INT_MAX, nTop = INT_MAX, nRight = INT_MIN, nBottom = INT_MIN;
    for (const os::DesktopDisplay_t& display : displays) {
        nLeft = std::min(nLeft, display.nX);
        nTop = std::min(nTop, display.nY);
        nRight = std::max(nRight, display.nX + display.nWidth);
        nBottom = std::max(nBottom, display.nY + display.nHeight);
    }
    // With displays spanning -1920 to 1920, a window 720 wide and saved at 1500 moves to 1200,
    // which puts its right edge at 1920.
    bounds.nX = std::min(std::max(bounds.nX, nLeft), nRight - bounds.nWidth);
    bounds.nY = std::min(std::max(bounds.nY, nTop), nBottom - bounds.nHeight);
    return bounds;
}

// The order of the four numbers must stay the one ChooseMirrorBounds reads.
std::string FormatMirrorGeometry(const os::WindowBounds_t& bounds) {
    return FormatString("%d %d %d %d", bounds.nX, bounds.nY, bounds.nWidth, bounds.nHeight);
}
