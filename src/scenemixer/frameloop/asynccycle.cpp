#include "scenemixer/frameloop/asynccycle.h"

#include "scenemixer/frameloop/clientposes.h"
#include "scenemixer/output/graphicsdevice.h"
#include "scenemixer/output/presentfence.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include <cmath>

namespace {

constexpr float k_flMinApplicationSeconds = 0.003f;

// How long before the compositor's own deadline the application is woken, at the least.
constexpr double k_flRunningStartLead = 0.0005;
constexpr double k_flTextureSetLead = 0.002;

/// Of the longest recent margin from the late latch to the present.
constexpr float k_flPresentMarginRoom = 0.25f;

constexpr uint32_t k_unSignalThreadTimeoutMs = 1;
constexpr uint32_t k_unMaxVsyncsSinceFrame = 3;

} // namespace

struct CAsyncCycle::Cycle_t {
    PhotonTiming_t timing;
    uint64_t ulVsyncCounter; ///< Of the vsync that shows the last present.
    double flTargetTime;     ///< Of the next one.
    double flDeadline;       ///< For the late latch.
    double flLatchTime;
    double flPresentWaitSeconds; ///< For the present before, between the latch and the present.
    bool bTextureSetInPlace;
    bool bHasScene;

    DevicePoses_t poses;
    bool bHasTexture;
    AsyncPresent_t report;
    CStopwatch cpuTime;
};

CAsyncCycle::CAsyncCycle(const FrameLoop_t& loop, CFrameSteps& steps, const FrameEvents_t& events)
    : m_loop(loop), m_steps(steps), m_events(events) {}

bool CAsyncCycle::Init() {
    if (m_signalThread.Start())
        return true;
    LogWithLevel(LogLevel_Error, "Failed to start signal thread!\n");
    return false;
}

bool CAsyncCycle::Stop() {
    FinishPresent();
    return std::exchange(m_pNewFrameHandler, nullptr) != nullptr;
}

void CAsyncCycle::UpdateAsync() {
    const CThreadWatchdogLocation location("CRenderThread::UpdateAsync");
    StartNewFrameHandler();

    Cycle_t cycle{};
    PlanDeadlines(cycle);
    {
        const float flRenderSeconds = m_renderCpuTimes.GetRecencyWeightedMax();
        VR_TRACE_SCOPE("CRenderThread::UpdateAsync", "Wait for app data CpuMax=%.2fms",
                       SecondsToMs(flRenderSeconds));
        m_steps.WaitUntil(cycle.flDeadline - flRenderSeconds);
    }
    Compose(cycle);
    Present(cycle);
    PublishPresent(cycle);
    if (m_loop.context.IsQuitting())
        return;

    cycle.cpuTime.Start();
    if (cycle.bHasTexture)
        m_pNewFrameHandler->OnFrameComposed();
    m_steps.DoNonRenderingWork(cycle.poses, m_steps.sceneWatch.IsNotResponding(), cycle.timing);
    cycle.cpuTime.Stop();
    cycle.report.flUpdateEndTime = GetSecondsSinceStart();
    cycle.report.flCpuSeconds = cycle.cpuTime.GetElapsedSeconds();
    m_pendingPresent = {cycle.report, cycle.flLatchTime, cycle.flPresentWaitSeconds};
}

void CAsyncCycle::StartNewFrameHandler() {
    if (!m_pNewFrameHandler) {
        m_pNewFrameHandler = std::make_unique<CNewFrameHandler>(m_loop, *m_events.pHandoffComplete);
        if (!m_pNewFrameHandler->Start())
            LogInfo("Failed to start NewFrameHandler thread!\n");

        // The synchronous cycle leaves its last present for the next frame to wait for.
        m_steps.WaitForPresent();
    }
    if (!m_pNewFrameHandler->IsAlive())
        m_events.pHandoffComplete->Set();
}

