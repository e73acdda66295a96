/*
 * Runs the thread that renders and presents. Init opens the shared events and builds the
 * asynchronous and then the synchronous cycle, Run loops until the context quits, and OnExit takes
 * the cycles down again. Each turn of the loop checks in with the watchdog, tends the shared state
 * block, settles whether to pause, and then idles or runs one cycle. The choice is made afresh at
 * each turn, so the thread may change cycles between frames; both work on the same m_steps.
 */
#include "scenemixer/frameloop/renderthread.h"

#include "scenemixer/frameloop/displayredirect.h"
#include "scenemixer/output/graphicsdevice.h"
#include "scenemixer/output/presentfence.h"
#include "scenemixer/systemlayer/systemlayer.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/log.h"
#include "vrcore/threadwatchdog.h"

namespace {

constexpr float k_flWatchdogSeconds = 5;
constexpr uint32_t k_unPauseMs = 100;

} // namespace

CRenderThread::~CRenderThread() {
    // Run leaves its loop only once the context is quitting, so the request has to come before
    // Join, which would otherwise wait for good.
    m_loop.context.RequestQuit();
    Join();
}

bool CRenderThread::OpenEvents() {
    m_events = {k_handoffCompleteEvent.Open(),
                {k_nextVsyncIntervalMTEvent.Open(), k_nextVsyncIntervalRTEvent.Open()}};
    if (!m_events.pHandoffComplete) {
        LogWithLevel(LogLevel_Error, "Failed to create handoff event!\n");
        return false;
    }
    if (!m_events.nextVsyncInterval[0] || !m_events.nextVsyncInterval[1]) {
        LogWithLevel(LogLevel_Error, "Failed to create vsync interval event!\n");
        return false;
    }
    return true;
}

bool CRenderThread::Init() {
    if (!OpenEvents() || !m_asyncCycle.emplace(m_loop, m_steps, m_events).Init())
        return false;
    // Keeps a reference to the asynchronous cycle, which must therefore be in place first; OnExit
    // resets the two in the opposite order.
    m_syncCycle.emplace(m_loop, m_steps, m_events, *m_asyncCycle);

    CMixerContext& context = m_loop.context;
    LeaveMuraCorrectionToDisplayRedirect(context.controls);
    m_loop.Device().SetRenderThreadId(ThreadGetCurrentId());
    if (!context.bDebug && context.bForceFadeOnBadTracking) {
        for (const EFadeType eType : {FadeType_Scene, FadeType_Foreground})
            context.FadeToColor(0, m_loop.GetUntrackedColor(), eType);
    }
    m_steps.Init();
    return true;
}

int CRenderThread::Run() {
    if (!SetPriority(k_nThreadPriorityTimeCritical))
        LogWithLevel(LogLevel_Warning, "Error establishing real-time priority of RenderThread");
    SetName("RenderThread");
    CThreadWatchdogRegistration watchdog("Render", k_flWatchdogSeconds);

    while (!m_loop.context.IsQuitting()) {
        watchdog.Checkin();
        KeepState();
        SetPaused(ShouldPause());
        if (m_bPaused)
            Idle();
        else if (ShouldRunAsync())
            m_asyncCycle->UpdateAsync();
        else
            m_syncCycle->Update();
    }
    LogInfo("Render thread ending\n");
    return 0;
}

void CRenderThread::OnExit() {
    m_syncCycle.reset();
    m_asyncCycle.reset();
    m_events = {};
    m_loop.Device().SetRenderThreadId(0);
}

bool CRenderThread::ShouldPause() const {
    return m_loop.context.bInBackground ||
           (m_loop.output.GetFrameSettings().bPauseInStandby &&
            vr_internal::VRSystem()->GetTrackedDeviceActivityLevel(
                vr::k_unTrackedDeviceIndex_Hmd) == vr::DeviceActivityLevel_Standby);
}

void CRenderThread::SetPaused(bool bPaused) {
    // Acts only when the state changes. A pause first completes the asynchronous cycle's present;
    // on the way out the vsync count that WaitForPresent returns is dropped, so no frame record
    // takes it up.
    if (std::exchange(m_bPaused, bPaused) == bPaused)
        return;
    // The vsyncs of a pause are no dropped frames.
    if (bPaused)
        m_asyncCycle->FinishPresent();
    else
        m_steps.WaitForPresent();

    if (vr::CSystemLayer* pSystemLayer = m_loop.pSystemLayer)
        bPaused ? pSystemLayer->HandleCompositorPaused() : pSystemLayer->HandleCompositorResumed();
}

void CRenderThread::Idle() {
    ThreadSleep(k_unPauseMs);

    // The value that the application's next frame waits for.
    const CPresentFence& fence = m_loop.Device().GetPresentFence();
    // From a target of 41, 42 is signalled, so that an application waiting on the fence is not
    // left hanging through the pause.
    m_loop.Device().SignalPresentFence(fence.GetHandle(), fence.GetCount().ulTarget + 1);
    m_steps.Present(false, RenderWait_None);
}

void CRenderThread::KeepState() {
    const unsigned unChanges = m_loop.context.compositorState.GetChangeCount();
    // Written into a stalled block's copy, the fields would be lost, and counted as written.
    const auto pState = m_loop.LockState();
    if (!pState.IsHeld())
        return;
    // A third of a second of quiet after the last write found, or less at a slow frame rate.
    constexpr unsigned k_unQuietTurns = 30;
    // Thirty turns take 333 ms at 90 turns a second, but 500 ms at 60, where this bound is the
    // shorter.
    constexpr os::Duration k_quietAtMost = std::chrono::milliseconds(400);
    m_keptState.TendAndLog(*pState, unChanges, k_unQuietTurns, k_quietAtMost,
                           "the compositor's shared state", m_scribbles);
    // Its clients' copy, whatever another process wrote there.
    m_loop.Device().GetPresentFence().Publish(*pState);
}

// The order settles conflicts: a direct driver rules the asynchronous cycle out whatever else
// holds, and the lattice renderer brings it in even where the async mode is disabled. The lock is
// taken only for the last test, which needs the shared block.
bool CRenderThread::ShouldRunAsync() const {
    if (vr_internal::VRDriverDirectInternal())
        return false;
    if (m_loop.output.UsesLatticeRenderer())
        return true;

    const CGraphicsDevice& device = m_loop.Device();
    if (!device.IsAsyncReprojectionSupported() || m_loop.output.IsAsyncModeDisabled())
        return false;
    if (m_loop.output.HasVirtualDisplay() && !device.HasInProcessVirtualDisplay())
        return false;

    const auto pState = m_loop.LockState();
    return !SceneInfo_t(*pState).Is(pState->unDisableReprojectionProcessId);
}
