/*
 * Turns the inputs of one frame into the state that the render passes read. ComputeFrameParams
 * copies the plain values first, then places devices and eyes in standing space, and then applies
 * the fades that the system layer publishes in shared memory. Each step reads what an earlier one
 * stored in the frame, so their order matters. Init must have opened the shared block before fades
 * or scene alpha are asked for.
 */
#include "scenemixer/frameloop/framemanager.h"

#include "tandril/internal/appcoreinternal.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/assert.h"
#include "vrcore/tracing.h"

using namespace vr_internal;

namespace {

EHeadTrackingState GetHeadTrackingState(const vr::TrackedDevicePose_t& head) {
    // A running headset whose pose is invalid counts as lost. The rotation-only fallback is
    // accepted whatever the validity flag says.
    if (head.eTrackingResult == vr::TrackingResult_Running_OK && head.bPoseIsValid)
        return EHeadTrackingState::Running;
    return head.eTrackingResult == vr::TrackingResult_Fallback_RotationOnly
               ? EHeadTrackingState::RotationOnly
               : EHeadTrackingState::Lost;
}

void PlaceDevices(RenderFrameState& frame, const DevicePoses_t& poses) {
    frame.xfStandingFromRaw = GetStandingFromOrigin(vr::TrackingUniverseRaw);
    frame.xfStandingFromTracking = GetStandingFromOrigin(frame.eTrackingOrigin);
    for (size_t unDevice = 0; unDevice < poses.size(); ++unDevice) {
        frame.devicePoses[unDevice] =
            frame.xfStandingFromTracking * poses[unDevice].xfDeviceToAbsoluteTracking;
        // The pose above is stored even when it is invalid, so readers have to check this flag
        // first.
        frame.devicePosesValid[unDevice] = poses[unDevice].bPoseIsValid;
    }
    frame.xfHead = frame.devicePoses[vr::k_unTrackedDeviceIndex_Hmd];
    frame.eHeadTracking = GetHeadTrackingState(poses[vr::k_unTrackedDeviceIndex_Hmd]);
}

void PlaceEyes(RenderFrameState& frame) {
    // Predicts the gaze for the frame's display time, which must already be set.
    AppCoreInternal()->RepredictPoseRecord(frame.flTargetDisplayTime, &frame.gaze);
    for (const vr::EVREye eEye : {vr::Eye_Left, vr::Eye_Right}) {
        frame.eyes[eEye] = {Matrix44_FromMatrix34(VRSystem()->GetEyeToHeadTransform(eEye)),
                            SceneMixerSystemInternal()->GetEyeRotation(eEye)};
    }
}

} // namespace

SceneInfo_t::SceneInfo_t(const CompositorSharedState_t& state)
    : unProcessId(state.unSceneFocusProcessId), unAppId(state.unSceneFocusAppId),
      bUnresponsive(state.unModeFlags & CompositorMode_SceneUnresponsive),
      eOrigin(state.GetTrackingSpace()) {}

vr::HmdMatrix34_t GetStandingFromOrigin(vr::ETrackingUniverseOrigin eOrigin) {
    switch (eOrigin) {
    case vr::TrackingUniverseSeated:
        return VRSystem()->GetSeatedZeroPoseToStandingAbsoluteTrackingPose();
    case vr::TrackingUniverseRaw:
        return VRSystem()->GetRawZeroPoseToStandingAbsoluteTrackingPose();
    default:
        // Standing is the space converted to, so it needs no change.
        return k_identityMatrix34;
    }
}

vr::EVRInitError CFrameManager::Init() {
    if (m_systemLayerState.Init())
        return vr::VRInitError_None;
    LogWithLevel(LogLevel_Error, "Failed to init compositor shared state in CFrameManager\n");
    return vr::VRInitError_Compositor_SharedStateIsNull;
}

void CFrameManager::ComputeFrameParams(RenderFrameState& frame, const FrameInputs_t& inputs) const {
    VR_TRACE_SCOPE("CFrameManager::ComputeFrameParams", "%s", "");
    frame.eDisplayLockMode = inputs.eDisplayLockMode;
    frame.flTargetDisplayTime = inputs.flTargetDisplayTime;
    frame.eTrackingOrigin = inputs.scene.eOrigin;
    frame.bHasTexture = inputs.bHasTexture;
    frame.unSceneProcessId = inputs.scene.unProcessId;
    frame.unSceneAppId = inputs.scene.unAppId;
    frame.bSceneUnresponsive = inputs.scene.bUnresponsive;

    PlaceDevices(frame, inputs.poses);
    PlaceEyes(frame);
    // Needs bHasTexture from above and sets flSceneVisibility, which the sharpening test below
    // reads: a scene that is even slightly faded is not sharpened.
    ApplyFades(frame);
    frame.bSharpening = inputs.bSharpening && frame.bHasTexture && frame.gaze.bValid &&
                        frame.flSceneVisibility >= 1;
}

void CFrameManager::ApplyFades(RenderFrameState& frame) const {
    const auto pState = m_systemLayerState.Lock();
    float flShownShare = pState->flSceneFadeTarget;
    switch (m_ePersonality) {
    case CompositorPersonality_Mixed:
        // Here a fade of 1 hides the scene, so the share shown is the complement. With a target of
        // 1 and a current fade of 0.3, visibility is still 0.7 while the share is already 0, so
        // the process id below becomes 0 before the fade has ended.
        flShownShare = 1 - pState->flSceneFadeTarget;
        frame.flSceneVisibility = frame.bHasTexture ? 1 - pState->flSceneFade : 0;
        break;
    case CompositorPersonality_Distort:
        frame.flSceneVisibility = 1;
        break;
    case CompositorPersonality_SystemLayer:
        frame.flSceneVisibility = 0;
        break;
    default:
        VR_ASSERT_FATAL_MSG(false, "Invalid compositor personality!");
    }
    frame.unVisibleSceneProcessId =
        flShownShare != 0 && frame.bHasTexture ? frame.unSceneProcessId : 0;

    frame.viewFade = pState->colorLayers[FadeType_Foreground];
    frame.sceneFade = pState->colorLayers[FadeType_Scene];
    frame.backgroundColor = pState->colorLayers[FadeType_Background];
}
