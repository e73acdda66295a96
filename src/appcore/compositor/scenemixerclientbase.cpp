/*
 * Serves the part of the compositor interface that needs just the shared blocks and the services,
 * without a connection of its own. Queries copy from the compositor or system layer block, mostly
 * under its lock, and hand the copies to the caller. Fades are sent as messages to the system
 * layer, while skybox changes are written into its block after CaptureSceneFocus has succeeded.
 * Poses pass from the block through CopyPoses to AdjustPoses, which works after the lock is
 * released.
 */
#include "appcore/compositor/scenemixerclientbase.h"

#include "tandril/applications.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/internal/chaperoneinternal.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/displays/vendorhelpers.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcore/environment.h"
#include "vrcore/log.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"

using namespace vr;

namespace {

/// A caller's record may be of an earlier, shorter form.
template <class Record>
void CopyRecord(Record* pTarget, uint32_t unTargetSize, const Record& source) {
    // The smaller size wins: a caller with 64 bytes gets the first 64 of a longer record, and one
    // with a larger buffer keeps its tail untouched.
    std::memcpy(pTarget, &source, std::min<size_t>(unTargetSize, sizeof(Record)));
}

EFadeType ToFadeType(bool bBackground) {
    return bBackground ? FadeType_Background : FadeType_Scene;
}

} // namespace

// An index outside the array means that no texture is in use and gives 0, which callers treat as
// no handle.
SharedTextureHandle_t GetTextureInUse(const SharedHandleRecord& record) {
    return record.unIndex < SharedHandleRecord::k_unTextureCount ? record.rulColor[record.unIndex]
                                                                 : 0;
}

ESceneMixerError ToSceneMixerError(EPrepareResult eResult, const SharedHandleRecord& record) {
    switch (eResult) {
    case EPrepareResult::WrongAdapter:
        return SceneMixerError_TextureIsOnWrongDevice;
    case EPrepareResult::Unsupported:
        return SceneMixerError_TextureUsesUnsupportedFormat;
    case EPrepareResult::SharingFailed:
        return SceneMixerError_SharedTexturesNotSupported;
    default:
        // Any other result is judged by the record: without a usable handle the texture counts as
        // invalid, even if preparing it reported no specific error.
        return GetTextureInUse(record) ? SceneMixerError_None : SceneMixerError_InvalidTexture;
    }
}

EVRInitError CSceneMixerClientBase::InitLimited() {
    LogInfo("Initializing the limited version of CSceneMixerClient\n");
    // Only checks that both blocks are mapped, so the unlocked pointers are enough; nothing is
    // read through them.
    return m_blocks.compositor.GetUnlocked() && m_blocks.systemLayer.GetUnlocked()
               ? VRInitError_None
               : VRInitError_IPC_SharedStateInitFailed;
}

// Returns true if this process holds the focus or can take it now. The checks and the write share
// one lock, so two processes cannot both succeed. Repeated calls are cheap: a holder returns
// early, with no second log line or event.
bool CSceneMixerClientBase::CaptureSceneFocus() {
    const uint32_t unProcessId = ProcessGetCurrentId();
    // Asked before the block is locked. A process that is not the current scene application cannot
    // take the focus, whatever the block says.
    if (!m_services || m_services->applications.GetCurrentSceneProcessId() != unProcessId)
        return false;

    {
        const auto pState = m_blocks.compositor.Lock();
        if (!pState)
            return false;
        if (pState->unSceneFocusProcessId == unProcessId)
            return true;
        // Made anew after another process cut it short, the block holds no focus until the
        // compositor writes again the one it gave: a capture now would count as a new one.
        if (pState->unCompositorProcessId == 0)
            return false;
        // Taken, the focus would only go back and forth with a compositor that does not serve
        // this process, as fast as frames are asked for.
        const uint32_t unJoined = m_unJoinedCompositorId;
        // An id of 0 means that no compositor was joined, as after InitLimited alone, and then any
        // running one is accepted.
        if (unJoined != 0 && pState->unCompositorProcessId != unJoined)
            return false;
        // A set captured flag refuses everyone. Without it, a leftover id of another process
        // blocks only those that have captured before: a new application replaces it, while one
        // that lost the focus must wait until the id is 0.
        if (pState->unStateFlags & CompositorState_SceneFocusCaptured ||
            (pState->unSceneFocusProcessId != 0 && !m_bFocusNeverCaptured)) {
            return false;
        }
        m_bFocusNeverCaptured = false;
        pState->unSceneFocusProcessId = unProcessId;
        pState->unSceneFocusAppId = StringToInt32(GetEnvironmentVariableAsString("QuarnAppId"));
        // The scene starts from the system's headset view, and an override left by an earlier
        // process is dropped.
        pState->sceneHeadsetView = pState->systemHeadsetView;
        pState->unHeadsetViewOverrideProcessId = 0;
        pState->unStateFlags |= CompositorState_SceneFocusCaptured;
    }
    // The lock has ended with the scope above, so the driver call and the event do not hold up
    // other users of the block.
    LogInfo("Capturing Scene Focus\n");
    Nv_SetSceneFocusState(0);
    m_services->core.PostEvent(
        {VREvent_SceneApplicationStateChanged, k_unTrackedDeviceIndexInvalid});
    return true;
}

