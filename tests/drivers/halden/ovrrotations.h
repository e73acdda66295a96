#pragma once

// Rotations in the outside maker's runtime's own order, for scripting its poses.

#include "outside/libovr.h"

#include <cmath>

inline OvrQuatf_t OvrAboutAxis(float x, float y, float z, double dRadians) {
    const auto flSin = static_cast<float>(std::sin(dRadians / 2));
    return {x * flSin, y * flSin, z * flSin, static_cast<float>(std::cos(dRadians / 2))};
}

/// The rotation b, then a.
inline OvrQuatf_t OvrTimes(const OvrQuatf_t& a, const OvrQuatf_t& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
