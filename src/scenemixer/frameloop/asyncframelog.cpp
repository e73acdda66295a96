/*
 * Keeps timing records of application frames from submission to publication. TakeFrame, under the
 * state lock, turns waiting submissions into records and then publishes those that are finished.
 * OnPresented charges a present to the record of the shown frame and finishes the frames below it,
 * which a later TakeFrame sends out. Both share m_unFrameId, the record that takes a present when
 * no shown frame can be charged with it, and the GPU times last measured by the frame steps.
 */
#include "scenemixer/frameloop/asyncframelog.h"

#include "scenemixer/frameloop/signalthread.h"
#include "scenemixer/output/graphicsdevice.h"
#include "scenemixer/passes/composition.h"
#include "vrcore/environment.h"
#include "vrcore/tracing.h"

namespace {

// Each count is shifted into place before it is masked, as << binds tighter than &, so a count too
// large for its field loses its upper bits instead of changing other flags.
uint32_t PackPacing(uint32_t unPredicted, uint32_t unThrottled) {
    return (unPredicted << vr::k_unPredictedFramesShift &
            vr::ReprojectionFlag_PredictedFramesMask) |
           (unThrottled << vr::k_unThrottledFramesShift & vr::ReprojectionFlag_ThrottledFramesMask);
}

/// 1 at the vsync that the frame was begun for, and 0 before it.
uint32_t CountVsyncsUntil(const CFrameSteps::PresentedFrame_t& frame, uint32_t unVsyncId) {
    // The difference is taken unsigned and then read as signed, so it also holds where the counter
    // wraps. For a target of 100, vsync 98 gives -1 and so 0, vsync 100 gives 1 and vsync 102
    // gives 3.
    return std::max(static_cast<int32_t>(unVsyncId - frame.unTargetVsyncId + 1), 0);
}

} // namespace

CAsyncFrameLog::CAsyncFrameLog(const FrameLoop_t& loop, CFrameSteps& steps,
                               CSignalThread& signalThread)
    : m_loop(loop), m_steps(steps), m_signalThread(signalThread) {
    const std::string sPath = GetEnvironmentVariableAsString("Lumetra_FrameStatsPath");
    // Without a path the stream stays closed, which RecordGpuTimes tests before it writes a line.
    if (sPath.empty())
        return;
    m_statsFile.open(sPath);
    m_statsFile << "FrameId,FinishedInTime,PreSubmit,PostSubmit,Compositor,ApplicationInterval\n";
    if (!m_statsFile)
        LogInfo("Failed to open stats.txt for writing!\n");
}

uint32_t CAsyncFrameLog::GetVsyncId() const {
    return static_cast<uint32_t>(m_loop.Device().GetLastVsyncCounter());
}

SceneFrame_t CAsyncFrameLog::TakeFrame(const PhotonTiming_t& timing) {
    CSceneWatch& watch = m_steps.sceneWatch;
    SceneFrame_t frame;
    SubmissionSlot_t newest;
    {
        const auto pState = m_loop.LockState();
        // Records are dropped only while the flag is clear. Setting it here keeps the next turn
        // from dropping them again.
        if (!(pState->unStateFlags & CompositorState_FrameSlotsInUse)) {
            m_steps.records.Clear();
            SetFlags(pState->unStateFlags, CompositorState_FrameSlotsInUse, true);
        }
        SetFlags(pState->unModeFlags, CompositorMode_Reserved, false);

        frame = TakeSceneFrame(*pState);
        // Copied under the lock, because the eye transforms are set from it after the lock is
        // released.
        newest = GetNewestSubmission(*pState);
        watch.OnFrameWait(frame.bNew, m_loop.context.controls.bSingleFrameStepping);
        if (frame.bNew) {
            // Takes all that are waiting, so that a frame that was overtaken before it could be
            // shown is recorded too. m_unFrameId ends on the last one recorded.
            while (const std::optional<SubmissionSlot_t> submission = pState->TakeSubmission())
                RecordSubmission(*submission, pState->unFramesThrottled);
        } else if (watch.IsNotResponding()) {
            // Each such turn takes an id of its own from the shared counter: at 41, the presents
            // that follow go to record 41 and the counter moves on to 42.
            m_unFrameId = pState->unNextFrameId++;
        }
        EtwWriteStringF("[Compositor] Missed Frames: %d", watch.GetTimedOutCount());
        // Comes after the submissions, since one of them can bring the GPU times of an earlier
        // frame, which have to be in its record before it goes out.
        PublishFinished(*pState, timing);
    }

    if (frame.bNew)
        SetEyeTransforms(m_loop.Device().GetComposition(), newest, frame.scene.eOrigin);
    // With no scene application left, its times must not shape the estimate for the next one.
    if (frame.scene.unProcessId == 0)
        m_applicationSeconds.Clear();
    const FrameRecord_t* pRecord = m_steps.records.Find(m_unFrameId);
    EtwWriteStringF("[Compositor] NewFrame id=%d idx=%d", m_unFrameId,
                    pRecord ? pRecord->timing.unFrameIndex : 0);
    return frame;
}

