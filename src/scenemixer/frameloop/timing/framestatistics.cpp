/*
 * Publishes each timing record to the shared ring and adds it to the running statistics, where the
 * counts need a scene process in focus. A separate step corrects a record that spans several
 * vsyncs, by subtracting the compositor's GPU time from the application's. It changes the record
 * in place, so it has to run before that record is published for the sums to reflect it.
 */
#include "scenemixer/frameloop/timing/framestatistics.h"

namespace {

void Count(vr::FrameCounts_t& counts, const vr::FrameTiming_t& timing) {
    counts.unPresents += timing.unNumFramePresents;
    counts.unDropped += timing.unNumDroppedFrames;
    counts.unReprojected += timing.unNumMisPresented;
}

void CountSceneFrame(CompositorSharedState_t& state, const vr::FrameTiming_t& timing,
                     const FrameCircumstances_t& circumstances) {
    vr::CumulativeStats_t& stats = state.stats;
    Count(stats.total, timing);
    stats.unNumFramesWithDepth += circumstances.bHasDepth;
    stats.unNumTimedOut += circumstances.bFirstTimeOut;

    // The first match wins, so a frame that times out during startup counts there and not in
    // whileTimedOut.
    if (state.unStateFlags & CompositorState_SceneStarting)
        Count(stats.onStartup, timing);
    else if (state.unStateFlags & CompositorState_SceneLoading)
        Count(stats.whileLoading, timing);
    else if (circumstances.bTimedOut)
        Count(stats.whileTimedOut, timing);
}

} // namespace

void PublishFrameTiming(CompositorSharedState_t& state, const vr::FrameTiming_t& timing,
                        const FrameCircumstances_t& circumstances) {
    auto& ring = state.frameTimings.local;
    ring.unNewestIndex = (ring.unNewestIndex + 1) % ring.k_unCapacity;
    ring.At(ring.unNewestIndex) = timing;

    if (state.unSceneFocusProcessId != 0)
        CountSceneFrame(state, timing, circumstances);

    vr::CumulativeStats_t& stats = state.stats;
    ++stats.unNumFrameSubmits;
    stats.flSumApplicationCpuMs += timing.flClientFrameIntervalMs;
    stats.flSumApplicationGpuMs += timing.flTotalRenderGpuMs;
    stats.flSumTargetFrameSeconds += circumstances.flFrameInterval;
    stats.flSumCompositorCpuMs += timing.flCompositorRenderCpuMs;
    stats.flSumCompositorGpuMs += timing.flCompositorRenderGpuMs;
}

void DiscountCompositorGpuTime(FrameRecord_t& record, const CompositorGpuWindow_t& compositorGpuMs,
                               uint32_t unNewestVsyncId) {
    vr::FrameTiming_t& timing = record.timing;
    if (timing.unVsyncsUntilReady <= 1)
        return;

    // Submitted at vsync 100 with 3 vsyncs until ready, a frame last shares the GPU at 101. If its
    // GPU work began at 100, the count is min(2, 1) = 1. The early return keeps the subtraction of
    // 2 from going below the submit vsync.
    const uint32_t unLastSharedVsyncId = record.unSubmitVsyncId + timing.unVsyncsUntilReady - 2;
    const uint32_t unSharedVsyncs =
        std::min(timing.unVsyncsUntilReady - 1, unLastSharedVsyncId - record.unGpuTimingReference);
    const float flSharedMs =
        compositorGpuMs.GetSum(unNewestVsyncId - unLastSharedVsyncId, unSharedVsyncs);

    // The whole discount goes to one part: with 3 ms shared, 2 ms after submission and 5 ms before
    // it, the latter drops to 2 ms.
    float& flApplicationMs =
        flSharedMs > timing.flPostSubmitGpuMs ? timing.flPreSubmitGpuMs : timing.flPostSubmitGpuMs;
    // Capped so that the part cannot turn negative; the total falls by the same amount.
    const float flDiscountMs = std::min(flSharedMs, flApplicationMs);
    flApplicationMs -= flDiscountMs;
    timing.flTotalRenderGpuMs -= flDiscountMs;
}
