#include "scenemixer/motion/motionsmoothing.h"

#include "vrcommon/vrrenderer/d3d11/d3d11resources.h"
#include "vrcommon/vrrenderer/d3d11/d3d11vrrenderer.h"
#include "vrcommon/vrrenderer/textureformats.h"
#include "vrcore/log.h"
#include "vrcore/tracing.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace {

/// What the rest of the frame needs besides the estimation.
constexpr float k_flFrameMargin = 0.002f;

// The words hold the raw bits of floats, so they are reinterpreted, not converted: 0x3F800000
// becomes 1.0, where a cast would give 1065353216.
vr::VRTextureBounds_t ToBounds(const std::array<uint32_t, 4>& words) {
    return {std::bit_cast<float>(words[0]), std::bit_cast<float>(words[1]),
            std::bit_cast<float>(words[2]), std::bit_cast<float>(words[3])};
}

// The view's format is used because a D3D11 texture may itself be typeless, and only its view then
// says how the texels are read.
gpu::EFormat GetViewFormat(IVRRenderer::Texture* pTexture) {
    const gpu::IShaderResourceView* pView =
        D3D11VRRenderer::GetNative(pTexture, &D3D11VRRenderer::Texture::pShaderResourceView);
    return pView ? pView->GetDesc().eFormat : gpu::EFormat::Unknown;
}

} // namespace

void CMotionSmoothing::Init(CD3D11VRRenderer& renderer, EMotionEstimationAPI eEngine,
                            bool bDisableOpticalFlow) {
    m_pRenderer = &renderer;
    m_opticalFlowChoice.bDisabled = bDisableOpticalFlow;
    m_vectors.SetEngine(eEngine == MotionEstimationAPI_OpticalFlow && bDisableOpticalFlow
                            ? MotionEstimationAPI_VideoEncoder
                            : eEngine);
    m_bAvailable = true;
    if (!m_vectors.Create(renderer)) {
        LogWithLevel(LogLevel_Error, "Failed to initialize motion estimation system!\n");
        m_bAvailable = false;
    }
    // Runs after success and failure alike, so a half-made set-up is dropped too and BeginFrame
    // starts from nothing.
    m_vectors.ReleaseResources();
}

bool CMotionSmoothing::BeginFrame(CD3D11VRRenderer& renderer, bool bRequested) {
    if (!bRequested || !m_bAvailable) {
        if (m_vectors.IsCreated())
            Release();
        return false;
    }
    if (m_vectors.IsCreated())
        return true;
    m_pRenderer = &renderer;
    if (m_vectors.Create(renderer))
        return true;
    LogWithLevel(LogLevel_Error, "Failed to initialize motion estimation system!\n");
    Release();
    // Without this, each later requested frame would repeat the failing set-up.
    m_bAvailable = false;
    return false;
}

void CMotionSmoothing::FollowOpticalFlowChoice(bool bOpticalFlowDisabled, uint32_t unQuality) {
    const EMotionEstimationAPI eEngine = m_vectors.GetEngine();
    const OpticalFlowChoice_t choice{bOpticalFlowDisabled, unQuality};
    // For other engines the test ends before the exchange, so the stored choice stays untouched.
    // For these two, the exchange records the new choice and compares the old one with it in one
    // step.
    if ((eEngine != MotionEstimationAPI_OpticalFlow &&
         eEngine != MotionEstimationAPI_VideoEncoder) ||
        std::exchange(m_opticalFlowChoice, choice) == choice)
        return;
    Release();
    m_vectors.SetOpticalFlowQuality(unQuality);
    m_vectors.SetEngine(bOpticalFlowDisabled ? MotionEstimationAPI_VideoEncoder
                                             : MotionEstimationAPI_OpticalFlow);
}

// Times are in seconds: at 90 Hz the period is about 0.0111, so an estimation longer than about
// 0.0091 counts as too slow. A quicker one means the pairing failed for another reason, and
// nothing changes.
void CMotionSmoothing::AfterFailedPairing(float flFramePeriod) {
    if (!m_vectors.IsCreated() || m_vectors.GetEstimationTime() <= flFramePeriod - k_flFrameMargin)
        return;
    Release();
    if (m_vectors.ReduceResolution())
        return;
    LogWithLevel(LogLevel_Error,
                 "Shutting down motion estimation system due to poor hardware performance!\n");
    m_bAvailable = false;
}

