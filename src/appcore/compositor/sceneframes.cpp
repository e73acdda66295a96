#include "appcore/compositor/sceneframes.h"

#include "appcore/connection/appcore.h"
#include "appcore/connection/applicationtypes.h"
#include "vrcore/process.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

using namespace vr;

namespace {

constexpr uint32_t k_unHandoffTimeoutMs = 100;
/// The compositor takes a frame only once the application's work on it has ended, and waits up to
/// a second for that. Until it has, the textures are not the application's to write again.
constexpr uint32_t k_unMostHandoffWaits = 20;
/// How long a frame waits for the compositor to write its block again once another process cut it
/// short: the compositor does at its next turn, which a frame that it waits for may delay.
constexpr double k_flMostRewriteWaitSeconds = 0.5;
constexpr uint32_t k_unHookBeginsFrame = 0x1337829;
constexpr uint32_t k_unSubmitBeginsFrame = 0x13377C5;

} // namespace

CSceneFrames::CSceneFrames(CSceneMixerClientBase& client, CCompositorConnection& connection,
                           const CSharedBlock<CompositorSharedState_t>& state,
                           const SceneMixerServices_t& services)
    : m_client(client), m_textures(client.GetSharedTextures()), m_connection(connection),
      m_state(state), m_services(services) {}

void CSceneFrames::Reset() {
    m_frame = {};
    if (const auto pState = m_state.Lock()) {
        m_frame.clock = VsyncClock_t::Of(*pState);
        m_frame.unTargetVsyncId = pState->unPresentedVsyncId;
        m_frame.unPredictedVsyncId = pState->unPresentedVsyncId + pState->unFramesPredicted;
    }
}

bool CSceneFrames::IsSceneApplication() const {
    return IsTypeAmong(m_services.core.GetApplicationType(),
                       {VRApplication_Scene, VRApplication_OpenXRScene, VRApplication_RoomView});
}

ESceneMixerError CSceneFrames::WaitGetPoses(Poses render, Poses game) {
    if (!IsSceneApplication())
        return SceneMixerError_IsNotSceneApplication;
    if (ILegacyInputPeer* pLegacyInput = m_services.peers.pLegacyInput)
        pLegacyInput->AdvanceFrameCounter();
    m_services.server.Reconnect();
    AwaitCompositorsBlock();

    if (!HasFocus() || m_modes.bRenderingSuspended) {
        WaitWithoutFocus(render, game);
        return SceneMixerError_DoNotHaveFocus;
    }

    m_frame.flWaitStartTime = GetSecondsSinceStart();
    const double flLast = m_frame.flLastWaitGetPosesTime;
    m_frame.flCpuFrameMs = flLast > 0 ? (m_frame.flWaitStartTime - flLast) * 1000 : 0;
    WaitForNewPoses();
    m_frame.flLastWaitGetPosesTime = GetSecondsSinceStart();

    const bool bImplicitTiming = m_modes.eTiming == SceneMixerTimingMode_Implicit;
    if (bImplicitTiming)
        AcquireAfterLateHandoff();
    TakePoses(render, game);
    MatchSimulation(render);
    m_client.AdjustPoses(render, game);

    for (Eye_t& eye : m_frame.eyes)
        eye.bSubmitted = false;
    m_frame.flSubmitCpuMs = 0;
    if (bImplicitTiming)
        BeginTextureWork();
    return SceneMixerError_None;
}

void CSceneFrames::AwaitCompositorsBlock() {
    // A block made anew holds zeros, the compositor's process id and the scene focus too, until
    // the compositor writes it again. A frame begun or submitted meanwhile would read that as a
    // loss of focus, and end half submitted, with its textures out of step with the compositor's.
    const double flEnd = GetSecondsSinceStart() + k_flMostRewriteWaitSeconds;
    while (m_connection.IsOpen() && m_state.GetUnlocked()->unCompositorProcessId == 0 &&
           GetSecondsSinceStart() < flEnd && m_connection.IsCompositorAlive()) {
        ThreadSleep(1);
    }
}

