#pragma once

// How the compositor's texture sets and eye bounds read for the maker's compositor, in either API.

#include "outside/libovrtypes.h"

#include "tandril/driverdirect.h"

/// The pixels of an image that texture bounds cover, widened outwards to whole pixels, in rows
/// from the top, or from the bottom when the bounds run upwards (v min above v max).
struct OvrEyeViewport_t {
    OvrRecti_t rect;
    bool bOriginAtBottomLeft;
};
OvrEyeViewport_t BoundsToViewport(const vr::VRTextureBounds_t& bounds, int32_t nWidth,
                                  int32_t nHeight);

/// The DXGI formats without a type, whose views choose one.
bool IsTypelessDxgiFormat(uint32_t unDxgiFormat);

/// A set's samples, and its array size, which is packed in above them; 0 is a plain texture.
struct SwapTextureSetShape_t {
    uint32_t unSamples;
    uint32_t unArraySize;

    /// A plain texture, or an array of one: what the maker's images are.
    bool IsSingleImage() const { return unArraySize <= 1; }
};
SwapTextureSetShape_t GetSwapTextureSetShape(const vr::SwapTextureSetDesc_t& desc);
