#include "scenemixer/passes/motionsmoothingpass.h"

#include "scenemixer/motion/motionsmoothing.h"

#include <algorithm>

namespace {

/// The wait for the vectors ends this long before the frame must be composed.
constexpr double k_flVectorWaitMargin = 0.0005;

} // namespace

void CMotionSmoothingPass::BeginFrame(const DistortParams_t& params, uint32_t unTargetVsync) {
    m_selection.reset();
    m_unDebugMode = params.unMotionVectorDebugMode;
    if (m_pMotionSmoothing)
        m_pMotionSmoothing->FollowOpticalFlowChoice(params.bOpticalFlowDisabled,
                                                    params.unOpticalFlowQuality);
    m_bActive = m_pMotionSmoothing && m_pMotionSmoothing->BeginFrame(params.bMotionSmoothing);
    if (!m_bActive)
        return;
    CMotionVectors& vectors = m_pMotionSmoothing->GetVectors();
    vectors.UpdateMotionVectors(params.flCompositionDeadline - k_flVectorWaitMargin);

    // A frame that the application delivered in time is shown as it is, and counts as a failed
    // pairing, as does a frame that is not known yet.
    const SceneTextureIndexConstantBuffer_t& presented = m_scene.GetPresented();
    if ((params.bStale || params.bRepeat) && presented.unCurrentIndex < presented.entries.size())
        m_selection = vectors.SelectMotionVectors(
            presented.entries[presented.unCurrentIndex].unPredictedVsyncId, unTargetVsync, false);
    if (m_selection)
        return;
    m_pMotionSmoothing->AfterFailedPairing(params.flFramePeriod);
    m_bActive = vectors.IsCreated();
}

void CMotionSmoothingPass::Extrapolate(vr::EVREye eEye, CSceneTextures::Eye_t& scene) {
    if (!m_bActive || !m_selection)
        return;
    const auto known = m_scene.GetTextures(eEye);
    IVRRenderer::Texture* pFrame = m_selection->eyes[eEye].input.pTexture;
    IVRRenderer::Texture* pExtrapolated =
        m_pMotionSmoothing->HallucinateFrame(eEye, *m_selection, known);
    if (pExtrapolated)
        std::ranges::replace(scene.byEntry, pFrame, pExtrapolated);
}

void CMotionSmoothingPass::DrawDebugView(vr::EVREye eEye) {
    if (!m_bActive || m_unDebugMode == 0)
        return;
    CMotionVectors& vectors = m_pMotionSmoothing->GetVectors();
    if (const std::optional<MotionVectorDebugInput_t> input = vectors.GetDebugInput(eEye))
        vectors.GetDebugDrawBatch().Draw(
            m_renderer, static_cast<EMotionVectorDebugView>(m_unDebugMode), *input);
}

void CMotionSmoothingPass::PrepareInput(vr::EVREye eEye, uint32_t unTargetVsync, bool bStale) {
    if (!m_bActive)
        return;
    // Drawing it again would cost six passes at the engines' input size for a picture that one
    // of the ring's slots holds already.
    if (bStale)
        return m_pMotionSmoothing->GetVectors().KeepInput(eEye);
    const SceneLayer_t& layer = m_scene.GetLayer(eEye);
    const uint32_t unEntry = layer.textures.unIndex % CTextureTriple::k_unCount;
    m_renderer.BeginEvent("Motion Estimation Prepare Input");
    m_pMotionSmoothing->GetVectors().PrepareInput(
        eEye, {.pScene = m_scene.GetTexture(eEye),
               .pEyeRecord = m_scene.GetEyeRecord(eEye, unEntry),
               .unPreparation = unTargetVsync});
    m_renderer.EndEvent();
}

void CMotionSmoothingPass::OnPresent() {
    if (!m_pMotionSmoothing || !m_pMotionSmoothing->GetVectors().IsCreated())
        return;
    const SceneTextureIndexConstantBuffer_t& presented = m_scene.GetPresented();
    if (presented.unCurrentIndex >= presented.entries.size())
        return;
    m_pMotionSmoothing->GetVectors().OnPresent(
        presented, {m_scene.GetTextures(vr::Eye_Left), m_scene.GetTextures(vr::Eye_Right)});
}