void CAsyncCycle::PlanDeadlines(Cycle_t& cycle) {
    const double flNow = GetSecondsSinceStart();
    bool bHasFence;
    {
        const auto pState = m_loop.LockState();
        const SceneInfo_t scene(*pState);
        cycle.bHasScene = scene.unProcessId != 0;
        bHasFence = m_loop.Device().GetPresentFence().GetHandle() != 0;
        cycle.bTextureSetInPlace = scene.Is(pState->textureSet.unProcessId);
    }

    const OutputControls_t& controls = m_loop.context.controls;
    cycle.timing = m_loop.RefreshTiming();
    cycle.report.flUpdateStartTime = flNow;
    cycle.report.flVsyncTime = m_steps.GetPresentVsyncTime(cycle.timing);
    cycle.ulVsyncCounter = GetVsyncCounterAt(cycle.report.flVsyncTime, cycle.timing);
    cycle.flTargetTime = cycle.report.flVsyncTime + cycle.timing.flFrameInterval;
    cycle.report.flPhotonTime = cycle.timing.GetDisplayTime(cycle.flTargetTime);

    const double flPresentTime = cycle.flTargetTime - k_flRunningStartSeconds;
    // The longest recent margin with room for a longer one: the slower the GPU's work, the more
    // it varies, and one that ends past the vsync leaves that vsync without a picture.
    const float flMargin = m_presentMargins.GetRecencyWeightedMax() * (1 + k_flPresentMarginRoom);
    cycle.flDeadline = flPresentTime - flMargin + controls.flPresentOffsetSeconds;

    double flClientDeadline = cycle.flDeadline;
    if (cycle.bTextureSetInPlace) {
        flClientDeadline -= k_flTextureSetLead;
    } else if (bHasFence && !controls.bAsyncRunningStartDisabled) {
        // The fence keeps its GPU work behind the compositor's, so its CPU work can start early.
        const float flApplicationSeconds =
            std::max(m_frameLog.GetApplicationSeconds(), k_flMinApplicationSeconds);
        flClientDeadline =
            std::min(flPresentTime - flApplicationSeconds, cycle.flDeadline - k_flRunningStartLead);
    }

    const CSignalThread::Vsync_t vsync{cycle.ulVsyncCounter, cycle.flTargetTime,
                                       std::max(flClientDeadline, flNow), cycle.timing,
                                       m_steps.lastPresent.bFullscreen};
    if (cycle.bHasScene)
        m_signalThread.Schedule(vsync);
    else
        m_signalThread.SignalClient(vsync);
}

void CAsyncCycle::Compose(Cycle_t& cycle) {
    cycle.cpuTime.Start();
    m_pNewFrameHandler->OnCompositionBegun();
    cycle.report.flRenderStartTime = GetSecondsSinceStart();
    const SceneFrame_t frame = m_frameLog.TakeFrame(cycle.timing);
    cycle.bHasTexture = frame.layers[vr::Eye_Left].HasTexture();

    EtwWriteStringF("[Compositor] Predicting( %f ms )",
                    SecondsToMs(cycle.report.flPhotonTime - GetSecondsSinceStart()));
    PredictPoses(frame.scene.eOrigin, cycle.report.flPhotonTime, cycle.poses);
    m_steps.RenderFrame({.frame = frame,
                         .poses = cycle.poses,
                         .flVsyncTime = cycle.flTargetTime,
                         // The last present is not waited for yet, so the newest vsync seen
                         // is not the one just before this frame's.
                         .unVsyncId = static_cast<uint32_t>(cycle.ulVsyncCounter + 1),
                         .flDisplayTime = cycle.report.flPhotonTime,
                         .flComposeDeadline = cycle.flDeadline,
                         .bAsynchronous = true});
    m_renderCpuTimes.Push(
        static_cast<float>(GetSecondsSinceStart() - cycle.report.flRenderStartTime));
    cycle.cpuTime.Stop();
}

void CAsyncCycle::Present(Cycle_t& cycle) {
    // The last picture shown again is that picture whatever pose the latch finds, and without a
    // scene the signal thread has woken nobody to wait for: the present goes without a wake of
    // its own, at the next vsync all the same.
    if (cycle.bHasScene || !m_loop.Device().GetComposition().IsFrameShownAgain()) {
        VR_TRACE_SCOPE("CRenderThread::UpdateAsync", "Wait for present time");
        m_steps.WaitUntil(cycle.flDeadline);
    }
    {
        // The fence value that this present signals is the signal thread's to set.
        VR_TRACE_SCOPE("CRenderThread::UpdateAsync", "Wait for signal thread");
        const double flStartTime = GetSecondsSinceStart();
        if (!m_signalThread.WaitUntilDone(k_unSignalThreadTimeoutMs)) {
            LogWithLevel(LogLevel_Warning, "Timed out waiting for signal thread after %.2fms!\n",
                         SecondsToMs(GetSecondsSinceStart() - flStartTime));
        }
    }
    cycle.flLatchTime = GetSecondsSinceStart();
    m_steps.LateLatch(cycle.timing, cycle.flTargetTime);
    m_loop.Device().SubmitFrame();
    cycle.flPresentWaitSeconds = FinishPresent();
    m_steps.Present(true, RenderWait_NoWait);
}

