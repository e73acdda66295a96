// Writes the default background: a calm night sky as a panorama, its top row straight up, with a
// faint aurora above the horizon and a dark floor below it; and the default reflections: a dim
// room with a few soft panels of light above.

#include "vrcommon/images/png.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <vector>

namespace {

constexpr int k_nWidth = 2048;
constexpr int k_nHeight = 1024;
constexpr float k_flPi = 3.14159265f;

using Color_t = std::array<float, 3>; ///< sRGB, 0 to 1.

Color_t Mix(const Color_t& a, const Color_t& b, float t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

float SmoothStep(float flEdge0, float flEdge1, float x) {
    const float t = std::clamp((x - flEdge0) / (flEdge1 - flEdge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

/// The same small dots wherever it runs.
bool IsStar(int x, int y) {
    uint32_t unHash = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    unHash ^= unHash >> 13;
    unHash *= 0x5bd1e995u;
    unHash ^= unHash >> 15;
    return unHash % 1400 == 0;
}

/// Elevation and azimuth in radians.
Color_t SkyAt(float flElevation, float flAzimuth, bool bStar) {
    constexpr Color_t k_zenith{0.02f, 0.03f, 0.08f};
    constexpr Color_t k_horizon{0.13f, 0.16f, 0.24f};
    constexpr Color_t k_floor{0.05f, 0.05f, 0.06f};
    constexpr Color_t k_aurora{0.10f, 0.42f, 0.34f};

    if (flElevation < 0)
        return Mix(k_horizon, k_floor, SmoothStep(0, 0.25f, -flElevation));
    Color_t color = Mix(k_horizon, k_zenith, SmoothStep(0, 0.9f, flElevation));

    // Two slow ribbons that wander in height around the sky.
    const float flRibbon =
        0.45f + 0.12f * std::sin(flAzimuth * 2 + 0.7f) + 0.05f * std::sin(flAzimuth * 5 + 1.3f);
    const float flBand = std::exp(-std::pow((flElevation - flRibbon) / 0.07f, 2.0f));
    const float flCurtain = 0.55f + 0.45f * std::sin(flAzimuth * 11 + std::sin(flAzimuth * 3));
    const float flStrength = 0.35f * flBand * flCurtain * (0.6f + 0.4f * std::sin(flAzimuth + 2));
    color = Mix(color, k_aurora, std::clamp(flStrength, 0.0f, 1.0f));

    if (bStar && flElevation > 0.15f)
        color = Mix(color, {0.8f, 0.82f, 0.9f}, 0.5f * SmoothStep(0.15f, 0.5f, flElevation));
    return color;
}

/// The dim room that shiny surfaces reflect: soft panels of light overhead, a grey horizon and a
/// dark floor.
Color_t LightsAt(float flElevation, float flAzimuth) {
    constexpr Color_t k_ceiling{0.10f, 0.10f, 0.12f};
    constexpr Color_t k_wall{0.18f, 0.18f, 0.20f};
    constexpr Color_t k_floor{0.04f, 0.04f, 0.05f};
    constexpr Color_t k_light{0.95f, 0.95f, 0.92f};
    if (flElevation < 0)
        return Mix(k_wall, k_floor, SmoothStep(0, 0.3f, -flElevation));
    Color_t color = Mix(k_wall, k_ceiling, SmoothStep(0, 0.8f, flElevation));
    // Four panels around the room, and one straight above.
    constexpr int k_nPanels = 4;
    const float flSector = 2 * k_flPi / k_nPanels;
    const float flAcross = std::fmod(flAzimuth + flSector / 2, flSector) - flSector / 2;
    const float flPanel = SmoothStep(0.35f, 0.25f, std::fabs(flAcross)) *
                          SmoothStep(0.12f, 0.05f, std::fabs(flElevation - 0.75f));
    const float flZenith = SmoothStep(1.35f, 1.45f, flElevation);
    return Mix(color, k_light, std::max(flPanel, flZenith));
}

template <typename ColorAt>
bool WritePanorama(const std::filesystem::path& path, int nWidth, int nHeight, ColorAt&& colorAt) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::vector<uint8_t> pixels(size_t{static_cast<uint32_t>(nWidth)} * nHeight * 3);
    for (int y = 0; y < nHeight; ++y) {
        const float flElevation = k_flPi / 2 - (y + 0.5f) / nHeight * k_flPi;
        for (int x = 0; x < nWidth; ++x) {
            const float flAzimuth = (x + 0.5f) / nWidth * 2 * k_flPi;
            const Color_t color = colorAt(x, y, flElevation, flAzimuth);
            uint8_t* pPixel = &pixels[(size_t{static_cast<uint32_t>(y)} * nWidth + x) * 3];
            for (int c = 0; c < 3; ++c)
                pPixel[c] =
                    static_cast<uint8_t>(std::lround(std::clamp(color[c], 0.0f, 1.0f) * 255));
        }
    }
    return WritePngFile(path.string(), nWidth, nHeight, 3, pixels.data());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::filesystem::path resources = argv[1];
    const bool bSky =
        WritePanorama(resources / "backgrounds" / "aurorasky.png", k_nWidth, k_nHeight,
                      [](int x, int y, float flElevation, float flAzimuth) {
                          return SkyAt(flElevation, flAzimuth, IsStar(x, y));
                      });
    const bool bLights = WritePanorama(resources / "reflections" / "dashboard_lights.png", 512, 256,
                                       [](int, int, float flElevation, float flAzimuth) {
                                           return LightsAt(flElevation, flAzimuth);
                                       });
    return bSky && bLights ? 0 : 1;
}
