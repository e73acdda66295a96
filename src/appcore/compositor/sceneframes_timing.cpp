/*
 * Turns vsync ids into display times and predicts device poses for them. The compositor's shared
 * block supplies the vsync clock, under its lock, while m_frame carries the ids, poses and times
 * of the frame in progress. TakePoseVsyncIds hands out the ids and remembers the simulated one;
 * MatchSimulation later consumes it and may move the render prediction onto it through
 * PredictPoses. The remaining queries report the time left in the frame, GPU times and the next
 * scanout.
 */
#include "appcore/compositor/sceneframes.h"

#include "tandril/internal/scenemixersysteminternal.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

using namespace vr;

CSceneFrames::VsyncClock_t CSceneFrames::VsyncClock_t::Of(const CompositorSharedState_t& state) {
    return {state.unCurrentVsyncId, state.flVsyncTime, state.flFrameInterval, state.flPhotonDelay};
}

double CSceneFrames::VsyncClock_t::GetDisplayTime(uint32_t unOfVsyncId) const {
    // The unsigned difference read as signed survives wraparound and allows past ids: from id
    // 0xFFFFFFFF to id 1 it is 2, so two intervals are added, and an id one back subtracts one.
    return static_cast<int32_t>(unOfVsyncId - unVsyncId) * flInterval + flVsyncTime +
           flVsyncToPhotons;
}

void CSceneFrames::TakePoseVsyncIds(uint32_t* punRenderVsyncId, uint32_t* punGameVsyncId) {
    if (punRenderVsyncId)
        *punRenderVsyncId = m_frame.unPredictedVsyncId;
    // With predicted id 100 and a lead of 1 the game id is 102. It is remembered only if the
    // caller takes it, so MatchSimulation does nothing for callers that ask for the render id
    // alone.
    if (punGameVsyncId) {
        *punGameVsyncId = m_frame.unPredictedVsyncId + 1 + m_frame.unGamePoseLead;
        m_frame.unSimulationVsyncId = *punGameVsyncId;
    }
}

/// A frame is best rendered for the moment that the application has simulated it for.
void CSceneFrames::MatchSimulation(Poses render) {
    constexpr int32_t k_nLargeMismatch = 5;

    // Taking the id also clears it, so one simulation id is matched at most once.
    const std::optional<uint32_t> unSimulated = std::exchange(m_frame.unSimulationVsyncId, {});
    if (!unSimulated)
        return;
    const auto nAhead = static_cast<int32_t>(*unSimulated - m_frame.unPredictedVsyncId);
    // The lead is widened to a signed type; compared as unsigned, an nAhead of -1 would become
    // huge and a late simulation would never be matched.
    if (nAhead == 0 || nAhead > int64_t{m_frame.unGamePoseLead})
        return;
    if (nAhead <= -k_nLargeMismatch || nAhead >= k_nLargeMismatch) {
        EtwWriteStringF(
            "[Compositor Client] Large mismatch between render (%d) and simulation (%d) poses!\n",
            m_frame.unPredictedVsyncId, *unSimulated);
        return;
    }

    EtwWriteStringF("[Compositor Client] Repredicting render poses (%d) to match simulation (%d)\n",
                    m_frame.unPredictedVsyncId, *unSimulated);
    // Lead and predicted id move in opposite directions, so their sum, and with it the next game
    // id, stays put: predicted 101 with lead 1 and simulation 102 becomes predicted 102 with lead
    // 0.
    m_frame.unGamePoseLead -= nAhead;
    m_frame.unPredictedVsyncId = *unSimulated;
    // The ids above have moved even when the caller wants no render poses.
    if (render.empty())
        return;
    if (const std::optional<double> flDisplayTime = PredictPoses(*unSimulated, render, false)) {
        for (Eye_t& eye : m_frame.eyes)
            eye.renderPose = render[k_unTrackedDeviceIndex_Hmd];
        // Keeps flPoseTime plus the offset equal to the display time that the new poses were
        // predicted for.
        m_frame.flPoseTimeOffset = *flDisplayTime - m_frame.flPoseTime;
    }
}

ESceneMixerError CSceneFrames::PredictPosesForVsync(uint32_t unVsyncId, TrackedDevicePose_t* pPoses,
                                                    uint32_t unCount) {
    // A count above the device maximum fails the request; it is not cut down as in ToPoses.
    const bool bPredicted = pPoses && unCount <= k_unMaxTrackedDeviceCount &&
                            PredictPoses(unVsyncId, {pPoses, unCount}, true);
    return bPredicted ? SceneMixerError_None : SceneMixerError_RequestFailed;
}

