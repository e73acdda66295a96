#include "vrcommon/math/texturebounds.h"

#include <algorithm>
#include <cmath>

namespace {

/// The share of a texture's size within which an edge counts as lying on a pixel's.
constexpr float k_flSnapTolerance = 1.0f / (1 << 21);

/// The first pixel and the one past the last.
std::pair<uint32_t, uint32_t> GetSpan(float flFrom, float flTo, uint32_t unSize) {
    const auto toPixels = [&](float flBound) {
        const float flEdge = flBound > 0.0f ? std::min(flBound, 1.0f) * unSize : 0.0f;
        const float flNearest = std::floor(flEdge + 0.5f);
        return std::abs(flNearest - flEdge) < k_flSnapTolerance * unSize ? flNearest : flEdge;
    };
    const auto [flLow, flHigh] = std::minmax({toPixels(flFrom), toPixels(flTo)});
    return {uint32_t(std::floor(flLow)), uint32_t(std::ceil(flHigh))};
}

} // namespace

TextureRect_t TextureBoundsToRect(const vr::VRTextureBounds_t& bounds, uint32_t unWidth,
                                  uint32_t unHeight) {
    const auto [unLeft, unRight] = GetSpan(bounds.uMin, bounds.uMax, unWidth);
    const auto [unTop, unBottom] = GetSpan(bounds.vMin, bounds.vMax, unHeight);
    return {unLeft, unTop, unRight, unBottom};
}