void CSceneFrames::WaitWithoutFocus(Poses render, Poses game) {
    m_textures.ReleaseSync();
    if (m_connection.IsOpen() && m_services.core.GetApplicationType() == VRApplication_OpenXRScene)
        Events().pNewPose->Wait(k_unPauseMs);
    else if (!m_modes.bRenderingSuspended)
        ThreadSleep(k_unPauseMs);

    if (const auto pState = m_state.Lock())
        CSceneMixerClientBase::CopyPoses(*pState, render, game);
}

void CSceneFrames::WaitForNewPoses() {
    const int32_t nTimeoutMs = m_state.Lock()->nPoseWaitTimeoutMs;
    VR_TRACE_SCOPE("CSceneMixerClient::WaitGetPoses", "WaitGetPoses ThreadId=%d",
                   ThreadGetCurrentId());
    if (m_modes.eTiming != SceneMixerTimingMode_ExplicitWithHandoff)
        PostPresentHandoff();

    IPC::IEvent& newPose = *Events().pNewPose;
    if (nTimeoutMs >= 0) {
        newPose.Wait(nTimeoutMs);
        return;
    }
    // Frames are being stepped through, which takes as long as it takes, unless nobody is there.
    while (!newPose.Wait(k_unPauseMs) && m_connection.IsCompositorAlive()) {
    }
}

void CSceneFrames::AdvanceSlots(const CompositorSharedState_t& state) {
    constexpr uint32_t k_unSlotCount = SharedTextureSet_t::k_unTextureCount;

    // Every composition that begins after a hand-off reads the slot handed over, and the mutex
    // comes back behind those begun before it alone: the slot after it is the next to write, also
    // after a frame that was begun and never completed, or when frame slots begin.
    m_frame.nFrameSlot = state.unStateFlags & CompositorState_FrameSlotsInUse
                             ? static_cast<int32_t>((m_frame.unCompletedSlot + 1) % k_unSlotCount)
                             : k_nNoFrameSlot;
    m_frame.bTextureSlotCounting = state.unModeFlags & CompositorMode_LegacyFrameSubmission;
    m_frame.unTextureSlot = m_frame.bTextureSlotCounting
                                ? (m_frame.unTextureSlot + 1) % k_unSlotCount
                                : state.lastValidTextureIndices[Eye_Left];
}

void CSceneFrames::TakeFrameId(CompositorSharedState_t& state) {
    m_frame.unTargetVsyncId = state.unPresentedVsyncId;
    m_frame.unPredictedVsyncId = state.unPresentedVsyncId + state.unFramesPredicted;
    m_frame.unFrameId = state.unNextFrameId++;
}

void CSceneFrames::TakePoses(Poses render, Poses game) {
    const auto pState = m_state.Lock();
    AdvanceSlots(*pState);
    TakeFrameId(*pState);
    CSceneMixerClientBase::CopyPoses(*pState, render, game);
    for (const EVREye eEye : {Eye_Left, Eye_Right}) {
        Eye_t& eye = m_frame.eyes[eEye];
        eye.unCompositorSlot = pState->lastValidTextureIndices[eEye];
        eye.renderPose = ReadShared(pState->renderPoses[k_unTrackedDeviceIndex_Hmd]);
        eye.xfEyeToHead = pState->eyeToHeadTransforms[eEye];
    }

    m_frame.ulPresentFenceValue = pState->ulPresentFenceTarget;
    m_frame.clock = VsyncClock_t::Of(*pState);
    m_frame.unGamePoseLead = pState->unFramesThrottled;
    m_frame.flFrameTime = pState->flTargetVsyncTime;
    m_frame.flPoseTime = pState->flPoseTime;
    m_frame.flPoseTimeOffset = pState->flPredictionSeconds;
    EtwWriteStringF("[Compositor Client] Received Idx=%d Id=%d",
                    pState->frameTimings.local.unNewestIndex, m_frame.unFrameId);
}

/// The synchronous cycle may take a frame only after the handoff has given up waiting for that.
void CSceneFrames::AcquireAfterLateHandoff() {
    if (!m_frame.bDescribed || !HandsOff() ||
        m_state.Lock()->unStateFlags & CompositorState_FrameSlotsInUse) {
        return;
    }
    if (Events().pHandoffComplete->Wait(0))
        m_textures.AcquireSync();
}

