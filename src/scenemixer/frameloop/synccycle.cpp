/*
 * Runs one whole frame in lockstep with the scene application: it wakes the application with new
 * poses, waits for its frame, renders and presents that once or several times, then waits for the
 * running start and publishes the timing. Update calls the steps in order, and a Cycle_t carries
 * their results from one to the next. The number of presents is decided in the first pass, and
 * holds over into the next cycle's first pass. With a direct driver, the wait goes through the
 * driver, which also hands out the texture indices that the next cycle checks frames against.
 */
#include "scenemixer/frameloop/synccycle.h"

#include "scenemixer/frameloop/clientposes.h"
#include "scenemixer/output/deviceproperties.h"
#include "scenemixer/output/graphicsdevice.h"
#include "tandril/internal/driverdirectinternal.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/tandril_api.h"
#include "vrcommon/paths/lazypathhandle.h"
#include "vrcommon/paths/systemvalues.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

namespace {

constexpr uint32_t k_unFrameTimeoutMs = 80;
constexpr float k_flFullyVisibleAlpha = 0.99f;
constexpr uint32_t k_unStepPollMs = 10;

/// Added to the parts of a frame's GPU time where the whole cannot be measured.
constexpr float k_flAssumedGpuSlackMs = 0.2f;
/// Each a wait of the driver's own length.
constexpr uint32_t k_unMostDriverPresentWaits = 10;

/// What an application has asked for in place of the automatic choice of interleaving.
struct ReprojectionWishes_t {
    bool bSinglePresent = false;
    bool bHalfRate = false;
    bool bAlwaysReproject = false; ///< Every frame, with poses from just before its vsync.
};

ReprojectionWishes_t GetWishes(const CompositorSharedState_t& state) {
    const SceneInfo_t scene(state);
    if (scene.Is(state.unDisableReprojectionProcessId))
        return {.bSinglePresent = true};
    return {.bSinglePresent = scene.Is(state.unForceInterleavedOffProcessId),
            .bHalfRate = scene.Is(state.unForceInterleavedOnProcessId),
            .bAlwaysReproject = scene.Is(state.unForceAlwaysOnReprojectionProcessId)};
}

float ReadTransferLatencyMs() {
    static constinit CLazyPathHandle s_latency("/transferlatencyms");
    const vr::CPropertyAccessor properties(vr_internal::VRProperties());
    return vr::CPathAccessor(vr_internal::VRPaths())
        .Get<float>(properties.TrackedDeviceToPropertyContainer(vr::k_unTrackedDeviceIndex_Hmd),
                    s_latency.Get());
}

} // namespace

// Lives for one Update and is filled step by step, so a field holds nothing useful until its step
// has run: timing and poses come from ReleaseClients, the frame, submission and wishes from
// TakeFrame, the record's last parts from CompleteRecord.
struct CSyncCycle::Cycle_t {
    PhotonTiming_t timing;
    double flVsyncTime;   ///< Of the vsync that shows the last present.
    double flDisplayTime; ///< What the poses are predicted for.
    DevicePoses_t poses;

    SceneFrame_t frame;
    SubmissionSlot_t submission; ///< All zero unless the frame is new.
    vr::SharedTextureHandle_t ulSyncTexture;
    uint32_t unSwapTextureSetVersion;
    ReprojectionWishes_t wishes;
    /// The application has missed its time: the system layer keeps to the compositor's poses.
    bool bLate;
    bool bRepredicted;
    bool bTextureIndicesValid;

    vr::FrameTiming_t record;
    // Read from the newest published record, thus of an earlier cycle. It feeds the choice of
    // interleaving, and stands in where this cycle's own measurement is of no use.
    float flLastTotalGpuMs;
    float flVirtualDisplaySlipMs;
    CStopwatch cpuTime;
    double flPosesReadyTime;
    double flUpdateStartTime;
    double flUpdateEndTime;
    double flRenderStartTime;
};

CSyncCycle::CSyncCycle(const FrameLoop_t& loop, CFrameSteps& steps, const FrameEvents_t& events,
                       CAsyncCycle& asyncCycle)
    : m_loop(loop), m_steps(steps), m_events(events), m_asyncCycle(asyncCycle),
      m_pDriverDirect(vr_internal::VRDriverDirectInternal()),
      m_bSystemLayerUsesAppPoses(
          ReadDeviceProperty<bool>(vr::Prop_ForceSystemLayerUseAppPoses_Bool).value_or(false)) {
    if (m_bSystemLayerUsesAppPoses)
        LogInfo("Driver requests system layer use app poses.");
}

