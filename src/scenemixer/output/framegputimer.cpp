/*
 * Measures GPU time with two sets of timestamps, one for the composition and one for the present.
 * MarkPostPresent opens the composition's set right after a present, so its first interval covers
 * whatever ran until the composition began. MarkCompositionEnd makes the times pending, and Read
 * collects them once for GetTimes.
 */
#include "scenemixer/output/framegputimer.h"

#include "vrcore/log.h"

#include <algorithm>

CFrameGpuTimer::CFrameGpuTimer(gpu::IDevice& device) : m_context(device.GetImmediateContext()) {
    LogInfo("Initializing timing resources\n");
    m_compositor.Init(&device, CompositorEventCount, "Compositor");
    m_present.Init(&device, PresentEventCount, "CompositorPresent");
}

void CFrameGpuTimer::MarkPostPresent(float flSecondsToVsync) {
    m_flLeadMs = flSecondsToVsync * 1000.0f;
    m_compositor.BeginFrame(&m_context);
    m_compositor.MarkEvent(PostPresent, "Post-present");
}

void CFrameGpuTimer::MarkCompositionBegin() {
    m_compositor.MarkEvent(Begin, "Begin");
}

void CFrameGpuTimer::MarkCompositionEnd() {
    m_compositor.MarkEvent(End, "End");
    m_compositor.EndFrame();
    // The next MarkPostPresent may overwrite m_flLeadMs before Read runs, so the ended frame's
    // lead is kept apart.
    m_flEndedLeadMs = m_flLeadMs;
    m_bGpuTimingPending = true;
}

void CFrameGpuTimer::MarkPresentBegin() {
    m_present.BeginFrame(&m_context);
    m_present.MarkEvent(Pre, "Pre");
}

void CFrameGpuTimer::MarkPresentEnd() {
    m_present.MarkEvent(Post, "Post");
    m_present.EndFrame();
}

bool CFrameGpuTimer::WaitForPresentEnd() {
    return m_present.WaitEvent(&m_context, Post, true);
}

bool CFrameGpuTimer::Read() {
    if (!std::exchange(m_bGpuTimingPending, false))
        return true;
    const bool bCompositorRead = m_compositor.GetDeltas(&m_context, m_gpuDeltas, true);
    // Called ahead of the && so that a failed composition read does not skip this one.
    return m_present.GetDeltas(&m_context, {&m_flPresentGpuMs, 1}, true) && bCompositorRead;
}

// With a lead of 3 ms, 5 ms until Begin and 4 ms of composition, the others get 2 ms and the total
// is 6 ms.
PresentGpuTimes_t CFrameGpuTimer::GetTimes(bool bWithTotal, bool bWithPresent) const {
    const float flGraphicsMs = m_gpuDeltas[Begin];
    // Nothing holds the GPU back until the flip, so the time before that vsync is not the frame's.
    const float flOthersMs = std::max(m_gpuDeltas[PostPresent] - m_flEndedLeadMs, 0.0f);
    return {.flTotalGpuMs = bWithTotal ? flGraphicsMs + flOthersMs : 0.0f,
            .flCompositorGpuMs = flGraphicsMs + (bWithPresent ? m_flPresentGpuMs : 0.0f),
            .flGraphicsGpuMs = flGraphicsMs};
}
