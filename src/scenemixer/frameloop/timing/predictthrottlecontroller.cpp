#include "scenemixer/frameloop/timing/predictthrottlecontroller.h"

#include "vrcore/log.h"
#include "vrcore/tracing.h"

namespace {

constexpr uint32_t k_unMaxAdaptivePredict = 2;
constexpr int32_t k_nMaxThrottleOverride = 7;
constexpr int32_t k_nMaxPredictBeyondThrottle = 3;
constexpr uint32_t k_unFramesSearchedForLateOnes = 10;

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
        // A throttle above the prediction would never come down again.
        m_target = {};
        return;
    }

    const vr::FrameTiming_t& timing = record.timing;
    if (!timing.unVsyncsUntilFirstView || !timing.unNumFramePresents || timing.unNumDroppedFrames)
        return;
    m_vsyncsUntilReady.Push(timing.unVsyncsUntilReady);
    m_gpuMs.Push(timing.flTotalRenderGpuMs);
    EtwWriteStringF(
        "[Compositor] Id=%d Finished readyForUse=%d firstUse=%d numPresents=%d totalGpu=%fms",
        record.unFrameId, timing.unVsyncsUntilReady, timing.unVsyncsUntilFirstView,
        timing.unNumFramePresents, timing.flTotalRenderGpuMs);
}

void CPredictThrottleController::Adapt(const PacingConditions_t& conditions) {
    m_applied = m_target;
    RaisePrediction(conditions);
    AdaptThrottle(conditions);
    LowerPrediction(conditions);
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
    if (!m_gpuMs.IsFull())
        return;
    const Thresholds_t thresholds = GetThresholds(conditions);
    auto& [unPredict, unThrottle] = m_target;
    const float flLoad =
        m_gpuMs.GetMean() / conditions.flFrameIntervalMs - static_cast<float>(unThrottle);

    if (unThrottle < unPredict && flLoad > thresholds.flThrottleUpLoad) {
        ++unThrottle;
        OnChanged("Throttle++");
    } else if (unThrottle > 0 && unThrottle == unPredict &&
               flLoad + 1 < thresholds.flThrottleDownLoad) {
        --unThrottle;
        ClearSamples();
    } else {
        return;
    }
    m_unFirstCountedFrameId = conditions.unFrameId + 1;
}

void CPredictThrottleController::LowerPrediction(const PacingConditions_t& conditions) {
    const uint32_t unFrames = GetThresholds(conditions).unTimelyFramesToLower;
    if (m_target.unPredict == 0 || m_vsyncsUntilReady.GetCount() < unFrames ||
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
    m_gpuMs.Clear();
}