void CSyncCycle::Update() {
    const CThreadWatchdogLocation location("CRenderThread::Update");
    if (!WaitForSingleStep())
        return;

    // The application may be waiting for the present fence, which this cycle never signals.
    const bool bWasAsynchronous = m_asyncCycle.Stop();
    // The zeroes matter: PresentFrame and WaitForLastPresent add to the counters and times in the
    // record, and bTextureIndicesValid is only ever or-ed into.
    Cycle_t cycle{};
    ReleaseClients(cycle);
    WaitForVirtualDisplay(cycle);

    cycle.flUpdateStartTime = GetSecondsSinceStart();
    WaitForFrame();
    // Has to follow WaitForFrame, since IsLate goes by what OnFrameWait has just recorded.
    TakeFrame(cycle);
    UseSubmittedPoses(cycle);
    RefreshSwapTextureSets(cycle.unSwapTextureSetVersion);
    cycle.flUpdateEndTime = GetSecondsSinceStart();

    CGraphicsDevice& device = m_loop.Device();
    if (!bWasAsynchronous)
        device.AcquireSync(cycle.ulSyncTexture);
    // With a direct driver the handoff is complete only after the driver has acquired the frame,
    // so WaitForDriver sets the event instead.
    if (!m_pDriverDirect)
        m_events.pHandoffComplete->Set();

    // Taken once before the passes, since each counts its own vsync from this one.
    cycle.flVsyncTime = m_steps.GetPresentVsyncTime(cycle.timing);
    cycle.flRenderStartTime = GetSecondsSinceStart();
    // The first pass decides how many there are.
    for (uint32_t unPass = 0;
         unPass < m_interleaving.GetPresentsPerFrame() && !m_loop.context.IsQuitting(); ++unPass) {
        PresentFrame(cycle, unPass);
    }
    // Comes before the test for quitting, so that an acquired sync texture is released on that way
    // out too.
    device.ReleaseSync();
    if (m_loop.context.IsQuitting())
        return;

    // Cycles that reproject have done this waiting in Repredict.
    if (!m_interleaving.IsActive() && !cycle.wishes.bAlwaysReproject)
        WaitForRunningStart(cycle);
    PublishFrame(cycle);
}

bool CSyncCycle::WaitForSingleStep() const {
    CMixerContext& context = m_loop.context;
    // The step is taken only while stepping is on, and lets one cycle through. The wait may last
    // for minutes, hence the check-ins with the watchdog.
    while (context.controls.bSingleFrameStepping && !context.controls.singleFrameStep.Take()) {
        if (context.IsQuitting())
            return false;
        ThreadWatchdogCheckin();
        ThreadSleep(k_unStepPollMs);
    }
    return true;
}

vr::DriverDirectFrameTiming_t CSyncCycle::GetDriverTiming() const {
    // Without a driver the flags stay 0, which makes ReleaseClients predict and throttle by 0
    // frames.
    vr::DriverDirectFrameTiming_t timing{.unSize = sizeof(timing)};
    if (m_pDriverDirect) {
        VR_TRACE_SCOPE("CRenderThread::Update", "Direct->GetFrameTiming()");
        m_pDriverDirect->GetFrameTiming(&timing);
    }
    return timing;
}

