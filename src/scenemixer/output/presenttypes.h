#pragma once

#include <cstdint>

enum RenderWaitMode : uint32_t {
    RenderWait_None = 0, ///< No pacing; the compositor is paused.
    RenderWait_Wait = 1, ///< The flip waits for the rendering.
    RenderWait_NoWait = 2,
};

struct PresentParams_t {
    bool bWaitForGpuWork = false; ///< Return only when the GPU has finished the frame.
    RenderWaitMode eRenderWait = RenderWait_None;
    uint32_t unPresentFlags = 0; ///< For a driver that presents the frames itself.
};

/// Times are seconds since the timer's start.
struct PresentResult_t {
    double flStartTime = 0.0;
    double flPresentCallTime = 0.0; ///< Just before the output got the frame.
    float flSecondsToVsync = 0.0f;  ///< From flStartTime; 0 when unknown.
    float flPresentCallMs = 0.0f;   ///< In the output, and in signalling the present fence.
    uint64_t unVsyncCounter = 0;
    bool bFullscreen = false; ///< The headset is showing the compositor's frames.
    bool bPresentFenceSignaled = false;
};

struct PresentGpuTimes_t {
    /// From the vsync to the end of the composition, with the application's work; 0 when not known.
    float flTotalGpuMs = 0.0f;
    float flCompositorGpuMs = 0.0f; ///< The graphics time and the present.
    float flComputeGpuMs = 0.0f;
    float flGraphicsGpuMs = 0.0f;
};
