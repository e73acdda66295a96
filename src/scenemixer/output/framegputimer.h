#pragma once

#include "scenemixer/output/presenttypes.h"
#include "vrcommon/vrrenderer/d3d11/gputiming.h"

/// Times the GPU from one present to the next: the time until the composition begins, the
/// composition (which begins with the back buffer's clear), and the present itself. All marks go to
/// the immediate context, so that they hold whichever context a frame is recorded on.
class CFrameGpuTimer {
public:
    explicit CFrameGpuTimer(gpu::IDevice& device);

    /// flSecondsToVsync is how long the frame that was just presented has yet to wait.
    void MarkPostPresent(float flSecondsToVsync);
    /// Only the first of a frame counts.
    void MarkCompositionBegin();
    void MarkCompositionEnd();
    void MarkPresentBegin();
    /// Only the first of a present counts.
    void MarkPresentEnd();

    /// Until the GPU has reached MarkPresentEnd. False when it takes too long.
    bool WaitForPresentEnd();

    /// Reads the times of the last frame, once. False when the GPU took too long.
    bool Read();

    PresentGpuTimes_t GetTimes(bool bWithTotal, bool bWithPresent) const;

private:
    enum ECompositorEvent : uint32_t { PostPresent, Begin, End, CompositorEventCount };
    enum EPresentEvent : uint32_t { Pre, Post, PresentEventCount };

    gpu::IContext& m_context;
    CGpuTiming m_compositor;
    CGpuTiming m_present;
    bool m_bGpuTimingPending = false;
    /// Milliseconds from each event to the next.
    std::array<float, CompositorEventCount - 1> m_gpuDeltas{};
    float m_flPresentGpuMs = 0.0f;
    /// From PostPresent to the vsync: in the frame under way, and in the one that ended last.
    float m_flLeadMs = 0.0f;
    float m_flEndedLeadMs = 0.0f;
};