void CSyncCycle::ReleaseClients(Cycle_t& cycle) {
    cycle.cpuTime.Start();
    cycle.timing = m_loop.RefreshTiming();
    const vr::ETrackingUniverseOrigin eOrigin = m_loop.LockState()->GetTrackingSpace();
    const uint32_t unFlags = GetDriverTiming().unReprojectionFlags;
    const CClientPoses poses(
        m_loop,
        {eOrigin, cycle.timing, m_steps.GetPresentVsyncTime(cycle.timing),
         (unFlags & vr::ReprojectionFlag_PredictedFramesMask) >> vr::k_unPredictedFramesShift,
         (unFlags & vr::ReprojectionFlag_ThrottledFramesMask) >> vr::k_unThrottledFramesShift,
         m_steps.lastPresent.bFullscreen});
    EtwWriteStringF("[Compositor] Predicting: %fms %fms", poses.GetRenderPredictionMs(),
                    poses.GetGamePredictionMs());
    {
        const auto pState = m_loop.LockState();
        poses.Publish(*pState);
        // TakeFlags clears the flag as it reads it, so these modes are switched off once after the
        // slots were in use, not in each cycle.
        if (TakeFlags(pState->unStateFlags, CompositorState_FrameSlotsInUse)) {
            SetFlags(pState->unModeFlags,
                     CompositorMode_MotionSmoothingActive |
                         CompositorMode_MotionSmoothingSupported | CompositorMode_Reserved,
                     false);
        }
    }

    cycle.flDisplayTime = poses.GetDisplayTime();
    cycle.poses = poses.GetRenderPoses();
    // Comes after Publish, so only the compositor's own copy is predicted anew, and clients keep
    // the poses they were given.
    if (vr_internal::SceneMixerSystemInternal()->HasSystemBehaviorFlag(
            vr::SystemBehaviorFlag_HoldPoses)) {
        PredictPoses(eOrigin, cycle.flDisplayTime, cycle.poses);
    }
    m_steps.DoNonRenderingWork(cycle.poses, m_steps.sceneWatch.IsMissingFrames(), cycle.timing);
    cycle.cpuTime.Stop();

    cycle.flPosesReadyTime = GetSecondsSinceStart();
    EtwWriteString("[Compositor] Poses Ready for Client");
    m_loop.context.events.pNewPose->Set();
    m_loop.context.SendOverlayVSyncEvent();
}

void CSyncCycle::WaitForVirtualDisplay(Cycle_t& cycle) const {
    CGraphicsDevice& device = m_loop.Device();
    vr::IVRVirtualDisplay* pDisplay =
        device.HasInProcessVirtualDisplay() ? vr::VRVirtualDisplay() : nullptr;
    if (!pDisplay)
        return;

    VR_TRACE_SCOPE("CRenderThread::Update", "if HasVirtualDisplayPlugin");
    pDisplay->WaitForPresent();
    float flSecondsSinceVsync = 0;
    uint64_t ulCounter = 0;
    if (pDisplay->GetTimeSinceLastVsync(&flSecondsSinceVsync, &ulCounter)) {
        // A positive time means that the vsync has passed, and is kept as slip for GetTotalGpuMs.
        // Otherwise the vsync lies ahead: -0.002 s gives a wait until 2 ms from now.
        if (flSecondsSinceVsync > 0) {
            cycle.flVirtualDisplaySlipMs = SecondsToMs(flSecondsSinceVsync);
            EtwWriteStringF(
                "[Compositor] Adding %fms to compositor timing for virtual display driver slip",
                cycle.flVirtualDisplaySlipMs);
        } else {
            m_steps.WaitUntil(GetSecondsSinceStart() - flSecondsSinceVsync);
        }
    }
    device.SetUseDeferredContext(false);
    device.Flush();
}

bool CSyncCycle::IsSceneWorthWaitingFor() const {
    // An application is given time only where its frame would be seen in full. While it fades,
    // hangs or stands behind the dashboard, a timeout of 0 keeps the compositor from being slowed
    // by it.
    return m_loop.frameManager.GetSceneAlpha() >= k_flFullyVisibleAlpha &&
           m_loop.frameManager.GetSceneAlphaTarget() >= k_flFullyVisibleAlpha &&
           !m_steps.sceneWatch.IsNotResponding() && !IsDashboardVisible();
}

void CSyncCycle::WaitForFrame() {
    const uint32_t unTimeoutMs = IsSceneWorthWaitingFor() ? k_unFrameTimeoutMs : 0;
    EtwWriteStringF("[Compositor] frameTimeout( %d ms )", unTimeoutMs);
    VR_TRACE_SCOPE("CRenderThread::Update", "GetNewFrameEvent->Wait(%s)", unTimeoutMs ? "n" : "0");
    const bool bGotFrame =
        !m_loop.context.bNoWait && m_loop.context.events.pNewFrame->Wait(unTimeoutMs);
    EtwWriteString(bGotFrame ? "Got new frame!" : "Timed out waiting for new frame.");
    // With bNoWait the event is not looked at, and the cycle counts as one without a frame.
    m_steps.sceneWatch.OnFrameWait(bGotFrame);
}

