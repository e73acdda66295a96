/*
 * Converts the compositor's texture bounds and packed set descriptions into pixel rectangles and
 * plain numbers, with functions that keep no state.
 */
#include "drivers/haldenshared/eyeviewport.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr uint32_t k_typelessFormats[] = {1,  5,  9,  15, 19, 21, 22, 23, 27, 33, 39, 44, 46,
                                          47, 48, 53, 60, 70, 73, 76, 79, 82, 90, 92, 94, 97};

} // namespace

OvrEyeViewport_t BoundsToViewport(const vr::VRTextureBounds_t& bounds, int32_t nWidth,
                                  int32_t nHeight) {
    const float flWidth = static_cast<float>(nWidth), flHeight = static_cast<float>(nHeight);
    const bool bUpwards = bounds.vMin > bounds.vMax;
    // Upward bounds are mirrored so that the first row is again the smaller one: with a height of
    // 1000, v from 0.75 to 0.25 gives rows 250 to 750.
    const float flY0 = bUpwards ? (1 - bounds.vMin) * flHeight : bounds.vMin * flHeight;
    const float flY1 = bUpwards ? (1 - bounds.vMax) * flHeight : bounds.vMax * flHeight;
    const int32_t nX = static_cast<int32_t>(std::floor(bounds.uMin * flWidth));
    const int32_t nY = static_cast<int32_t>(std::floor(flY0));
    // The far edge is rounded up before the rounded-down origin is taken off, so edges at 10.4 and
    // 20.2 give x 10 and width 11.
    return {{nX, nY, static_cast<int32_t>(std::ceil(bounds.uMax * flWidth)) - nX,
             static_cast<int32_t>(std::ceil(flY1)) - nY},
            bUpwards};
}

bool IsTypelessDxgiFormat(uint32_t unDxgiFormat) {
    return std::ranges::find(k_typelessFormats, unDxgiFormat) != std::end(k_typelessFormats);
}

SwapTextureSetShape_t GetSwapTextureSetShape(const vr::SwapTextureSetDesc_t& desc) {
    using Desc_t = vr::SwapTextureSetDesc_t;
    // A count with nothing above the sample bits gives an array size of 0, which IsSingleImage
    // accepts as it does 1.
    return {desc.unSampleCount & Desc_t::k_unSampleMask,
            desc.unSampleCount >> Desc_t::k_unSampleBits};
}
