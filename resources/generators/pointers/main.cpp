// Writes the laser pointer's cursors: a soft white ring with a dark rim that stays visible on light
// and dark overlays alike, and a text cursor in the same style.

#include "vrcommon/images/png.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

constexpr int k_nSide = 64;

struct Rgba_t {
    float r, g, b, a; ///< Straight alpha, 0 to 1.
};

/// Over a distance d from a shape's edge, negative inside: a one-pixel soft edge.
float Coverage(float d) {
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}

/// A white shape with a dark outline, from the signed distance to the shape in pixels.
Rgba_t Outlined(float d) {
    constexpr float k_flOutline = 2.5f;
    const float flWhite = Coverage(d);
    const float flAll = Coverage(d - k_flOutline);
    const float flShade = flAll > 0 ? flWhite / flAll : 0;
    const float flGrey = 0.1f + 0.9f * flShade;
    return {flGrey, flGrey, flGrey, flAll * (0.55f + 0.45f * flShade)};
}

float Ring(float x, float y) {
    constexpr float k_flRadius = 18, k_flHalfThickness = 5;
    return std::abs(std::hypot(x, y) - k_flRadius) - k_flHalfThickness;
}

float Box(float x, float y, float flHalfWidth, float flHalfHeight) {
    return std::max(std::abs(x) - flHalfWidth, std::abs(y) - flHalfHeight);
}

/// An upright bar with a serif at either end.
float Ibeam(float x, float y) {
    const float flStem = Box(x, y, 2.5f, 24);
    const float flTop = Box(x, y + 23, 10, 2.5f);
    const float flBottom = Box(x, y - 23, 10, 2.5f);
    return std::min({flStem, flTop, flBottom});
}

bool WriteCursor(const std::filesystem::path& path,
                 const std::function<float(float, float)>& distance) {
    std::vector<uint8_t> pixels(size_t{k_nSide} * k_nSide * 4);
    for (int y = 0; y < k_nSide; ++y) {
        for (int x = 0; x < k_nSide; ++x) {
            const float fx = x + 0.5f - k_nSide / 2.0f, fy = y + 0.5f - k_nSide / 2.0f;
            const Rgba_t color = Outlined(distance(fx, fy));
            uint8_t* pPixel = &pixels[(size_t{static_cast<uint32_t>(y)} * k_nSide + x) * 4];
            for (const float flChannel : {color.r, color.g, color.b, color.a})
                *pPixel++ = static_cast<uint8_t>(std::lround(flChannel * 255));
        }
    }
    return WritePngFile(path.string(), k_nSide, k_nSide, 4, pixels.data());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const bool bWritten = WriteCursor(folder / "overlay_pointer_circle.png", Ring) &&
                          WriteCursor(folder / "overlay_pointer_ibeam.png", Ibeam);
    return bWritten ? 0 : 1;
}