void CSyncCycle::TakeFrame(Cycle_t& cycle) {
    // Asked again after the wait, for the frame just missed may be the tenth, which turns the
    // application to not responding.
    const bool bWorthWaitingFor = IsSceneWorthWaitingFor();
    {
        const auto pState = m_loop.LockState();
        cycle.frame = TakeSceneFrame(*pState);
        if (cycle.frame.bNew)
            cycle.submission = GetNewestSubmission(*pState);

        cycle.bLate = IsLate(cycle.frame, bWorthWaitingFor);
        // A new frame's images are read in a late cycle too, by the passes or by a driver that
        // composes by itself, and only the sync texture tells that the application's work on them
        // has finished: without it an image may still hold the frame drawn there before. Showing
        // the frame before instead would leave an application that counts round its set an image
        // ahead of the driver's chain, and would never show an application's last frame.
        cycle.ulSyncTexture = std::exchange(pState->ulSyncTexture, 0);
        pState->queryHandles = {};

        cycle.wishes = GetWishes(*pState);
        cycle.unSwapTextureSetVersion = pState->unSwapTextureSetVersion;
        const vr::FrameTiming_t newest = GetNewestFrameTiming(*pState);
        cycle.flLastTotalGpuMs = newest.flTotalRenderGpuMs;
        EtwWriteStringF("[Compositor] NewFrame idx=%d", newest.unFrameIndex + 1);
    }

    // Replaces the application's wishes altogether. The driver test has to follow, as it takes
    // back the bAlwaysReproject set here.
    if (m_loop.output.IsAsyncModeDisabled())
        cycle.wishes = {.bSinglePresent = true, .bAlwaysReproject = true};
    if (m_pDriverDirect)
        cycle.wishes.bAlwaysReproject = false;
}

bool CSyncCycle::IsLate(const SceneFrame_t& frame, bool bWorthWaitingFor) {
    if (!m_bSystemLayerUsesAppPoses)
        return false;

    CSceneWatch& watch = m_steps.sceneWatch;
    // Where the client chooses its texture index, missing frames alone do not make a scene late
    // that is worth waiting for; they only keep a late one late. Where the driver chooses, one
    // missing frame is enough.
    const bool bLate = !bWorthWaitingFor || (watch.IsMissingFrames() &&
                                             (m_bLastCycleLate || !m_bClientChoosesTextureIndex));
    if (m_bClientChoosesTextureIndex)
        return bLate;

    const bool bSceneAlone = m_loop.Device().GetComposition().GetDriverDirectLayerMode() ==
                             EDriverDirectLayerMode::Scene;
    const PerEye_t<uint32_t> indices{frame.layers[vr::Eye_Left].textures.unIndex,
                                     frame.layers[vr::Eye_Right].textures.unIndex};
    // The driver last handed out these indices. With {2, 2} expected and {1, 1} delivered, the
    // frame is late though it came in time.
    if (!watch.IsTimedOut() && indices != m_lastGoodTextureIndices) {
        // The frame went into textures that the driver has moved on from.
        if (bSceneAlone)
            watch.CountAsTimedOut();
        return true;
    }
    // Outside the Scene mode, a cycle without a new frame is late too.
    return bLate || (!bSceneAlone && (!frame.bNew || watch.IsTimedOut()));
}

void CSyncCycle::UseSubmittedPoses(Cycle_t& cycle) {
    const PerEye_t<vr::TrackedDevicePose_t>& renderPoses = cycle.submission.renderPoses;
    if (cycle.frame.bNew) {
        SetEyeTransforms(m_loop.Device().GetComposition(), cycle.submission,
                         cycle.frame.scene.eOrigin);
        m_steps.sceneWatch.SetRenderedHead(renderPoses[vr::Eye_Right].xfDeviceToAbsoluteTracking);
    }
    // The system layer then moves with the application's image: with its newest pose, or, when no
    // new frame came, with that of the frame before.
    if (m_bSystemLayerUsesAppPoses && !cycle.bLate) {
        cycle.poses[vr::k_unTrackedDeviceIndex_Hmd].xfDeviceToAbsoluteTracking =
            cycle.frame.bNew ? renderPoses[vr::Eye_Left].xfDeviceToAbsoluteTracking
                             : m_steps.sceneWatch.GetRenderedHead();
    }
}

void CSyncCycle::RefreshSwapTextureSets(uint32_t unVersion) {
    // A failure leaves the old version in place, so the creation is tried again in each cycle; the
    // log line and the reconnect request come once until a success.
    if (!m_pDriverDirect || unVersion == m_unSwapTextureSetVersion)
        return;
    LogInfo("Creating swap texture sets (version: %d)\n", unVersion);
    const vr::EVRInitError eError =
        m_loop.Device().GetComposition().RefreshDriverDirectResolveTextures();
    if (!eError) {
        m_unSwapTextureSetVersion = unVersion;
        m_bSwapTextureSetFailureLogged = false;
    } else if (!std::exchange(m_bSwapTextureSetFailureLogged, true)) {
        LogInfo("Recreating swap texture sets FAILED: %d\n", eError);
        PostGlobalEvent(vr::VREvent_Compositor_RequestDisconnectReconnect);
    }
}

