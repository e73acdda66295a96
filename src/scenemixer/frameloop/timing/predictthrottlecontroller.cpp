#include "scenemixer/frameloop/timing/predictthrottlecontroller.h"

#include "vrcore/log.h"
#include "vrcore/tracing.h"

#include <cmath>
#include <utility>

namespace {

constexpr uint32_t k_unMaxAdaptivePredict = 2;
/// Eleven vsyncs in twelve sat out: at 90 Hz, still 7.5 frames a second.
constexpr uint32_t k_unMaxAdaptiveThrottle = 11;
constexpr int32_t k_nMaxThrottleOverride = 7;
constexpr int32_t k_nMaxPredictBeyondThrottle = 3;
constexpr uint32_t k_unFramesSearchedForLateOnes = 10;

// The compositor's vsyncs a present, as a mean of its recent presents, that move its pace a step:
// a little over halfway up, and well down, so that a present missed now and then moves nothing.
constexpr float k_flPresentVsyncsUp = 0.55f;
constexpr float k_flPresentVsyncsDown = 0.75f;
/// The vsyncs that an application's frames are shown later than it is paced, as a mean, that move
/// its pace up: one frame in four, each counted a vsync late at most.
constexpr float k_flShownVsyncsUp = 0.25f;
/// The frames of a window, one in ten, that may still need the pace as it is when it comes down.
constexpr uint32_t k_unLongFramesDownDivisor = 10;
/// The most windows of frames that a lower pace waits for, after it did not hold before.
constexpr uint32_t k_unMostLoweringHold = 16;
/// Windows of frames after which a lower pace has held: a rise after them has another cause.
constexpr uint32_t k_unWindowsThatHoldALowering = 3;
/// The room that an application's frames keep within the vsyncs that they are paced to.
constexpr float k_flFrameMargin = 1.1f;

/// The application works on the processor too, from the end of one wait for poses to the next.
float GetFrameMs(const vr::FrameTiming_t& timing) {
    return std::max(timing.flTotalRenderGpuMs, timing.flClientFrameIntervalMs);
}

/// The application's own time on the processor and then on the GPU. The compositor's GPU work
/// for the frame runs while the application's processor works on the next one, for which it is
/// woken before that work.
float GetOwnFrameMs(const vr::FrameTiming_t& timing) {
    const float flOwnGpuMs = timing.flTotalRenderGpuMs - timing.flCompositorRenderGpuMs;
    return std::max(flOwnGpuMs, 0.0f) + timing.flClientFrameIntervalMs;
}

template <class Window>
float GetMeanOf(const Window& window) {
    return static_cast<float>(window.GetSum()) / static_cast<float>(window.GetCount());
}

struct Thresholds_t {
    uint32_t unLateFramesToRaise;
    uint32_t unTimelyFramesToLower;
    float flThrottleUpLoad; ///< Of the last frame interval that the application is given.
    float flThrottleDownLoad;
};

/// Motion smoothing needs a steady rate, and GPU time of its own.
constexpr Thresholds_t GetThresholds(const PacingConditions_t& conditions) {
    return conditions.bMotionSmoothing ? Thresholds_t{2, 30, 0.8f, 0.75f}
                                       : Thresholds_t{4, 20, 1.15f, 1.1f};
}

constexpr uint32_t Excess(uint32_t unValue, uint32_t unOver) {
    return unValue > unOver ? unValue - unOver : 0;
}

} // namespace

uint32_t CPredictThrottleController::GetFramesToThrottle() const {
    return std::min(m_applied.unThrottle, m_target.unThrottle) +
           Excess(m_target.unPredict, m_applied.unPredict);
}

uint32_t CPredictThrottleController::GetSkipBudget() const {
    // Without the pause, the first frame with less prediction would be meant for the same vsync
    // as the one before it.
    return std::min(m_applied.unThrottle, m_target.unThrottle) +
           Excess(m_applied.unPredict, m_target.unPredict);
}

bool CPredictThrottleController::ShouldWake(uint64_t ulVsyncCounter) {
    const uint32_t unBudget = GetSkipBudget();
    if (unBudget > 0 && static_cast<uint32_t>(ulVsyncCounter - m_ulLastWakeVsync) <= unBudget)
        return false;
    m_ulLastWakeVsync = ulVsyncCounter;
    return true;
}