void CAsyncFrameLog::RecordSubmission(const SubmissionSlot_t& submission,
                                      uint32_t unFramesThrottled) {
    // The slot beside the very first frame has never been written.
    if (submission.flNewFrameReadyTime == 0)
        return;
    // These times belong to the frame named by unGpuTimingFrameId, not necessarily to the one
    // being submitted.
    RecordGpuTimes(submission);

    m_unFrameId = submission.unFrameId;
    FrameRecord_t& record = m_steps.records.FindOrAppend(m_unFrameId);
    record.unSubmitVsyncId = submission.unSubmitVsyncId;
    record.bSubmitted = true;
    record.timing.flSystemTimeInSeconds = submission.flReferenceTime;
    CopyClientTiming(record.timing, submission);
    // The maximum keeps the unsigned subtraction from wrapping: predicted 105 and submitted 103
    // give 2, while predicted 102 and submitted 103 give 0.
    const uint32_t unPredicted =
        std::max(submission.unPredictedVsyncId, submission.unSubmitVsyncId) -
        submission.unSubmitVsyncId;
    record.timing.unReprojectionFlags |= PackPacing(unPredicted, unFramesThrottled);

    m_steps.sceneWatch.SetRenderedHead(record.timing.headPose.xfDeviceToAbsoluteTracking);
    m_applicationSeconds.Push(
        static_cast<float>(submission.flNewFrameReadyTime - submission.flNewPosesReadyTime));
}

void CAsyncFrameLog::RecordGpuTimes(const SubmissionSlot_t& submission) {
    const uint32_t unFrameId = submission.unGpuTimingFrameId;
    FrameRecord_t* pRecord = unFrameId != 0 ? m_steps.records.Find(unFrameId) : nullptr;
    if (!pRecord)
        return;

    vr::FrameTiming_t& timing = pRecord->timing;
    timing.flPreSubmitGpuMs = submission.flPreSubmitGpuMs;
    timing.flPostSubmitGpuMs = submission.flPostSubmitGpuMs;
    // Added rather than assigned, because CountPresent may already have put the compositor's share
    // into the total.
    timing.flTotalRenderGpuMs += timing.flPreSubmitGpuMs + timing.flPostSubmitGpuMs;
    pRecord->unGpuTimingReference = submission.unGpuTimingReference;

    // Each line goes out with its frame, for a reader that follows the file while frames come
    // slowly, and so that a compositor that dies keeps its last frames there.
    if (m_statsFile.is_open()) {
        // The compositor's column holds its latest measurement, which need not come from a
        // composition of this frame.
        m_statsFile << unFrameId << ',' << timing.unVsyncsUntilReady << ','
                    << timing.flPreSubmitGpuMs << ',' << timing.flPostSubmitGpuMs << ','
                    << m_steps.lastGpuTimes.flCompositorGpuMs << ','
                    << submission.flClientFrameIntervalMs << '\n'
                    << std::flush;
    }
}

void CAsyncFrameLog::PublishFinished(CompositorSharedState_t& state, const PhotonTiming_t& timing) {
    // Worked out once per call, so frames published together carry the same flags, as things stand
    // now and not when they were presented.
    uint32_t unFlags = vr::ReprojectionFlag_Async;
    if (m_loop.output.IsMotionSmoothingActive())
        unFlags |= vr::ReprojectionFlag_Motion;
    if (SceneInfo_t(state).Is(state.unForceInterleavedOnProcessId))
        unFlags |= vr::ReprojectionFlag_CpuLate;

    while (FrameRecord_t* pRecord = m_steps.records.PopFinished()) {
        pRecord->timing.unReprojectionFlags |= unFlags;
        DiscountCompositorGpuTime(*pRecord, m_compositorGpuMs, GetVsyncId());
        m_signalThread.OnFrameFinished(*pRecord);
        m_loop.context.unDroppedFrames += pRecord->timing.unNumDroppedFrames;
        PublishFrameTiming(state, pRecord->timing,
                           {.flFrameInterval = timing.flFrameInterval,
                            .bHasDepth = pRecord->bHasDepth,
                            .bTimedOut = m_steps.sceneWatch.GetTimedOutCount() != 0});
    }
}

void CAsyncFrameLog::OnPresented(const AsyncPresent_t& present) {
    // With an unknown interval the GPU time is kept out of the window that PublishFinished
    // discounts with.
    if (present.unVsyncs > 0)
        m_compositorGpuMs.Push(m_steps.lastGpuTimes.flCompositorGpuMs);

    FrameRecord_t& record = RecordShownFrame();
    CountPresent(record.timing, present);
    AppendFocusTiming(present);
    // The charged frame itself stays open, as the next present may show it again and add to its
    // counts.
    m_steps.records.FinishBelow(record.unFrameId);
}