void CSyncCycle::PresentFrame(Cycle_t& cycle, uint32_t unPass) {
    CGraphicsDevice& device = m_loop.Device();
    const double flInterval = cycle.timing.flFrameInterval;
    // At an interval of 11.1 ms, pass 1 counts from a vsync 11.1 ms after the cycle's.
    const double flLastVsyncTime = cycle.flVsyncTime + unPass * flInterval;
    const bool bRollingLatch = m_steps.IsRollingLatchWanted(cycle.timing);
    device.SetUseDeferredContext(bRollingLatch);
    // In pass 0 this is still the last cycle's decision, as DecideInterleaving runs only after
    // that pass is rendered.
    if (m_interleaving.IsActive() || cycle.wishes.bAlwaysReproject)
        Repredict(cycle, flLastVsyncTime);

    cycle.cpuTime.Start();
    m_steps.RenderFrame({.frame = cycle.frame,
                         .poses = cycle.poses,
                         .flVsyncTime = flLastVsyncTime + flInterval,
                         .flDisplayTime = cycle.flDisplayTime,
                         // Half of the frame for what it waits on, the rest to draw it.
                         .flComposeDeadline = flLastVsyncTime + flInterval / 2,
                         .bRepeat = unPass > 0 || cycle.bLate,
                         .bHalfRate = cycle.wishes.bHalfRate,
                         .bRepredicted = cycle.bRepredicted});
    cycle.cpuTime.Stop();

    const bool bDeviceRepeats = unPass > 0 && device.RepeatsFramesItself();
    if (!bDeviceRepeats)
        WaitForLastPresent(cycle, unPass);
    // Comes before ChooseRenderWait and the loop's test in Update, which both read the number of
    // presents it settles.
    if (unPass == 0)
        DecideInterleaving(cycle);
    if (bRollingLatch)
        m_steps.LateLatch(cycle.timing, flLastVsyncTime + flInterval);

    m_steps.Present(false, ChooseRenderWait(cycle, unPass));
    ++cycle.record.unNumFramePresents;
    if (bDeviceRepeats)
        m_steps.lastPresent.flSecondsToVsync += cycle.timing.flFrameInterval;
}

void CSyncCycle::Repredict(Cycle_t& cycle, double flLastVsyncTime) {
    cycle.record.flCompositorIdleCpuMs +=
        SecondsToMs(m_steps.WaitUntil(flLastVsyncTime - k_flRunningStartSeconds));
    EtwWriteString("Running Start (reprojecting)");

    cycle.bRepredicted = true;
    cycle.flDisplayTime = cycle.timing.GetDisplayTime(flLastVsyncTime, 1);
    EtwWriteStringF("[Compositor] Re-predicting( %f ms )",
                    SecondsToMs(cycle.flDisplayTime - GetSecondsSinceStart()));

    const vr::ETrackingUniverseOrigin eOrigin = cycle.frame.scene.eOrigin;
    // Two predictions go through cycle.poses: the first is published for clients, the second
    // overwrites it for the compositor's own passes. Publishing after the second call would hand
    // clients the compositor's set.
    PredictPoses(eOrigin, cycle.flDisplayTime, cycle.poses, true);
    m_loop.LockState()->renderPoses = cycle.poses;
    PredictPoses(eOrigin, cycle.flDisplayTime, cycle.poses);
}

void CSyncCycle::WaitForLastPresent(Cycle_t& cycle, uint32_t unPass) {
    const double flStartTime = GetSecondsSinceStart();
    const uint32_t unVsyncs = m_steps.WaitForPresent();
    const float flWaitMs = SecondsToMs(GetSecondsSinceStart() - flStartTime);
    cycle.record.flWaitForPresentCpuMs += flWaitMs;
    if (unPass == 0)
        cycle.record.flCompositorIdleCpuMs += flWaitMs;

    // A device that shows each interleaved frame twice takes two vsyncs for one present, so 3
    // vsyncs mean one dropped frame there and two elsewhere.
    const uint32_t unExpected =
        m_loop.Device().RepeatsFramesItself() && m_interleaving.IsActive() ? 2 : 1;
    // Also keeps the unsigned difference from wrapping round when no vsync has passed.
    if (unVsyncs > unExpected) {
        cycle.record.unNumDroppedFrames += unVsyncs - unExpected;
        EtwWriteStringF("[Compositor] Detected dropped frames: %d", unVsyncs - unExpected);
    }
}