void CAsyncCycle::PublishPresent(const Cycle_t& cycle) {
    const auto unVsyncId = static_cast<uint32_t>(cycle.ulVsyncCounter);
    const CFrameSteps::PresentedFrame_t* pPresented = m_steps.GetPresentedFrame();
    {
        const auto pState = m_loop.LockState();
        m_steps.PublishVsync(*pState, unVsyncId + CSignalThread::k_unClientVsyncLead,
                             cycle.flTargetTime + cycle.timing.flFrameInterval, cycle.timing);
        if (pPresented && pPresented->unFrameId != pState->unPresentedFrameId) {
            pState->unPresentedFrameId = pPresented->unFrameId;
            pState->unPresentedFrameTime = pPresented->unPredictedVsyncId;
            pState->unVsyncsSincePresentedFrame =
                std::clamp(unVsyncId - std::exchange(m_unLastNewFrameVsyncId, unVsyncId), 1u,
                           k_unMaxVsyncsSinceFrame);
        }
    }

    for (const auto& pEvent : m_events.nextVsyncInterval)
        pEvent->Set();
    if (cycle.bTextureSetInPlace)
        m_loop.context.events.pNewTextureSetState->Set();
    m_loop.context.SendOverlayVSyncEvent();
}

double CAsyncCycle::FinishPresent() {
    if (!m_pendingPresent)
        return 0;
    AsyncPresent_t& report = m_pendingPresent->report;
    const double flStartTime = GetSecondsSinceStart();
    const uint32_t unVsyncs = m_steps.WaitForPresent();
    report.unVsyncs = unVsyncs;
    report.flWaitSeconds = GetSecondsSinceStart() - flStartTime;
    report.flPresentTime = m_steps.lastPresent.flStartTime;

    if (unVsyncs > 0) {
        // The wait for the present before ends at that present's vsync, a frame before this
        // one's, whenever the latch came. Counted in, it would move the next deadline earlier by
        // as much, lengthen the next wait by as much again, and so on: with a deadline set just
        // after a vsync, each frame latched earlier than the one before.
        const PendingPresent_t& pending = *m_pendingPresent;
        m_presentMargins.Push(static_cast<float>(m_steps.lastPresent.flPresentCallTime -
                                                 pending.flLatchTime - pending.flWaitSeconds));
        // It is not the one that the present expected, if the GPU made that late.
        m_steps.AdoptNewestVsync();
    }
    m_signalThread.OnPresented(unVsyncs);
    if (unVsyncs != 1)
        EtwWriteStringF("[Compositor] Bad present: FramesSinceLastPresent=%d", unVsyncs);
    if (unVsyncs > 1)
        EtwWriteStringF("[Compositor] Detected dropped frames: %d", unVsyncs - 1);
    m_frameLog.OnPresented(report);
    m_pendingPresent.reset();
    return report.flWaitSeconds;
}

uint64_t CAsyncCycle::GetVsyncCounterAt(double flVsyncTime, const PhotonTiming_t& timing) const {
    CGraphicsDevice& device = m_loop.Device();
    float flSecondsSince = 0;
    uint64_t ulNewest = 0;
    if (timing.flFrameInterval <= 0 || !device.GetTimeSinceLastVsync(&flSecondsSince, &ulNewest))
        return device.GetLastVsyncCounter();
    const double flNewestTime = GetSecondsSinceStart() - flSecondsSince;
    const long nLater = std::lround((flVsyncTime - flNewestTime) / timing.flFrameInterval);
    return ulNewest + static_cast<uint64_t>(std::max(nLater, 0L));
}
