/*
 * Copies the scene application's newest frame out of the shared state block, and hands its poses
 * and times on to the passes and the frame record. TakeSceneFrame reads both eyes' layers and the
 * submission behind them under one hold of the caller's lock, so they belong together.
 * SetEyeTransforms and CopyClientTiming then work on copies, and can run after the lock is let go.
 */
#include "scenemixer/frameloop/sceneframe.h"

#include "scenemixer/frameloop/frameloop.h"
#include "scenemixer/passes/composition.h"

namespace {

SceneLayer_t ReadLayer(const CompositorSharedState_t& state, vr::EVREye eEye) {
    const EyeSubmissions_t& eyes = state.eyeSubmit;
    const SubmissionSlot_t submission = GetNewestSubmission(state);
    return {
        .textures = eyes.textureSets[eEye],
        .eColorSpace = eyes.colorSpaces[eEye],
        .bounds = eyes.bounds[eEye],
        .matProjection = eyes.projections[eEye],
        .eSubmitFlags = eyes.submitFlags[eEye],
        .flPredictedDisplayTime = eyes.predictedDisplayTimes[eEye],
        .ulTextureIndexBuffer = state.ulTextureIndexBuffer,
        .unFrameId = submission.unFrameId,
        .unTargetVsyncId = submission.unSubmitVsyncId,
        .unPredictedVsyncId = submission.unPredictedVsyncId,
    };
}

/// A layer that is read in place names only the first texture of its set.
void SelectFromTextureSet(SceneLayer_t& layer, const TextureSetInfo_t& set) {
    vr::SharedTextureHandle_t& ulTexture = layer.textures.rulColor[0];
    // For a set of A, B and C with unIndex 2, a layer that names A is given C. A layer that names
    // another texture is left alone, and so is any layer when the index lies past the set. Handle
    // 0 is kept out because it would match a set whose first entry is empty.
    if (ulTexture != 0 && ulTexture == set.textures[0] && set.unIndex < set.textures.size())
        ulTexture = set.textures[set.unIndex];
}

} // namespace

SubmissionSlot_t GetNewestSubmission(const CompositorSharedState_t& state) {
    // The index may run on past the slots: with four of them, 6 reads slot 2.
    return ReadShared(state.submitSlots[state.unSubmitSlotIndex % state.submitSlots.size()]);
}

SceneFrame_t TakeSceneFrame(CompositorSharedState_t& state) {
    SceneFrame_t frame{
        .scene = SceneInfo_t(state),
        .layers = {ReadLayer(state, vr::Eye_Left), ReadLayer(state, vr::Eye_Right)},
        .bNew = TakeFlags(state.unStateFlags, CompositorState_NewFrame),
    };
    if (frame.scene.Is(state.textureSet.unProcessId)) {
        for (SceneLayer_t& layer : frame.layers)
            SelectFromTextureSet(layer, state.textureSet);
    }
    return frame;
}

void SetEyeTransforms(CComposition& composition, const SubmissionSlot_t& submission,
                      vr::ETrackingUniverseOrigin eOrigin) {
    const vr::HmdMatrix34_t xfStandingFromOrigin = GetStandingFromOrigin(eOrigin);
    for (const vr::EVREye eEye : {vr::Eye_Left, vr::Eye_Right}) {
        composition.SetEyeTransform(
            eEye, xfStandingFromOrigin * submission.renderPoses[eEye].xfDeviceToAbsoluteTracking);
    }
}

void CopyClientTiming(vr::FrameTiming_t& timing, const SubmissionSlot_t& submission) {
    // The record's system time has to be set before the call: with 100.000 s there, a moment of
    // 100.004 s is stored as 4 ms.
    const double flBaseTime = timing.flSystemTimeInSeconds;
    timing.flClientFrameIntervalMs = submission.flClientFrameIntervalMs;
    timing.flSubmitFrameMs = submission.flSubmitMs;
    timing.flWaitGetPosesCalledMs = SecondsToMs(submission.flWaitGetPosesCalledTime - flBaseTime);
    timing.flNewPosesReadyMs = SecondsToMs(submission.flNewPosesReadyTime - flBaseTime);
    timing.flNewFrameReadyMs = SecondsToMs(submission.flNewFrameReadyTime - flBaseTime);
    timing.headPose = submission.renderPoses[vr::Eye_Right];
}