/// Gives the time that they are for.
std::optional<double> CSceneFrames::PredictPoses(uint32_t unVsyncId, Poses poses,
                                                 bool bWorldScale) const {
    EtwWriteStringF("XrProto:Predict:%d", unVsyncId);
    ETrackingUniverseOrigin eOrigin;
    double flDisplayTime;
    // The lock lasts only for this if/else, so the pose query below runs without holding the
    // compositor's block.
    if (const auto pState = m_state.Lock()) {
        eOrigin = pState->GetTrackingSpace();
        flDisplayTime = VsyncClock_t::Of(*pState).GetDisplayTime(unVsyncId);
    } else {
        return std::nullopt;
    }
    m_services.systemInternal.GetDevicePosesAtTime(eOrigin, flDisplayTime, poses.data(),
                                                   poses.size(), true, bWorldScale);
    EtwWriteStringF("XrProto:dt:     %fms", flDisplayTime * 1000);
    return flDisplayTime;
}

int64_t CSceneFrames::GetVsyncTime(uint32_t unVsyncId) const {
    // Uses the clock stored with the frame, so it takes no lock and does not follow later updates
    // of the shared block.
    return SecondsToAbsoluteTicks(m_frame.clock.GetDisplayTime(unVsyncId));
}

float CSceneFrames::GetTimeLeftInFrame() const {
    const auto pState = m_state.Lock();
    if (!pState)
        return 0;
    const double flNow = GetSecondsSinceStart();
    // With a frame slot held, the frame ends one interval after its start: start 10.000, interval
    // 0.011 and now 10.004 leave 0.007 seconds.
    if (m_frame.nFrameSlot != k_nNoFrameSlot)
        return m_frame.flFrameTime - flNow + pState->flFrameInterval;

    const auto& ring = pState->frameTimings.local;
    const FrameTiming_t newest = ring.Read(ring.unNewestIndex);
    // Without a slot the newest timing record stands in: one present and no drops give two
    // intervals from its system time. The result goes negative once they have passed.
    const uint32_t unVsyncs = newest.unNumFramePresents + newest.unNumDroppedFrames + 1;
    const float flRemaining =
        unVsyncs * pState->flFrameInterval - (flNow - newest.flSystemTimeInSeconds);
    EtwWriteStringF("##Remaining: %f %d %d", flRemaining, newest.unNumFramePresents,
                    newest.unNumDroppedFrames);
    return flRemaining;
}

ESceneMixerError CSceneFrames::GetLastGpuFrameTiming(std::span<float, 2> gpuMs) const {
    if (!IsSceneApplication())
        return SceneMixerError_IsNotSceneApplication;
    std::ranges::copy(m_frame.gpuFrameMs, gpuMs.begin());
    return SceneMixerError_None;
}

ScanoutTiming_t CSceneFrames::NextScanout() const {
    // If the block cannot be locked, nNow is the only field set from a measurement; the others
    // keep their initial values.
    ScanoutTiming_t timing{.nNow = GetTicks()};
    if (const auto pState = m_state.Lock()) {
        timing.nNextScanout = SecondsToAbsoluteTicks(pState->flClientDeadline);
        // This is a duration, hence SecondsToTicks; the neighbouring fields are points in time and
        // need the absolute conversion.
        timing.nScanoutInterval = SecondsToTicks(pState->flFrameInterval);
        timing.nNextIllumination = SecondsToAbsoluteTicks(
            VsyncClock_t::Of(*pState).GetDisplayTime(pState->unScanoutVsyncId));
        timing.nPoseTime = SecondsToAbsoluteTicks(pState->flPoseTime + pState->flPredictionSeconds);
    }

    const auto toMicroseconds = [](int64_t nTicks) {
        return static_cast<int>(TicksToNanoseconds(nTicks) / 1000);
    };
    EtwWriteStringF("NextScanout: %dus NextScanoutIllumination: %dus ScanoutInterval: %dus",
                    toMicroseconds(timing.nNextScanout - timing.nNow),
                    toMicroseconds(timing.nNextIllumination - timing.nNow),
                    toMicroseconds(timing.nScanoutInterval));
    return timing;
}