void CSyncCycle::DecideInterleaving(const Cycle_t& cycle) {
    // The first case that fits wins: the driver, then the forced throttle, then the application's
    // wishes, of which half rate beats a single present. The automatic choice is left for the
    // rest, by the last known GPU time against the frame interval.
    if (m_pDriverDirect) {
        m_interleaving.Force(1);
    } else if (const uint32_t unForced = m_loop.context.controls.unForcedThrottleFrames) {
        m_interleaving.Force(unForced);
    } else if (cycle.wishes.bHalfRate || cycle.wishes.bSinglePresent) {
        m_interleaving.Force(cycle.wishes.bHalfRate ? 2 : 1);
    } else {
        m_interleaving.Update(cycle.flLastTotalGpuMs, SecondsToMs(cycle.timing.flFrameInterval),
                              cycle.wishes.bAlwaysReproject,
                              m_loop.Device().IsRenderWaitAvailable() &&
                                  m_steps.sceneWatch.GetTimedOutCount() == 0);
    }
}

RenderWaitMode CSyncCycle::ChooseRenderWait(const Cycle_t& cycle, uint32_t unPass) const {
    if (m_steps.sceneWatch.GetTimedOutCount() != 0)
        return RenderWait_NoWait;
    if (!m_interleaving.IsActive())
        return cycle.wishes.bAlwaysReproject ? RenderWait_NoWait : RenderWait_Wait;

    // With two presents and a device that does not repeat, pass 0 waits and pass 1 does not; with
    // one that repeats, it is the other way round.
    const bool bLast = unPass + 1 == m_interleaving.GetPresentsPerFrame();
    return bLast == m_loop.Device().RepeatsFramesItself() ? RenderWait_Wait : RenderWait_NoWait;
}

void CSyncCycle::WaitForRunningStart(Cycle_t& cycle) {
    const PresentGpuTimes_t& gpu = m_steps.lastGpuTimes;
    // Only an undisturbed cycle tells the slack, the part of the GPU time that no work accounts
    // for: 9.0 ms measured with 5.0, 2.0 and 1.5 ms of work gives 0.5 ms. The clamp keeps one odd
    // measurement from spoiling the mean.
    if (!m_bLastCycleRepredicted && cycle.record.unNumDroppedFrames == 0 && gpu.flTotalGpuMs > 0) {
        const float flBusyMs = cycle.submission.flPreSubmitGpuMs + gpu.flCompositorGpuMs +
                               cycle.submission.flPostSubmitGpuMs;
        m_renderSlack.Push(std::clamp(gpu.flTotalGpuMs - flBusyMs, 0.0f, 1.0f));
    }

    EtwWriteString("[Compositor] Begin Running Start");
    const double flStartTime = GetSecondsSinceStart();
    if (m_pDriverDirect) {
        WaitForDriver(cycle);
    } else {
        cycle.record.unNumMisPresented = cycle.record.unNumFramePresents - 1;
        m_steps.WaitUntil(m_steps.GetPresentVsyncTime(cycle.timing) - k_flRunningStartSeconds);
    }
    cycle.record.flCompositorIdleCpuMs = SecondsToMs(GetSecondsSinceStart() - flStartTime);
    EtwWriteString("[Compositor] End Running Start");
}

