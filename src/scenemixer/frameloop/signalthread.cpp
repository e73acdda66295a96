/*
 * Waits for a deadline that the render thread schedules, then gives the scene application its
 * poses and wakes it. Schedule stores one vsync and sets m_wake; Run reads it, waits and calls
 * SignalClient, and m_done tells that this is over. SignalClient asks the pacing whether the
 * application takes part in this vsync, computes the poses without holding the state lock,
 * publishes them with the vsync ids and the fence, and sets the event last. OnFrameFinished and
 * OnPresented feed the pacing controller under m_mutex.
 */
#include "scenemixer/frameloop/signalthread.h"

#include "scenemixer/frameloop/clientposes.h"
#include "scenemixer/output/graphicsdevice.h"
#include "scenemixer/output/presentfence.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include <cinttypes>

namespace {

/// An application fades out to load something, and its frames meanwhile are not typical of it.
constexpr double k_flSecondsToSettleAfterFade = 2;

void AdvancePresentFence(CPresentFence& fence, CompositorSharedState_t& state) {
    // Having no fence at all, with a handle of 0, is no error. The fence is published either way.
    if (!fence.Advance() && fence.GetHandle() != 0) {
        LogWithLevel(LogLevel_Error, "Failed to signal gpu fence %" PRIu64 "!\n",
                     fence.GetCount().ulTarget);
    }
    fence.Publish(state);
}

} // namespace

CSignalThread::~CSignalThread() {
    // Set before the wake, or Run could test the flag too early and wait again, leaving Join
    // stuck.
    m_bQuit = true;
    m_wake.Set();
    Join();
}

void CSignalThread::Schedule(const Vsync_t& vsync) {
    const std::scoped_lock lock(m_mutex);
    m_scheduled = vsync;
    // Both events change under the mutex that GetScheduled takes, so the thread cannot finish this
    // vsync, and set m_done, before the reset.
    m_done.Reset();
    m_wake.Set();
}

CSignalThread::Vsync_t CSignalThread::GetScheduled() {
    const std::scoped_lock lock(m_mutex);
    return m_scheduled;
}

int CSignalThread::Run() {
    if (!SetPriority(k_nThreadPriorityTimeCritical))
        LogWithLevel(LogLevel_Error, "Error establishing real-time priority of SignalThread");
    SetName("SignalThread");

    while (m_wake.Wait() && !m_bQuit) {
        const Vsync_t vsync = GetScheduled();
        {
            VR_TRACE_SCOPE("CSignalThread::Run", "Wait For Running Start");
            const float flWaitMs = SecondsToMs(vsync.flClientDeadline - GetSecondsSinceStart());
            VR_TRACE_SCOPE("CSignalThread::WaitUntil", "nWaitTimeMs=%d",
                           static_cast<int>(std::max(flWaitMs, 0.0f)));
            m_timer.WaitUntil(vsync.flClientDeadline);
        }
        EtwWriteString("[Compositor] Running Start - Async");
        SignalClient(vsync);
        m_done.Set();
    }
    LogInfo("Signal thread ending\n");
    // Leaves nobody waiting on a thread that has ended.
    m_done.Set();
    return 0;
}

void CSignalThread::OnFrameFinished(const FrameRecord_t& record) {
    const std::scoped_lock lock(m_mutex);
    m_controller.OnFrameFinished(record, m_loop.frameManager.GetSceneAlpha() >= 1);
}

void CSignalThread::OnPresented(uint32_t unVsyncs) {
    const std::scoped_lock lock(m_mutex);
    m_controller.OnPresented(unVsyncs);
}

std::optional<CSignalThread::Pacing_t>
CSignalThread::Pace(const Vsync_t& vsync, const PacingConditions_t& conditions, bool bAdapt) {
    const std::scoped_lock lock(m_mutex);
    if (!m_controller.ShouldWake(vsync.ulCounter))
        return std::nullopt;
    if (bAdapt)
        m_controller.Adapt(conditions);
    return Pacing_t{m_controller.GetFramesToPredict(), m_controller.GetFramesToThrottle()};
}

void CSignalThread::SignalClient(const Vsync_t& vsync) {
    PacingConditions_t conditions{
        .flFrameIntervalMs = SecondsToMs(vsync.timing.flFrameInterval),
        .bMotionSmoothing = m_loop.output.IsMotionSmoothingActive(),
        .overrides = m_loop.output.GetFrameSettings().pacing,
        .unForcedVsyncsPerFrame = m_loop.context.controls.unForcedThrottleFrames,
    };
    SceneInfo_t scene;
    bool bAdapt;
    {
        const auto pState = m_loop.LockState();
        scene = SceneInfo_t(*pState);
        conditions.unFrameId = pState->unNextFrameId;
        conditions.bHalfRate = scene.Is(pState->unForceInterleavedOnProcessId);
        // With a fade that ended at 100 s, the controller adapts again after 102 s. Until then the
        // pacing goes on with the numbers it has.
        bAdapt =
            GetSecondsSinceStart() - pState->flOpaqueFadeEndTime > k_flSecondsToSettleAfterFade;
    }
    const std::optional<Pacing_t> pacing = Pace(vsync, conditions, bAdapt);
    // An application that sits the vsync out gets no new poses, fence value or event.
    if (!pacing)
        return;

    const CClientPoses poses(m_loop, {scene.eOrigin, vsync.timing, vsync.flTargetTime,
                                      pacing->unPredict, pacing->unThrottle, vsync.bOutputActive});
    EtwWriteStringF("[Compositor] Predicting for client:%fms Next:%fms Predict:%d Throttle:%d",
                    poses.GetRenderPredictionMs(), poses.GetGamePredictionMs(),
                    pacing->unPredict + 1, pacing->unThrottle);
    bool bStepping;
    {
        const auto pState = m_loop.LockState();
        poses.Publish(*pState);
        pState->flClientDeadline = vsync.flClientDeadline;
        pState->flTargetVsyncTime = vsync.flTargetTime;
        // With a newest vsync of 500, the compositor's frame is for 501 and the application's for
        // 502. The cast keeps the low 32 bits of the counter.
        pState->unScanoutVsyncId = static_cast<uint32_t>(vsync.ulCounter) + 1;
        pState->unPresentedVsyncId = static_cast<uint32_t>(vsync.ulCounter) + k_unClientVsyncLead;
        SetFlags(pState->unModeFlags, CompositorMode_MotionSmoothingActive,
                 conditions.bMotionSmoothing);
        SetFlags(pState->unModeFlags, CompositorMode_MotionSmoothingSupported,
                 m_loop.Device().IsMotionSmoothingAvailable());
        AdvancePresentFence(m_loop.Device().GetPresentFence(), *pState);
        // While stepping, poses and fence still go out, but the event below waits for a step.
        bStepping = m_loop.context.controls.bSingleFrameStepping;
    }

    // Outside the lock, which is the first thing that the application needs when it wakes.
    if (!bStepping || m_loop.context.controls.singleFrameStep.Take()) {
        EtwWriteString("[Compositor] Poses Ready for Client");
        m_loop.context.events.pNewPose->Set();
    }
}
