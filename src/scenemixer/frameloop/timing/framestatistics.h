#pragma once

#include "scenemixer/frameloop/timing/framerecordring.h"
#include "vrcommon/math/samplewindow.h"
#include "vrcommon/sharedstate/compositorstate.h"

/// What the statistics need of a frame beyond its timing record.
struct FrameCircumstances_t {
    float flFrameInterval = 0;
    bool bHasDepth = false;
    bool bTimedOut = false;     ///< The application is behind with its frames,
    bool bFirstTimeOut = false; ///< and only just.
};

/// Makes the record the newest of the shared ring, and adds it to the scene application's sums.
void PublishFrameTiming(CompositorSharedState_t& state, const vr::FrameTiming_t& timing,
                        const FrameCircumstances_t& circumstances);

inline vr::FrameTiming_t GetNewestFrameTiming(const CompositorSharedState_t& state) {
    return state.frameTimings.local.Read(state.frameTimings.local.unNewestIndex);
}

/// The GPU milliseconds of the compositor's newest presents.
using CompositorGpuWindow_t = CSampleWindow<float, 8>;

/// A frame that spans several vsyncs shares the GPU with the compositor's frames in between.
/// This takes their time out of the frame's own. The vsync is that of the window's newest sample.
void DiscountCompositorGpuTime(FrameRecord_t& record, const CompositorGpuWindow_t& compositorGpuMs,
                               uint32_t unNewestVsyncId);