void CPredictThrottleController::OnFrameFinished(const FrameRecord_t& record,
                                                 bool bSceneFullyVisible) {
    if (record.unFrameId < m_unFirstCountedFrameId)
        return;
    if (!bSceneFullyVisible) {
        ClearSamples();
        // A throttle above the prediction would never come down again. The pace starts anew from
        // the compositor's own, which the next demands would otherwise raise it back to, with a
        // log line at each frame of the fade.
        m_unApplicationVsyncs = m_unApplicationVsyncsBefore = 1;
        m_target = {.unPredict = GetShownBehind(), .unThrottle = GetShownBehind()};
        m_unLoweringHold = m_unWindowsBeforeLowering = 0;
        m_unVsyncsWithoutFrame = 0;
        return;
    }

    const vr::FrameTiming_t& timing = record.timing;
    const uint32_t unVsyncs = timing.unNumFramePresents + timing.unNumDroppedFrames;
    if (!record.bSubmitted) {
        // Taken by the compositor in the application's stead while it did not respond: its
        // vsyncs are those that the application's next frame came late by.
        m_unVsyncsWithoutFrame += unVsyncs;
        return;
    }
    // A frame that a newer one overtook before it was shown took no vsync of its own: the
    // application kept up, and the frame before it stayed on for the vsync that it came late for.
    const uint32_t unWithoutFrame =
        timing.unNumFramePresents ? std::exchange(m_unVsyncsWithoutFrame, 0) : 0;
    m_shownVsyncs.Push(std::min(unVsyncs + unWithoutFrame, k_unMaxAdaptiveThrottle + 1));
    // Whether a frame is shown on time takes its processor's and its GPU's time one after the
    // other, where throttling by the longer of the two assumes that they overlap.
    m_shownFrameMs.Push(GetOwnFrameMs(timing));
    m_shownWithDrops.Push(timing.unNumDroppedFrames ? 1 : 0);
    ++m_unShownSinceLowering;
    if (!timing.unVsyncsUntilFirstView || !timing.unNumFramePresents || timing.unNumDroppedFrames)
        return;
    m_vsyncsUntilReady.Push(timing.unVsyncsUntilReady);
    m_frameMs.Push(GetFrameMs(timing));
    EtwWriteStringF(
        "[Compositor] Id=%d Finished readyForUse=%d firstUse=%d numPresents=%d totalGpu=%fms",
        record.unFrameId, timing.unVsyncsUntilReady, timing.unVsyncsUntilFirstView,
        timing.unNumFramePresents, timing.flTotalRenderGpuMs);
}

void CPredictThrottleController::OnPresented(uint32_t unVsyncs) {
    if (unVsyncs == 0)
        return;
    m_presentVsyncs.Push(std::min(unVsyncs, k_unMaxAdaptiveThrottle + 1));
    if (m_presentVsyncs.IsFull())
        FollowCompositor();
}

void CPredictThrottleController::FollowCompositor() {
    const float flMean = GetMeanOf(m_presentVsyncs);
    uint32_t unVsyncs = m_unCompositorVsyncs;
    if (flMean >= static_cast<float>(unVsyncs) + k_flPresentVsyncsUp)
        ++unVsyncs;
    else if (unVsyncs > 1 && flMean <= static_cast<float>(unVsyncs) - k_flPresentVsyncsDown)
        --unVsyncs;
    if (unVsyncs == m_unCompositorVsyncs)
        return;
    m_unCompositorVsyncs = unVsyncs;
    m_presentVsyncs.Clear();
    LogInfo("[Compositor] Presenting at every %u vsyncs", unVsyncs);
}