CSceneMixerClientBase::Poses CSceneMixerClientBase::ToPoses(TrackedDevicePose_t* pPoses,
                                                            uint32_t unCount) {
    // A null pointer gives an empty span whatever the count, and the limit keeps spans within the
    // shared pose arrays, which CopyPoses relies on.
    return {pPoses, pPoses ? std::min(unCount, k_unMaxTrackedDeviceCount) : 0};
}

// The caller must hold the lock on the state, and neither span may be longer than the shared
// arrays, since the sizes are not checked here. An empty span copies nothing.
void CSceneMixerClientBase::CopyPoses(const CompositorSharedState_t& state, Poses render,
                                      Poses game) {
    const auto Read = [](const TrackedDevicePose_t& pose) { return ReadShared(pose); };
    std::ranges::transform(state.renderPoses.begin(), state.renderPoses.begin() + render.size(),
                           render.begin(), Read);
    std::ranges::transform(state.gamePoses.begin(), state.gamePoses.begin() + game.size(),
                           game.begin(), Read);
}

void CSceneMixerClientBase::AdjustPoses(Poses render, Poses game) const {
    if (!m_services)
        return;
    ISceneMixerSystemInternal& system = m_services->systemInternal;
    const float flScale = system.GetWorldScaleFactor();
    for (const Poses poses : {render, game}) {
        // Input must be fed first: the next call adjusts the same buffer by the world scale, and
        // input is meant to get the poses as they were copied.
        system.FeedPosesToInput(poses.data(), poses.size());
        system.AdjustPoses(poses.data(), poses.size(), flScale);
    }
}

void CSceneMixerClientBase::SelectPoseSpace(ETrackingUniverseOrigin eOrigin) {
    // Remembered before the lock is tried, so the choice is kept for RestatePoseSpace even if the
    // block is unavailable now.
    m_chosenPoseSpace = eOrigin;
    if (const auto pState = m_blocks.compositor.Lock())
        pState->eTrackingSpace = eOrigin;
    if (IVRChaperoneInternal* pChaperone = vr_internal::VRChaperoneInternal())
        pChaperone->SetBoundsMode(eOrigin);
}

// Writes the application's choice into a state again, and leaves the state's own value alone if
// none was ever made. The caller supplies the state, so no lock is taken here.
void CSceneMixerClientBase::RestatePoseSpace(CompositorSharedState_t& state) const {
    if (const std::optional<ETrackingUniverseOrigin> eChosen = m_chosenPoseSpace.load())
        state.eTrackingSpace = *eChosen;
}

ETrackingUniverseOrigin CSceneMixerClientBase::GetPoseSpace() {
    // Reads a single value without the lock; with no block mapped, the zero value of the enum is
    // returned.
    const CompositorSharedState_t* pState = m_blocks.compositor.GetUnlocked();
    return pState ? pState->eTrackingSpace : ETrackingUniverseOrigin{};
}

ESceneMixerError CSceneMixerClientBase::CopyLatestPoses(TrackedDevicePose_t* pRenderPoses,
                                                        uint32_t unRenderCount,
                                                        TrackedDevicePose_t* pGamePoses,
                                                        uint32_t unGameCount) {
    const Poses render = ToPoses(pRenderPoses, unRenderCount);
    const Poses game = ToPoses(pGamePoses, unGameCount);
    // The lock covers the copying only and is gone before AdjustPoses calls into the system
    // interface.
    if (const auto pState = m_blocks.compositor.Lock())
        CopyPoses(*pState, render, game);
    else
        return SceneMixerError_RequestFailed;
    AdjustPoses(render, game);
    return SceneMixerError_None;
}