void CSyncCycle::WaitForDriver(Cycle_t& cycle) {
    {
        VR_TRACE_SCOPE("CRenderThread::Update", "Direct->WaitForAcquire()");
        m_pDriverDirect->WaitForAcquire();
    }
    m_events.pHandoffComplete->Set();
    {
        VR_TRACE_SCOPE("CRenderThread::Update", "Direct->WaitForPresent()");
        WaitForDriverPresent();
    }

    // A driver that reports no presents has nothing to say about this frame, and the cycle's own
    // counts stay.
    if (const vr::DriverDirectFrameTiming_t timing = GetDriverTiming(); timing.unNumFramePresents) {
        cycle.record.unNumFramePresents = timing.unNumFramePresents;
        cycle.record.unNumMisPresented = timing.unNumMisPresented;
        cycle.record.unNumDroppedFrames = timing.unNumDroppedFrames;
        cycle.record.unReprojectionFlags = timing.unReprojectionFlags;
    }

    for (const uint32_t unLayer : {0, 1}) {
        VR_TRACE_SCOPE("CRenderThread::Update", "Direct->GetNextLayerIndex()");
        uint32_t runIndices[2] = {};
        if (m_pDriverDirect->GetNextSwapTextureSetIndex(unLayer, runIndices)) {
            cycle.bTextureIndicesValid |= m_loop.Device().RouteDriverDirectLayerIndices(
                unLayer, std::to_array(runIndices), m_lastGoodTextureIndices);
        }
    }
    // These are what IsLate expects of the next frame. Without valid ones the block keeps the
    // older indices.
    if (cycle.bTextureIndicesValid)
        m_loop.LockState()->lastValidTextureIndices = m_lastGoodTextureIndices;
    m_steps.AdoptNewestVsync();
}

void CSyncCycle::WaitForDriverPresent() {
    // One frame is in flight at a time. While the driver still presents one, it may read the
    // textures of that frame, and the application, counting round its set, would soon be handed
    // one of them. So a late driver is waited for; one that stays silent is given up on.
    for (uint32_t unWait = 0; unWait < k_unMostDriverPresentWaits; ++unWait) {
        if (m_pDriverDirect->WaitForPresent() || m_loop.context.IsQuitting())
            return;
        ThreadWatchdogCheckin();
    }
}

// Read again in each cycle, so a change of the property takes effect in the next. A property that
// is missing counts as false, and the log line comes once.
void CSyncCycle::ReadSubmissionMode() {
    m_bClientChoosesTextureIndex =
        ReadDeviceProperty<bool>(vr::Prop_Hmd_AllowsClientToControlTextureIndex).value_or(false);
    if (!m_bClientChoosesTextureIndex && !std::exchange(m_bLegacySubmissionLogged, true)) {
        LogInfo("HMD is using legacy frame submission mechanism via "
                "Prop_Hmd_AllowsClientToControlTextureIndex = false");
    }
}

// Reads the three parts of the GPU time out of the record, so CompleteRecord has to fill them in
// first.
float CSyncCycle::GetTotalGpuMs(const Cycle_t& cycle) const {
    const vr::FrameTiming_t& record = cycle.record;
    const float flMeasuredMs = m_steps.lastGpuTimes.flTotalGpuMs;
    const float flBusyMs =
        record.flPreSubmitGpuMs + record.flPostSubmitGpuMs + record.flCompositorRenderGpuMs;
    if (flMeasuredMs == 0) {
        // Parts of 4.0, 1.0 and 2.0 ms with a slip of 0.5 ms give 7.7 ms.
        const float flEstimateMs = flBusyMs + k_flAssumedGpuSlackMs + cycle.flVirtualDisplaySlipMs;
        EtwWriteStringF(
            "[Compositor] Estimated total render gpu: %.4f (Comp=%.2f App=%.2f+%.2f Slip=%.2f",
            flEstimateMs, record.flCompositorRenderGpuMs, record.flPreSubmitGpuMs,
            record.flPostSubmitGpuMs, cycle.flVirtualDisplaySlipMs);
        return flEstimateMs;
    }

    // Around a reprojection the measurement includes the wait for it.
    const bool bOnePresent = record.unNumFramePresents == 1;
    if (bOnePresent && cycle.wishes.bAlwaysReproject)
        return flMeasuredMs;
    // An earlier total takes the place of a measurement that has the wait in it.
    if (bOnePresent && cycle.bRepredicted)
        return cycle.flLastTotalGpuMs;
    // Several presents, or a reprojection in the cycle before, also spoil the measurement, so the
    // total is rebuilt from the parts and the mean slack.
    return !bOnePresent || m_bLastCycleRepredicted ? m_renderSlack.GetMean() + flBusyMs
                                                   : flMeasuredMs;
}

