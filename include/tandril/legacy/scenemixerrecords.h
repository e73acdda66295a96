#pragma once

#include "tandril/frametiming.h"

// Records of the earlier compositor interfaces. A number is the last version to use one.
namespace vr {

/// The value that `SetGraphicsApi` acts on.
inline constexpr int32_t k_nGraphicsApi_OpenGL = 5;

/// How the interface's one overlay is shown.
struct OverlaySettings004_t {
    bool bUnusedFlags[2] = {true, true};
    float flWidth = 3;        ///< In metres.
    float flDistance = 1.25f; ///< In metres in front of the transform.
    float flUnused = 1;
    float flOffsetU = 0, flOffsetV = 0;
    float flScaleU = 1, flScaleV = 1;
    float flUnusedTail[3] = {20, 0.01f, 20};
    HmdMatrix44_t transform = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
};
static_assert(sizeof(OverlaySettings004_t) == 108);

struct OverlaySettings005_t {
    uint32_t unSize = sizeof(OverlaySettings005_t);
    OverlaySettings004_t settings;
};

/// The times from `flTotalRenderGpuMs` to `flCompositorRenderStartMs` of a `FrameTiming_t`.
struct FrameTimes_t {
    float flTotalRenderGpuMs;
    float flCompositorRenderGpuMs;
    float flCompositorRenderCpuMs;
    float flCompositorIdleCpuMs;
    float flClientFrameIntervalMs;
    float flPresentCallCpuMs;
    float flWaitForPresentCpuMs;
    float flSubmitFrameMs;
    float flWaitGetPosesCalledMs;
    float flNewPosesReadyMs;
    float flNewFrameReadyMs;
    float flCompositorUpdateStartMs;
    float flCompositorUpdateEndMs;
    float flCompositorRenderStartMs;
};
static_assert(offsetof(FrameTiming_t, flTotalRenderGpuMs) + sizeof(FrameTimes_t) ==
              offsetof(FrameTiming_t, headPose));

// Up to version 26 the two counts in `unReprojectionFlags` have two bits each: 4-5 and 6-7.

struct FrameTiming_016_t {
    uint32_t unSize;
    uint32_t unFrameIndex;
    uint32_t unNumFramePresents;
    uint32_t unNumDroppedFrames;
    uint32_t unReprojectionFlags;
    double flSystemTimeInSeconds;
    float flPreSubmitGpuMs;
    float flPostSubmitGpuMs;
    FrameTimes_t times;
    TrackedDevicePose_t headPose;
};
static_assert(sizeof(FrameTiming_016_t) == 176);

struct FrameTiming_015_t {
    uint32_t unSize;
    uint32_t unFrameIndex;
    uint32_t unNumFramePresents;
    uint32_t unNumDroppedFrames;
    double flSystemTimeInSeconds;
    float flSceneRenderGpuMs;
    FrameTimes_t times;
    TrackedDevicePose_t headPose;
    int32_t nUnused = -1;
    uint32_t unReprojectionFlags;
};
static_assert(sizeof(FrameTiming_015_t) == 176);
static_assert(offsetof(FrameTiming_015_t, headPose) == 84);

/// Its frame starts when the new poses are ready.
struct FrameTiming_010_t {
    uint32_t unSize;
    double flFrameStartSeconds;
    float flVsyncMs; ///< From the frame's start.
    uint32_t unNumDroppedFrames;
    uint32_t unFrameIndex;
    TrackedDevicePose_t headPose;
    float flUnused[2] = {};
    float flSceneRenderCpuMs;
    float flSceneRenderGpuMs;
    float flCompositorRenderCpuMs;
    float flCompositorRenderGpuMs;
    float flPresentCallCpuMs;
    float flPosesLeadMs;
    float flCompositorUpdateEndMs;
    float flCompositorRenderStartMs;
    float flCompositorUpdateCpuMs;
    uint32_t unNumFramePresents;
    float flCompositorWaitMs;
    float flClientFrameIntervalMs;
    int32_t nUnused = -1;
};
static_assert(sizeof(FrameTiming_010_t) == 168);
static_assert(offsetof(FrameTiming_010_t, unNumFramePresents) == 152);

struct FrameTiming_004_t {
    double flFrameStartSeconds;
    float flVsyncMs;
    float flUnused[4];
    uint32_t unNumDroppedFrames;
    uint32_t unFrameIndex;
    uint8_t unused[84];
};
static_assert(sizeof(FrameTiming_004_t) == 120);

} // namespace vr
