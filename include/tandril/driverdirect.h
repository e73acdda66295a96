#pragma once

#include "tandril/textures.h"

#include <cstddef>
#include <cstdint>

namespace vr {

// The records of a driver that composes and presents the layers itself.

struct SwapTextureSetDesc_t {
    uint32_t unWidth;
    uint32_t unHeight;
    uint32_t unFormat;      ///< A DXGI format number.
    uint32_t unSampleCount; ///< An array's size may be packed in above it.

    static constexpr uint32_t k_unSampleBits = 3, k_unSampleMask = (1 << k_unSampleBits) - 1;
    static constexpr uint32_t PackSamples(uint32_t unSamples, uint32_t unArraySize) {
        return unSamples | unArraySize << k_unSampleBits;
    }
};

struct SwapTextureSet_t {
    SharedTextureHandle_t rulTextures[SharedTextureSet_t::k_unTextureCount];
    uint32_t unFlags; ///< The driver's own.
};
static_assert(sizeof(SwapTextureSet_t) == 32);

/// One eye of one layer.
struct DriverDirectEye_t {
    SharedTextureHandle_t ulColorTexture;
    SharedTextureHandle_t ulDepthTexture; ///< May be 0.
    VRTextureBounds_t bounds;
    HmdMatrix44_t matProjection;
    HmdMatrix34_t xfHeadPose;   ///< What it was rendered with.
    float flPoseSecondsFromNow; ///< The time that this pose was predicted for.
};
static_assert(sizeof(DriverDirectEye_t) == 152);
static_assert(offsetof(DriverDirectEye_t, flPoseSecondsFromNow) == 144);

/// The driver's share of a `FrameTiming_t`.
struct DriverDirectFrameTiming_t {
    uint32_t unSize; ///< Set by the caller to the size of this record.
    uint32_t unNumFramePresents;
    uint32_t unNumMisPresented;
    uint32_t unNumDroppedFrames;
    uint32_t unReprojectionFlags;
};
static_assert(sizeof(DriverDirectFrameTiming_t) == 20);

} // namespace vr