ESceneMixerError CSceneMixerClientBase::CopyLatestDevicePose(TrackedDeviceIndex_t unDevice,
                                                             TrackedDevicePose_t* pRenderPose,
                                                             TrackedDevicePose_t* pGamePose) {
    // Guards the array accesses below, as the index comes straight from the caller.
    if (unDevice >= k_unMaxTrackedDeviceCount)
        return SceneMixerError_IndexOutOfRange;

    TrackedDevicePose_t render{}, game{};
    if (const auto pState = m_blocks.compositor.Lock()) {
        render = ReadShared(pState->renderPoses[unDevice]);
        game = ReadShared(pState->gamePoses[unDevice]);
    }
    // Either target may be null and is then skipped, which also means that its pose is not fed to
    // input. Input gets the unscaled copy, while only the caller's pose is adjusted.
    const auto handOut = [&](TrackedDevicePose_t* pTarget, const TrackedDevicePose_t& pose) {
        if (!pTarget)
            return;
        *pTarget = pose;
        if (m_services) {
            ISceneMixerSystemInternal& system = m_services->systemInternal;
            system.FeedPoseToInput(unDevice, pose);
            system.AdjustPose(unDevice, pTarget, system.GetWorldScaleFactor());
        }
    };
    handOut(pRenderPose, render);
    handOut(pGamePose, game);
    return SceneMixerError_None;
}

bool CSceneMixerClientBase::CopyFrameTimingRecord(FrameTiming_t* pTiming, uint32_t unFramesAgo) {
    const auto pState = m_blocks.compositor.Lock();
    if (!pTiming || !pState)
        return false;
    const auto& ring = pState->frameTimings.local;
    // Requests reaching too far back give the oldest slot: with a capacity of 128, asking for 200
    // frames ago reads 127 back.
    FrameTiming_t timing =
        ring.Read(ring.unNewestIndex - std::min(unFramesAgo, ring.k_unCapacity - 1));
    // The caller must fill in unSize beforehand, since it limits the copy. Putting it into the
    // local record first keeps the copy from overwriting it with another size.
    timing.unSize = pTiming->unSize;
    CopyRecord(pTiming, timing.unSize, timing);
    return true;
}

uint32_t CSceneMixerClientBase::CopyFrameTimingRecords(FrameTiming_t* pTimings, uint32_t unCount) {
    const auto pState = m_blocks.compositor.Lock();
    return pState ? pState->frameTimings.local.CopyNewest(pTimings, unCount) : 0;
}

void CSceneMixerClientBase::CopyCumulativeStats(CumulativeStats_t* pStats, uint32_t unStatsSize) {
    // The statistics are read from the block first and then cut to the caller's size; a null
    // target is ignored.
    if (pStats)
        CopyRecord(pStats, unStatsSize, ReadState(&CompositorSharedState_t::stats));
}

bool CSceneMixerClientBase::GetGpuSpeedResults(GpuSpeedResults_t* pResults,
                                               uint32_t unResultsSize) {
    const auto pState = m_blocks.compositor.Lock();
    if (!pResults || !pState)
        return false;
    CopyRecord(pResults, unResultsSize, pState->gpuSpeed);
    return true;
}

void CSceneMixerClientBase::StartColorFade(float flSeconds, float flRed, float flGreen,
                                           float flBlue, float flAlpha, bool bBackground) {
    if (!m_services)
        return;
    // Nothing is changed in the block here. The color that GetFadeColor reads comes from the
    // system layer's block, so it need not show the new fade right after this call.
    m_services->core.SendWebMessageJson(k_pchSystemLayerMailbox,
                                        BuildFadeToColorMessage(flSeconds,
                                                                {flRed, flGreen, flBlue, flAlpha},
                                                                ToFadeType(bBackground)));
}

HmdColor_t CSceneMixerClientBase::GetFadeColor(bool bBackground) {
    const auto pState = m_blocks.systemLayer.Lock();
    // Gives an all-zero color if the block cannot be locked.
    return pState ? pState->colorLayers[ToFadeType(bBackground)] : HmdColor_t{};
}

void CSceneMixerClientBase::StartGridFade(float flSeconds, bool bFadeIn) {
    if (m_services) {
        m_services->core.SendWebMessageJson(k_pchSystemLayerMailbox,
                                            BuildFadeGridMessage(flSeconds, bFadeIn));
    }
}

float CSceneMixerClientBase::GetGridAlpha() {
    const SystemLayerSharedState_t* pState = m_blocks.systemLayer.GetUnlocked();
    return pState ? pState->flSceneFade : 0;
}

