#pragma once

#include "tandril/tracking.h"

#include <cstddef>
#include <cstdint>

namespace vr {

/// Bits and fields of a frame's `unReprojectionFlags`.
enum EReprojectionFlags : uint32_t {
    ReprojectionFlag_CpuLate = 0x1,
    ReprojectionFlag_GpuLate = 0x2,
    ReprojectionFlag_Async = 0x4,
    ReprojectionFlag_Motion = 0x8,
    ReprojectionFlag_PredictedFramesMask = 0x0F0, ///< Frames predicted beyond the next.
    ReprojectionFlag_ThrottledFramesMask = 0xF00,
};

inline constexpr uint32_t k_unPredictedFramesShift = 4;
inline constexpr uint32_t k_unThrottledFramesShift = 8;

/// How one frame went.
struct FrameTiming_t {
    uint32_t unSize; ///< Set by the caller to the size of this record.
    uint32_t unFrameIndex;
    uint32_t unNumFramePresents;
    uint32_t unNumMisPresented;
    uint32_t unNumDroppedFrames;
    uint32_t unReprojectionFlags;
    double flSystemTimeInSeconds;

    // Durations.
    float flPreSubmitGpuMs;
    float flPostSubmitGpuMs;
    float flTotalRenderGpuMs;
    float flCompositorRenderGpuMs;
    float flCompositorRenderCpuMs;
    float flCompositorIdleCpuMs;
    float flClientFrameIntervalMs;
    float flPresentCallCpuMs;
    float flWaitForPresentCpuMs;
    float flSubmitFrameMs;

    // Moments, relative to the frame's system time.
    float flWaitGetPosesCalledMs;
    float flNewPosesReadyMs;
    float flNewFrameReadyMs;
    float flCompositorUpdateStartMs;
    float flCompositorUpdateEndMs;
    float flCompositorRenderStartMs;

    TrackedDevicePose_t headPose;
    uint32_t unVsyncsUntilReady;
    uint32_t unVsyncsUntilFirstView;
    float flTransferLatencyMs;
};
static_assert(sizeof(FrameTiming_t) == 192);
static_assert(offsetof(FrameTiming_t, flSystemTimeInSeconds) == 24);
static_assert(offsetof(FrameTiming_t, headPose) == 96);
static_assert(offsetof(FrameTiming_t, unVsyncsUntilReady) == 176);
static_assert(offsetof(FrameTiming_t, unVsyncsUntilFirstView) == 180);
static_assert(offsetof(FrameTiming_t, flTransferLatencyMs) == 184);

struct FrameCounts_t {
    uint32_t unPresents;
    uint32_t unDropped;
    uint32_t unReprojected;
};

/// The frames of one scene application since it took the scene focus.
struct CumulativeStats_t {
    uint32_t unPid;
    FrameCounts_t total;
    FrameCounts_t onStartup;
    uint32_t unNumLoading; ///< Periods of loading.
    FrameCounts_t whileLoading;
    uint32_t unNumTimedOut; ///< Periods without frames.
    FrameCounts_t whileTimedOut;

    uint32_t unNumFrameSubmits; ///< The frames that the sums cover.
    double flSumCompositorCpuMs;
    double flSumCompositorGpuMs;
    double flSumTargetFrameSeconds;
    double flSumApplicationCpuMs;
    double flSumApplicationGpuMs;
    uint32_t unNumFramesWithDepth;
};
static_assert(sizeof(CumulativeStats_t) == 112);
static_assert(offsetof(CumulativeStats_t, flSumCompositorCpuMs) == 64);

struct GpuSpeedResults_t {
    float flGpuMegapixelsPerSecond;
    float flHeadsetMegapixelsPerSecond; ///< What the headset needs at its recommended size.
};

} // namespace vr