void CPredictThrottleController::FollowApplication(const PacingConditions_t& conditions) {
    // Motion smoothing pairs only frames a few vsyncs apart, and shows one at every vsync: the
    // application stays within what late frames predict, and its frames go on coming at a phase
    // that drifts, each of which the estimation may take.
    if (conditions.bMotionSmoothing) {
        m_unApplicationVsyncs = 1;
        return;
    }
    if (!m_shownVsyncs.IsFull())
        return;
    uint32_t& unVsyncs = m_unApplicationVsyncs;
    const auto NeededVsyncs = [&](float flFrameMs) {
        return flFrameMs * k_flFrameMargin / conditions.flFrameIntervalMs;
    };
    const float flNeededVsyncs = NeededVsyncs(m_shownFrameMs.GetMean());
    const uint32_t unFrames = m_shownVsyncs.GetCount();
    // Nine in ten of the frames fit with room to spare.
    const auto Fit = [&](uint32_t unFitVsyncs) {
        const float flMs =
            static_cast<float>(unFitVsyncs) * conditions.flFrameIntervalMs / k_flFrameMargin;
        return m_shownFrameMs.CountAbove(flMs, unFrames) * k_unLongFramesDownDivisor <= unFrames;
    };
    uint32_t unFitting = 1;
    while (unFitting < unVsyncs && !Fit(unFitting))
        ++unFitting;
    // Shown late for want of its own time, not for the compositor's, which it follows apart: a
    // frame that the compositor dropped says so only where its own time does not fit; one shown
    // late beside its prediction says so itself. Beyond the most that late frames predict, the
    // prediction goes up with the throttle, so that a frame shown later than both is late itself.
    const bool bDropsHideLateness = 2 * m_shownWithDrops.GetSum() >= m_shownWithDrops.GetCount();
    const bool bLateBesidePrediction =
        m_target.unPredict > m_target.unThrottle || m_target.unThrottle >= k_unMaxAdaptivePredict;
    const bool bOwnLateness =
        bDropsHideLateness ? flNeededVsyncs > static_cast<float>(unVsyncs) : bLateBesidePrediction;
    // A frame counts a vsync late at most: a few that a busy machine held up for long move
    // nothing.
    uint32_t unShownVsyncs = 0;
    for (uint32_t unAge = 0; unAge < unFrames; ++unAge)
        unShownVsyncs += std::min(m_shownVsyncs.GetByAge(unAge), unVsyncs + 1);
    const float flShownVsyncs = static_cast<float>(unShownVsyncs) / static_cast<float>(unFrames);
    if (bOwnLateness && flShownVsyncs >= static_cast<float>(unVsyncs) + k_flShownVsyncsUp &&
        unVsyncs <= k_unMaxAdaptiveThrottle) {
        ++unVsyncs;
    } else if (unFitting < unVsyncs) {
        // Only once nearly all its frames fit, with room to spare: woken more often, an
        // application shares the machine with itself more, and frames that take about a whole
        // number of vsyncs would move the pace up and down. Each time that a lower pace did not
        // hold, it waits twice as many frames before it tries again. Once they fit, the pace goes
        // straight to the fewest vsyncs that they fit, as the frames that held it up have passed.
        if (m_unWindowsBeforeLowering > 0) {
            --m_unWindowsBeforeLowering;
            m_shownVsyncs.Clear();
            return;
        }
        unVsyncs = unFitting;
        m_bLowered = true;
        m_unShownSinceLowering = 0;
    } else {
        return;
    }
    if (unVsyncs > m_unApplicationVsyncsBefore && std::exchange(m_bLowered, false)) {
        // A lower pace that held for a while showed that the frames fit it: what raised it since
        // is new, and the next return need not wait for more than its frames.
        const bool bHeld = m_unShownSinceLowering >= k_unWindowsThatHoldALowering * unFrames;
        m_unLoweringHold =
            bHeld ? 0 : std::min(2 * std::max(m_unLoweringHold, 1u), k_unMostLoweringHold);
    }
    m_unApplicationVsyncsBefore = unVsyncs;
    m_unWindowsBeforeLowering = m_unLoweringHold;
    ClearShownFrames();
    LogInfo("[Compositor] Application shown at every %u vsyncs", unVsyncs);
    if (GetShownBehind() > m_target.unThrottle) {
        m_target.unThrottle = GetShownBehind();
        m_target.unPredict = std::max(m_target.unPredict, m_target.unThrottle);
        OnChanged("Throttle++");
    }
}

void CPredictThrottleController::Adapt(const PacingConditions_t& conditions) {
    m_applied = m_target;
    RaisePrediction(conditions);
    AdaptThrottle(conditions);
    LowerPrediction(conditions);
    FollowApplication(conditions);
    ApplyDemands(conditions);
}

void CPredictThrottleController::RaisePrediction(const PacingConditions_t& conditions) {
    if (m_target.unPredict != m_target.unThrottle || m_target.unPredict >= k_unMaxAdaptivePredict)
        return;
    const uint32_t unRaised = m_target.unPredict + 1;
    if (m_vsyncsUntilReady.CountAbove(unRaised, k_unFramesSearchedForLateOnes) <
        GetThresholds(conditions).unLateFramesToRaise) {
        return;
    }

    m_target.unPredict = unRaised;
    if (conditions.bMotionSmoothing)
        m_target.unThrottle = unRaised;
    m_unFirstCountedFrameId = conditions.unFrameId + 1;
    OnChanged("Predict++");
}