ESceneMixerError CSceneMixerClientBase::SetSkyboxOverride(const Texture_t* pTextures,
                                                          uint32_t unCount) {
    LogInfo("SetSkyboxOverride with %d textures\n", unCount);
    if (!CaptureSceneFocus())
        return SceneMixerError_DoNotHaveFocus;

    // All are shared before the block is locked, so the compositor never sees half a skybox.
    decltype(SystemLayerSharedState_t::ulSkyboxOverrideTextures) handles{};
    // A null array counts as no faces, and surplus ones are dropped. With no faces, the call still
    // claims the skybox for this process, with all handles 0.
    const std::span faces(pTextures, pTextures ? std::min<size_t>(unCount, handles.size()) : 0);
    for (size_t unFace = 0; unFace < faces.size(); ++unFace) {
        // A face without a texture keeps handle 0, and the others are still shared.
        if (!faces[unFace].pHandle)
            continue;
        SharedHandleRecord record{};
        // Faces 0, 1 and 2 become -1, -2 and -3, so they never collide with the eyes, whose
        // numbers are not negative.
        const EPrepareResult eResult = m_SharedTextures.PrepareSharedTexture(
            {.pTexture = &faces[unFace], .nEye = -1 - static_cast<int32_t>(unFace)}, &record);
        // Returning here leaves the block as it was, so a previous skybox stays complete.
        if (const ESceneMixerError eError = ToSceneMixerError(eResult, record))
            return eError;
        handles[unFace] = GetTextureInUse(record);
    }

    if (const auto pState = m_blocks.systemLayer.Lock()) {
        pState->unSkyboxOverridePid = ProcessGetCurrentId();
        pState->ulSkyboxOverrideTextures = handles;
        // Types and color spaces are written only for the faces given; for the rest, the zero
        // handle already says that there is no texture.
        for (size_t unFace = 0; unFace < faces.size(); ++unFace) {
            pState->eSkyboxOverrideTypes[unFace] = faces[unFace].eType;
            pState->eSkyboxOverrideColorSpaces[unFace] = faces[unFace].eColorSpace;
        }
    }
    return SceneMixerError_None;
}

void CSceneMixerClientBase::ClearSkyboxOverride() {
    LogInfo("ClearSkyboxOverride\n");
    // Needs the focus like setting does, so a process that cannot capture it leaves the present
    // skybox alone.
    if (!CaptureSceneFocus())
        return;
    if (const auto pState = m_blocks.systemLayer.Lock()) {
        pState->unSkyboxOverridePid = 0;
        pState->ulSkyboxOverrideTextures = {};
    }
}

bool CSceneMixerClientBase::IsOutputExclusive() {
    if (m_services) {
        ETrackedPropertyError eError = TrackedProp_Success;
        const bool bOnDesktop = m_services->system.GetBoolTrackedDeviceProperty(
            k_unTrackedDeviceIndex_Hmd, Prop_IsOnDesktop_Bool, &eError);
        // Only a successful read that says the headset is not on the desktop settles the matter. A
        // failed read or a desktop headset falls through to the compositor's own output flag.
        if (eError == TrackedProp_Success && !bOnDesktop)
            return true;
    }
    return ReadState(&CompositorSharedState_t::unStateFlags) & CompositorState_OutputActive;
}

uint32_t CSceneMixerClientBase::GetLastFrameProcessId() {
    return ReadState(&CompositorSharedState_t::unLastFrameProcessId);
}

bool CSceneMixerClientBase::MayRenderScene() {
    // One read serves all the tests, so they agree on the same id. The process check stands last
    // and runs only when the focus names another process and this one has captured before.
    const uint32_t unFocus = ReadState(&CompositorSharedState_t::unSceneFocusProcessId);
    // A focus that names no running process was written over, and the compositor gives it back.
    return unFocus == ProcessGetCurrentId() || unFocus == 0 || m_bFocusNeverCaptured ||
           !m_focusCheck.IsRunning(unFocus);
}

bool CSceneMixerClientBase::IsMotionSmoothingEnabled() {
    return ReadState(&CompositorSharedState_t::unModeFlags) & CompositorMode_MotionSmoothingActive;
}

bool CSceneMixerClientBase::IsMotionSmoothingSupported() {
    return ReadState(&CompositorSharedState_t::unModeFlags) &
           CompositorMode_MotionSmoothingSupported;
}

bool CSceneMixerClientBase::IsSceneFocusActive() {
    // Any one of the four flags is enough, so this is true while a scene is still starting or
    // loading, or has its rendering suspended, not just once the focus is captured.
    return ReadState(&CompositorSharedState_t::unStateFlags) &
           (CompositorState_SceneFocusCaptured | CompositorState_SceneStarting |
            CompositorState_SceneLoading | CompositorState_RenderingSuspended);
}