void CAsyncFrameLog::RecordReadyFrames() {
    const auto& index = m_loop.Device().GetComposition().GetPresentedTextureIndex();
    // Starts one past the current entry and ends on it: with three entries and index 1, the order
    // is 2, 0, 1.
    for (size_t unStep = 1; unStep <= index.entries.size(); ++unStep) {
        const auto& frame = index.entries[(index.unCurrentIndex + unStep) % index.entries.size()];
        // FindOrAppend would otherwise start a second record for a frame that is already done
        // with.
        if (m_steps.records.IsPast(frame.unFrameId))
            continue;
        FrameRecord_t& record = m_steps.records.FindOrAppend(frame.unFrameId);
        // Keeps the first count that is not 0. A frame seen before its target vsync still has 0
        // and is counted again at the next present.
        if (record.timing.unVsyncsUntilReady == 0)
            record.timing.unVsyncsUntilReady = CountVsyncsUntil(frame, GetVsyncId());
        record.bHasDepth |= frame.eyes[vr::Eye_Left].GetSubmitFlags() & vr::Submit_TextureWithDepth;
    }
}

FrameRecord_t& CAsyncFrameLog::RecordShownFrame() {
    const CFrameSteps::PresentedFrame_t* pShown = m_steps.GetPresentedFrame();
    // While the application does not respond, its old frame may still be on show, but the present
    // counts for the made-up one.
    if (!pShown || m_steps.sceneWatch.IsNotResponding())
        return m_steps.records.FindOrAppend(m_unFrameId);

    RecordReadyFrames();
    if (m_steps.records.IsPast(pShown->unFrameId))
        return m_steps.records.FindOrAppend(m_unFrameId);

    FrameRecord_t& record = m_steps.records.FindOrAppend(pShown->unFrameId);
    uint32_t& unUntilFirstView = record.timing.unVsyncsUntilFirstView;
    if (unUntilFirstView == 0)
        unUntilFirstView = CountVsyncsUntil(*pShown, GetVsyncId());
    if (unUntilFirstView == 0) {
        EtwWriteStringF("[Compositor] Frame used before expected: %d (last=%d)",
                        pShown->unTargetVsyncId, GetVsyncId());
    }
    return record;
}

void CAsyncFrameLog::CountPresent(vr::FrameTiming_t& timing, const AsyncPresent_t& present) const {
    // Only the first present adds the compositor's GPU time, so showing a frame again does not
    // raise its cost. The CPU times below add up over all its presents.
    if (timing.unNumFramePresents++ == 0) {
        timing.flCompositorRenderGpuMs += m_steps.lastGpuTimes.flCompositorGpuMs;
        timing.flTotalRenderGpuMs += m_steps.lastGpuTimes.flCompositorGpuMs;
    }
    // An interval of 1 drops nothing and 3 drops two; an unknown one, 0, counts as one dropped.
    timing.unNumDroppedFrames += present.unVsyncs == 0 ? 1 : present.unVsyncs - 1;
    if (m_loop.output.IsMotionSmoothingActive() && !m_steps.sceneWatch.IsNotResponding())
        ++timing.unNumMisPresented;

    timing.flPresentCallCpuMs += m_steps.lastPresent.flPresentCallMs;
    timing.flWaitForPresentCpuMs += SecondsToMs(present.flWaitSeconds);
    timing.flCompositorRenderCpuMs += SecondsToMs(present.flCpuSeconds);
    // A made-up frame has no reference time from a submission, so the vsync of its first present
    // stands in.
    if (timing.flSystemTimeInSeconds == 0)
        timing.flSystemTimeInSeconds = present.flVsyncTime;
    // These offsets are overwritten, so they describe the last present that was charged to the
    // frame.
    timing.flCompositorUpdateStartMs = SecondsToMs(present.flUpdateStartTime - present.flVsyncTime);
    timing.flCompositorUpdateEndMs = SecondsToMs(present.flUpdateEndTime - present.flVsyncTime);
    timing.flCompositorRenderStartMs = SecondsToMs(present.flRenderStartTime - present.flVsyncTime);
    EtwWriteStringF("[Compositor] Dropped Frames: %d", timing.unNumDroppedFrames);
}

void CAsyncFrameLog::AppendFocusTiming(const AsyncPresent_t& present) const {
    const CFrameSteps::PresentedFrame_t* pShown = m_steps.GetPresentedFrame();
    if (!pShown || pShown->ulUserData == 0)
        return;
    const auto pState = m_loop.LockState();
    if (pState->unSceneFocusProcessId == 0)
        return;

    // Counted up before use, and stored in the entry as well, so a reader can tell a new entry
    // from the one it replaced in the same slot.
    const uint32_t unCounter = ++pState->unFocusTimingHistoryCounter;
    pState->focusTimingHistory[unCounter % pState->focusTimingHistory.size()] = {
        .unCounter = unCounter,
        .unFrameId = pShown->unFrameId,
        .ulUserData = pShown->ulUserData,
        .flCompositorCpuMs = SecondsToMs(present.flCpuSeconds),
        .flCompositorGpuMs = m_steps.lastGpuTimes.flCompositorGpuMs,
        .flPresentTime = present.flPresentTime,
        .flPhotonTime = present.flPhotonTime,
        .bMotionSmoothing = m_loop.output.IsMotionSmoothingActive(),
        .unVsyncsSinceLastPresent = present.unVsyncs,
    };
}