void CSceneFrames::BeginTextureWork() {
    if (HandsOff()) {
        const SharedTextureHandle_t ulFrameInfo = m_state.Lock()->ulFrameInfoBuffer;
        m_textures.CopyFrameInfo(ulFrameInfo, std::exchange(m_frame.bCompleted, false));
    }
    BeginGpuTiming();
    m_textures.FinishVulkanFrame();
}

void CSceneFrames::BeginGpuTiming() {
    m_textures.BeginFrameTiming();
    // An application that draws on a queue of its own gives the sync texture's device no work but
    // the copy of its eyes, which may wait for nothing: until then the device is idle.
    m_frame.bGpuBeginAtCopy = m_frame.bDrawsOnOwnQueue;
    if (!m_frame.bGpuBeginAtCopy)
        m_textures.MarkTimingEvent(ETimingEvent::Begin);
}

void CSceneFrames::EndGpuTiming() {
    m_textures.MarkTimingEvent(ETimingEvent::End);
    m_textures.EndFrameTiming();
}

void CSceneFrames::PostPresentHandoff() {
    if (!std::exchange(m_frame.bHandoffPending, false))
        return;
    VR_TRACE_SCOPE("CSceneMixerClient::PostPresentHandoff", "%s", "");
    const double flStartTime = GetSecondsSinceStart();

    EndGpuTiming();
    if (m_frame.nFrameSlot == k_nNoFrameSlot)
        m_textures.SetSceneTextureIndex(GetSceneTextureFrame());
    m_textures.Flush();
    m_textures.ReleaseSync();

    Events().pFinishFrame->Set();
    if (!WaitForHandoff())
        EtwWriteString("[Compositor Client] Timed out waiting for handoff!");
    else if (m_frame.nFrameSlot == k_nNoFrameSlot)
        m_textures.AcquireSync();
    else // The mutex comes back once the compositions begun before the hand-off have ended.
        m_textures.AcquireSyncOnGpu();

    // The wait is not the application's time.
    m_frame.flLastWaitGetPosesTime += GetSecondsSinceStart() - flStartTime;
}

bool CSceneFrames::WaitForHandoff() {
    for (uint32_t unWait = 0; unWait < k_unMostHandoffWaits; ++unWait) {
        if (Events().pHandoffComplete->Wait(k_unHandoffTimeoutMs))
            return true;
        if (!m_connection.IsCompositorAlive())
            return false;
    }
    return false;
}

ESceneMixerError CSceneFrames::SubmitExplicitTimingData() {
    if (m_modes.eTiming == SceneMixerTimingMode_Implicit) {
        LogInfo("SubmitExplicitTimingData - Explicit timing mode not enabled, must be enabled to "
                "submit explicit timing data.\n");
        return SceneMixerError_RequestFailed;
    }
    if (!m_connection.IsOpen())
        return SceneMixerError_RequestFailed;

    VR_TRACE_SCOPE("CSceneMixerClient::SubmitExplicitTimingData", "%s", "");
    AcquireAfterLateHandoff();
    BeginTextureWork();
    return SceneMixerError_None;
}

void CSceneFrames::SetRenderingSuspended(bool bSuspend) {
    m_modes.bRenderingSuspended = bSuspend;
    const auto pState = m_state.Lock();
    if (!pState || pState->unSceneFocusProcessId != ProcessGetCurrentId())
        return;
    if (bSuspend)
        pState->unStateFlags |= CompositorState_RenderingSuspended;
    else
        pState->unStateFlags &= ~CompositorState_RenderingSuspended;
    pState->unSuspendingProcessId = pState->unSceneFocusProcessId;
}

void CSceneFrames::OnDistortPresentHook(uint32_t unCode) {
    if (unCode == k_unHookBeginsFrame) {
        m_modes.eDistortPresent = EDistortPresent::BeginsAtHook;
        if (m_frame.bDescribed) {
            m_textures.AcquireSync();
            BeginGpuTiming();
        }
    } else if (unCode == k_unSubmitBeginsFrame && HandsOff()) {
        m_modes.eDistortPresent = EDistortPresent::BeginsAtSubmit;
    }
}