void CSyncCycle::CompleteRecord(Cycle_t& cycle, double flVsyncTime) const {
    vr::FrameTiming_t& record = cycle.record;
    const double flVsyncs = record.unNumFramePresents + record.unNumDroppedFrames;
    record.unFrameIndex = m_steps.records.TakeSerial();
    record.unReprojectionFlags |= m_interleaving.GetFlags();
    // Goes back to the start of the frame: one present and one dropped frame at 11.1 ms put it
    // 22.2 ms before the vsync. CopyClientTiming and ToRecordMs both count from it, so it is set
    // ahead of them.
    record.flSystemTimeInSeconds = flVsyncTime - flVsyncs * cycle.timing.flFrameInterval;
    record.headPose = cycle.poses[vr::k_unTrackedDeviceIndex_Hmd];

    const bool bHasFrame = cycle.frame.bNew && m_steps.sceneWatch.GetTimedOutCount() == 0;
    if (bHasFrame) {
        CopyClientTiming(record, cycle.submission);
        record.flPreSubmitGpuMs = cycle.submission.flPreSubmitGpuMs;
        record.flPostSubmitGpuMs = cycle.submission.flPostSubmitGpuMs;
    }
    record.flCompositorRenderGpuMs = m_steps.lastGpuTimes.flCompositorGpuMs;
    record.flTotalRenderGpuMs = GetTotalGpuMs(cycle);
    if (bHasFrame) {
        // 14 ms of GPU time at an interval of 11.1 ms gives 2, the second vsync.
        record.unVsyncsUntilReady = record.unVsyncsUntilFirstView =
            1 + static_cast<uint32_t>(record.flTotalRenderGpuMs /
                                      SecondsToMs(cycle.timing.flFrameInterval));
    }

    const auto ToRecordMs = [&](double flTime) {
        return SecondsToMs(flTime - record.flSystemTimeInSeconds);
    };
    record.flNewPosesReadyMs = ToRecordMs(cycle.flPosesReadyTime);
    record.flCompositorUpdateStartMs = ToRecordMs(cycle.flUpdateStartTime);
    record.flCompositorUpdateEndMs = ToRecordMs(cycle.flUpdateEndTime);
    record.flCompositorRenderStartMs = ToRecordMs(cycle.flRenderStartTime);
    record.flCompositorRenderCpuMs = SecondsToMs(cycle.cpuTime.GetElapsedSeconds());
    record.flPresentCallCpuMs = m_steps.lastPresent.flPresentCallMs;
    record.flTransferLatencyMs = ReadTransferLatencyMs();
}

void CSyncCycle::PublishFrame(Cycle_t& cycle) {
    const double flVsyncTime = m_steps.GetPresentVsyncTime(cycle.timing);
    const double flInterval = cycle.timing.flFrameInterval;
    const double flTargetTime = flVsyncTime + flInterval;
    // Rounded, since measured times are seldom exact multiples: 22.3 ms at an interval of 11.1 ms
    // gives 2. In the first cycle there is no earlier target, and the result is 1.
    const auto unVsyncs = static_cast<uint32_t>(
        std::lround((flTargetTime - m_flLastTargetTime.value_or(flVsyncTime)) / flInterval));
    m_flLastTargetTime = flTargetTime;
    m_bLastCycleLate = cycle.bLate;

    ReadSubmissionMode();
    // Has to run before m_bLastCycleRepredicted is updated, because GetTotalGpuMs still needs the
    // last cycle's value.
    CompleteRecord(cycle, flVsyncTime);
    m_bLastCycleRepredicted = cycle.bRepredicted;
    m_loop.context.unDroppedFrames += cycle.record.unNumDroppedFrames;

    const uint32_t unTimedOut = m_steps.sceneWatch.GetTimedOutCount();
    const bool bHasDepth =
        cycle.frame.layers[vr::Eye_Left].eSubmitFlags & vr::Submit_TextureWithDepth;
    // Held to the end, so that clients see the vsync ids, flags and timing change together.
    const auto pState = m_loop.LockState();
    pState->unPresentedVsyncId = pState->unCurrentVsyncId + unVsyncs;
    m_steps.PublishVsync(*pState, pState->unPresentedVsyncId, flTargetTime, cycle.timing);
    // Only WaitForDriver can make the indices valid, so without a direct driver the flag is always
    // set.
    SetFlags(pState->unModeFlags, CompositorMode_LegacyFrameSubmission,
             !m_bClientChoosesTextureIndex || !cycle.bTextureIndicesValid);
    // The watch's count starts at 99, so an application that has yet to deliver a frame does not
    // give a first time-out.
    PublishFrameTiming(*pState, cycle.record,
                       {.flFrameInterval = cycle.timing.flFrameInterval,
                        .bHasDepth = bHasDepth && cycle.frame.bNew,
                        .bTimedOut = unTimedOut != 0,
                        .bFirstTimeOut = unTimedOut == 1});
}
