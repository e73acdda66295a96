/*
 * Checks the texture bounds that an application submits, and brings depth projections to one
 * convention.
 */
#include "appcore/compositor/eyesubmission.h"

#include "vrcore/log.h"

#include <atomic>
#include <cmath>

using namespace vr;

bool CheckTextureBounds(const VRTextureBounds_t& bounds) {
    constexpr float k_flLimit = 100;
    constexpr int k_nMaxWarnings = 20;

    const auto isRange = [](float flMin, float flMax) {
        // A flipped range such as 1 to 0 passes. NaN does not, since its comparison with the limit
        // fails.
        return flMin != flMax && std::abs(flMin) <= k_flLimit && std::abs(flMax) <= k_flLimit;
    };
    if (isRange(bounds.uMin, bounds.uMax) && isRange(bounds.vMin, bounds.vMax))
        return true;

    static std::atomic<int> s_nWarnings = 0;
    if (s_nWarnings < k_nMaxWarnings) {
        ++s_nWarnings;
        LogWithLevel(LogLevel_Warning,
                     "Invalid texture bounds( %f, %f, %f, %f ) from application\n", bounds.uMin,
                     bounds.uMax, bounds.vMin, bounds.vMax);
    }
    return false;
}

HmdMatrix44_t NormalizeDepthProjection(HmdMatrix44_t matProjection, ETextureType eType) {
    auto& m = matProjection.m;
    if (eType == TextureType_OpenGL) {
        // OpenGL depth runs from -1 to 1. Averaging the z row with the w row gives (z + w) / 2, so
        // that -1 becomes 0 and 1 stays 1.
        m[2][2] = (m[2][2] + m[3][2]) / 2;
        m[2][3] /= 2;
    }
    // Here w grows along +z, so the z column is negated.
    if (m[3][2] > 0) {
        for (auto& row : m)
            row[2] = -row[2];
    }
    return matProjection;
}