void CPredictThrottleController::AdaptThrottle(const PacingConditions_t& conditions) {
    if (!m_frameMs.IsFull())
        return;
    const Thresholds_t thresholds = GetThresholds(conditions);
    auto& [unPredict, unThrottle] = m_target;
    const float flLoad =
        m_frameMs.GetMean() / conditions.flFrameIntervalMs - static_cast<float>(unThrottle);

    // Beyond the most that late frames predict, a frame that still does not fit is throttled and
    // predicted further together: its display time holds only where it is shown when said.
    const bool bMayRaise = unThrottle < unPredict ||
                           (!conditions.bMotionSmoothing && unThrottle >= k_unMaxAdaptivePredict &&
                            unThrottle < k_unMaxAdaptiveThrottle);
    if (bMayRaise && flLoad > thresholds.flThrottleUpLoad) {
        ++unThrottle;
        unPredict = std::max(unPredict, unThrottle);
        OnChanged("Throttle++");
    } else if (unThrottle > GetShownBehind() && unThrottle == unPredict &&
               flLoad + 1 < thresholds.flThrottleDownLoad) {
        // Straight to the fewest vsyncs that the frames fit, and the prediction with it, as they
        // went up together.
        const float flFits =
            m_frameMs.GetMean() / conditions.flFrameIntervalMs - thresholds.flThrottleDownLoad;
        const auto unFits = static_cast<uint32_t>(std::max(std::floor(flFits) + 1, 0.0f));
        unThrottle = std::max({std::min(unFits, unThrottle - 1), GetShownBehind()});
        unPredict = std::min(unPredict, std::max(unThrottle, k_unMaxAdaptivePredict));
        ClearSamples();
    } else {
        return;
    }
    m_unFirstCountedFrameId = conditions.unFrameId + 1;
}

uint32_t CPredictThrottleController::GetShownBehind() const {
    // The application is woken only in the compositor's turns, so its frames are as many vsyncs
    // apart as a whole number of those.
    const uint32_t unTurns =
        (m_unApplicationVsyncs + m_unCompositorVsyncs - 1) / m_unCompositorVsyncs;
    return unTurns * m_unCompositorVsyncs - 1;
}

void CPredictThrottleController::LowerPrediction(const PacingConditions_t& conditions) {
    const uint32_t unFrames = GetThresholds(conditions).unTimelyFramesToLower;
    if (m_target.unPredict <= GetShownBehind() || m_vsyncsUntilReady.GetCount() < unFrames ||
        m_vsyncsUntilReady.CountAbove(m_target.unPredict, unFrames) > 0) {
        return;
    }
    --m_target.unPredict;
    m_target.unThrottle = std::min(m_target.unThrottle, m_target.unPredict);
    OnChanged("Predict--");
}

void CPredictThrottleController::ApplyDemands(const PacingConditions_t& conditions) {
    auto& [unPredict, unThrottle] = m_target;
    if (conditions.bHalfRate && unThrottle == 0) {
        unThrottle = 1;
        unPredict = std::max(unPredict, 1u);
    }
    // Woken more often than its frames are shown, the application would make frames that are
    // never shown, each for a display time that never comes. Raised only for that, the pace comes
    // down with it: frames that the compositor drops never measure that they would fit.
    const uint32_t unBehind = GetShownBehind();
    if (unBehind < m_unFollowedBehind) {
        const Pacing_t followed = m_target;
        if (unThrottle == m_unFollowedBehind)
            unThrottle = unBehind;
        if (unPredict == m_unFollowedBehind)
            unPredict = std::max(unBehind, unThrottle);
        if (unPredict < followed.unPredict)
            OnChanged("Predict--");
        else if (unThrottle < followed.unThrottle)
            ClearSamples();
    }
    m_unFollowedBehind = unBehind;
    if (unThrottle < unBehind) {
        // Said as a throttle measured is, as its fall is said: a reader of the log otherwise
        // sees the prediction rise from where it never went.
        unThrottle = unBehind;
        unPredict = std::max(unPredict, unBehind);
        OnChanged("Throttle++");
    }
    unPredict = std::max(unPredict, unBehind);

    const PacingOverrides_t& overrides = conditions.overrides;
    if (conditions.bMotionSmoothing && overrides.bForceMotionSmoothing)
        unPredict = unThrottle = std::max(unThrottle, 1u);
    if (overrides.nFramesToThrottle)
        unPredict = unThrottle =
            std::clamp(*overrides.nFramesToThrottle, 0, k_nMaxThrottleOverride);
    if (overrides.nAdditionalFramesToPredict) {
        unPredict = std::clamp(*overrides.nAdditionalFramesToPredict, 0,
                               static_cast<int32_t>(unThrottle) + k_nMaxPredictBeyondThrottle);
    }

    if (const uint32_t unForced = conditions.unForcedVsyncsPerFrame)
        unPredict = unThrottle = std::min(unForced - 1, k_unMaxAdaptivePredict);
}

void CPredictThrottleController::OnChanged(const char* pchChange) {
    ClearSamples();
    LogInfo("[Compositor] %s: Predict=%d Throttle=%d", pchChange, m_target.unPredict,
            m_target.unThrottle);
}

void CPredictThrottleController::ClearSamples() {
    m_vsyncsUntilReady.Clear();
    m_frameMs.Clear();
    // Frames paced or predicted otherwise say nothing of whether they are late as they are now.
    ClearShownFrames();
}

void CPredictThrottleController::ClearShownFrames() {
    m_shownVsyncs.Clear();
    m_shownFrameMs.Clear();
    m_shownWithDrops.Clear();
}
