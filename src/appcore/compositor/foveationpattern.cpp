/*
 * Builds a shading-density image as a round ramp or as nested rectangles. A level supplies the
 * numbers for both, the environment may override those of the ramp, and each cell is then worked
 * out from its own position, scaled to between 0 and 1. The ramp is measured over the largest
 * centred square and so stays round in a wide image, while the rectangles stretch with it.
 */
#include "appcore/compositor/foveationpattern.h"

#include "vrcore/environment.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr uint8_t k_ucFullDensity = 255;

/// Radii are in widths of the largest centred square.
struct Ramp_t {
    // Density is full up to the inner radius, then falls in a line that would reach zero at the
    // outer one, but stops at flMinimum, which is on the scale of 0 to 255.
    float flInnerRadius;
    float flOuterRadius;
    float flMinimum;
};

struct Zone_t {
    float x, y, flWidth, flHeight;
    uint8_t ucDensity;

    bool Contains(float flX, float flY) const {
        return flX >= x && flX <= x + flWidth && flY >= y && flY <= y + flHeight;
    }
};

struct Level_t {
    Ramp_t ramp;
    std::span<const Zone_t> zones; ///< The first that contains a cell counts.
    uint8_t ucOutsideDensity;
};

constexpr Zone_t k_lowZones[] = {{0.364f, 0.367f, 0.295f, 0.286f, 255}};
// The zones go from the innermost outwards, because an outer one placed first would hide those
// inside it.
constexpr Zone_t k_mediumZones[] = {{0.386f, 0.388f, 0.250f, 0.245f, 255},
                                    {0.364f, 0.367f, 0.295f, 0.286f, 168},
                                    {0.318f, 0.327f, 0.386f, 0.367f, 118}};
constexpr Zone_t k_highZones[] = {{0.386f, 0.404f, 0.246f, 0.211f, 255},
                                  {0.368f, 0.386f, 0.281f, 0.246f, 168},
                                  {0.333f, 0.351f, 0.351f, 0.316f, 118},
                                  {0.316f, 0.333f, 0.386f, 0.351f, 80}};

/// By EFoveationLevel.
constexpr Level_t k_levels[] = {{{std::numeric_limits<float>::max(), 1, 255}, {}, 255},
                                {{0.3f, 0.6f, 80}, k_lowZones, 118},
                                {{0.25f, 0.5f, 56}, k_mediumZones, 80},
                                {{0.2f, 0.4f, 32}, k_highZones, 56}};

// A known name in FOVE_LEVEL wins over the caller's level, and any other text leaves that level as
// it is.
const Level_t& ChooseLevel(EFoveationLevel eLevel) {
    const std::string sForced = GetEnvironmentVariableAsString("FOVE_LEVEL");
    if (sForced == "lo" || sForced == "low")
        eLevel = EFoveationLevel::Low;
    else if (sForced == "med" || sForced == "medium")
        eLevel = EFoveationLevel::Medium;
    else if (sForced == "hi" || sForced == "high")
        eLevel = EFoveationLevel::High;

    // As an unsigned number a negative level becomes very large, so one comparison catches both
    // ends: -1 turns into 4294967295 and selects entry 0.
    const auto unIndex = static_cast<uint32_t>(eLevel);
    return k_levels[unIndex < std::size(k_levels) ? unIndex : 0];
}

float ReadOverride(const char* pchVariable, float flDefault) {
    const std::optional<double> flValue =
        ParseLeadingDouble(GetEnvironmentVariableAsString(pchVariable));
    // NaN, infinity and numbers too large for a float fail this comparison, and the default
    // stands.
    return flValue && std::abs(*flValue) <= std::numeric_limits<float>::max() ? *flValue
                                                                              : flDefault;
}

/// From 0 to 1 over unExtent cells that begin at unStart. A single cell is the middle.
float Normalize(uint32_t unCell, uint32_t unStart, uint32_t unExtent) {
    if (unExtent < 2)
        return 0.5f;
    // Dividing by one less than the extent puts the last cell at exactly 1. With a start of 2 and
    // an extent of 5, cell 4 gives 0.5, and cell 1, which lies before the start, is clamped to 0.
    return std::clamp((static_cast<float>(unCell) - unStart) / (unExtent - 1), 0.0f, 1.0f);
}

uint8_t GetRampDensity(const Ramp_t& ramp, float flX, float flY) {
    const float flRadius = std::hypot(flX - 0.5f, flY - 0.5f);
    // With the numbers of the level None each cell ends here, as its inner radius is the largest
    // float.
    if (flRadius <= ramp.flInnerRadius)
        return k_ucFullDensity;
    // At the low level, a radius of 0.45 gives (0.45 - 0.6) / (0.3 - 0.6) = 0.5 and so a density
    // of 127. A radius of 0.55 would give about 42, and is raised to the minimum of 80.
    const float flDensity = (flRadius - ramp.flOuterRadius) /
                            (ramp.flInnerRadius - ramp.flOuterRadius) * k_ucFullDensity;
    // Equal radii divide by zero, and are a step down to the minimum.
    const float flLimited = std::max(std::isfinite(flDensity) ? flDensity : 0, ramp.flMinimum);
    // An override can put the minimum outside 0 to 255, which must not reach the conversion to a
    // byte.
    return static_cast<uint8_t>(std::clamp<float>(flLimited, 0, k_ucFullDensity));
}

uint8_t GetZoneDensity(const Level_t& level, float flX, float flY) {
    const auto it = std::ranges::find_if(
        level.zones, [&](const Zone_t& zone) { return zone.Contains(flX, flY); });
    return it != level.zones.end() ? it->ucDensity : level.ucOutsideDensity;
}

} // namespace

void BuildFoveationPattern(EFoveationLevel eLevel, uint32_t unWidth, uint32_t unHeight,
                           std::vector<uint8_t>& pattern) {
    static const bool s_bRectangular = GetEnvironmentVariableAsBool("FOVE_SQUARE", false);
    const Level_t& level = ChooseLevel(eLevel);
    const Ramp_t ramp{ReadOverride("FOVE_INNER", level.ramp.flInnerRadius),
                      ReadOverride("FOVE_OUTER", level.ramp.flOuterRadius),
                      ReadOverride("FOVE_MIN", level.ramp.flMinimum)};
    const uint32_t unSide = std::min(unWidth, unHeight);

    pattern.clear();
    // The size_t comes first so that the product is not computed in 32 bits.
    pattern.reserve(size_t{2} * unWidth * unHeight);
    for (uint32_t y = 0; y < unHeight; ++y) {
        for (uint32_t x = 0; x < unWidth; ++x) {
            // In an image of 6 by 4 cells the square begins at column 1, and columns 0 and 5 are
            // clamped to its edges.
            const uint8_t ucDensity =
                s_bRectangular
                    ? GetZoneDensity(level, Normalize(x, 0, unWidth), Normalize(y, 0, unHeight))
                    : GetRampDensity(ramp, Normalize(x, (unWidth - unSide) / 2, unSide),
                                     Normalize(y, (unHeight - unSide) / 2, unSide));
            pattern.insert(pattern.end(), 2, ucDensity);
        }
    }
}