bool CMotionSmoothing::MatchTarget(uint32_t unEye, IVRRenderer::Texture* pFrame) {
    const ETextureFormat eFormat = TextureFormatFromDXGI(GetViewFormat(pFrame));
    COwnedTexture& target = m_extrapolated[unEye];
    if (target && target->unWidth == pFrame->unWidth && target->unHeight == pFrame->unHeight &&
        target->createInfo.eFormat == eFormat)
        return true;
    // The old target goes before any early return, so a failure leaves the slot empty instead of
    // holding a texture of the wrong size or format.
    target.Reset();
    if (eFormat == TextureFormat_Unknown)
        return false;
    TextureCreateInfo info{.eFormat = eFormat, .pchDebugName = "Texture[MV]Hallucinated"};
    info.flags.bRenderable = true;
    info.flags.bTypedFormat = true;
    target = {*m_pRenderer, m_pRenderer->CreateTexture(pFrame->unWidth, pFrame->unHeight, &info)};
    return target;
}

// Both passes exist or neither does: if either fails, both are dropped and the next call tries
// again.
bool CMotionSmoothing::CreatePasses() {
    if (m_hallucination && m_filters)
        return true;
    m_hallucination.emplace();
    m_filters.emplace();
    if (m_hallucination->Create(*m_pRenderer) && m_filters->Create(*m_pRenderer))
        return true;
    m_hallucination.reset();
    m_filters.reset();
    return false;
}

IVRRenderer::Texture*
CMotionSmoothing::HallucinateFrame(uint32_t unEye, const MotionVectorSelection_t& selection,
                                   std::span<IVRRenderer::Texture* const> known) {
    const MotionVectorSelection_t::Eye_t& eye = selection.eyes[unEye % CMotionVectors::k_unEyes];
    IVRRenderer::Texture* pFrame = eye.input.pTexture;
    // The selection may name a texture that has since gone, so the pointer is only compared here
    // and not dereferenced until it is found among the known ones.
    if (!pFrame || std::ranges::find(known, pFrame) == known.end()) {
        EtwWriteString("Skipping frame hallucination due to unknown texture handles.");
        return nullptr;
    }
    if (!m_pRenderer || !MatchTarget(unEye, pFrame) || !CreatePasses())
        return nullptr;
    IVRRenderer::Texture* pVectors =
        m_filters->Filter(*m_pRenderer, eye.pInputVectors, m_vectors.GetEyeResources(unEye),
                          m_vectors.GetCostPerGreyLevel());
    if (!pVectors)
        return nullptr;

    // The frame keeps its place in the texture, so the application's record still describes it.
    IVRRenderer::Texture* pTarget = m_extrapolated[unEye];
    const vr::VRTextureBounds_t bounds = ToBounds(eye.input.words);
    const auto flWidth = static_cast<float>(pTarget->unWidth);
    const auto flHeight = static_cast<float>(pTarget->unHeight);
    // Bounds may run backwards for a flipped image, so the rectangle takes the smaller edge and
    // the absolute extent. With vMin 1, vMax 0 and a height of 2000, top is 0 and height 2000; the
    // draw still receives the unsorted bounds.
    const float flLeft = std::min(bounds.uMin, bounds.uMax) * flWidth;
    const float flTop = std::min(bounds.vMin, bounds.vMax) * flHeight;
    // The target is reused between frames and the draw is confined to the bounds, so clearing
    // removes what an earlier frame left outside them.
    m_pRenderer->ClearTexture(pTarget, nullptr);
    m_pRenderer->SetRenderTarget(pTarget, nullptr,
                                 {flLeft, flTop, std::abs(bounds.uMax - bounds.uMin) * flWidth,
                                  std::abs(bounds.vMax - bounds.vMin) * flHeight});
    m_hallucination->Draw(*m_pRenderer, {.pFrame = pFrame,
                                         .pMotionVectors = pVectors,
                                         .unGridWidth = m_vectors.GetGridWidth(),
                                         .unGridHeight = m_vectors.GetGridHeight(),
                                         .flScaleX = selection.flScaleX,
                                         .flScaleY = selection.flScaleY,
                                         .bounds = bounds});
    return pTarget;
}

// The renderer, engine choice and availability survive, which lets BeginFrame rebuild later.
// Textures returned by HallucinateFrame must not be used after this.
void CMotionSmoothing::Release() {
    m_vectors.ReleaseResources();
    m_hallucination.reset();
    m_filters.reset();
    for (COwnedTexture& target : m_extrapolated)
        target.Reset();
}
