/*
 * Runs an eye's motion vectors through four draws that each cover their whole target. Create must
 * have succeeded first, since the draws share its quad, constants and state objects. Filter checks
 * the eye's textures, sizes the filter texture to the vectors, writes the constants once and then
 * chains the passes: vectors to median, median to blur, blur to match cost, and blur together with
 * match cost to the result.
 */
#include "scenemixer/motion/motionvectorfilters.h"

#include "vrcore/log.h"

namespace {

/// The unit square, y up, as unitquad.vert stretches it over the viewport: a triangle strip.
struct QuadVertex_t {
    float x, y;
    float u, v;
    float flUnused;
};
// V runs against y, as texture rows count from the top: the bottom left corner (0, 0) takes v = 1,
// the top left (0, 1) takes v = 0.
constexpr QuadVertex_t k_quad[] = {
    {0, 0, 0, 1, 0}, {1, 0, 1, 1, 0}, {0, 1, 0, 0, 0}, {1, 1, 1, 0, 0}};

} // namespace

bool CMotionVectorFilters::Create(IVRRenderer& renderer) {
    m_quad = {renderer, renderer.CreateVertexBuffer(sizeof(k_quad))};
    if (m_quad)
        renderer.UpdateVertexBuffer(m_quad, k_quad, sizeof(k_quad));
    m_constants = {renderer, renderer.CreateConstantBuffer(sizeof(Constants_t))};
    m_bilinear = {renderer, renderer.CreateSampler({.eFilter = Filter_Linear})};
    m_noBlending = {renderer, renderer.CreateBlendState({})};
    m_noCulling = {renderer, renderer.CreateRasterizerState({.eCullMode = CullMode_None})};
    m_noDepth = {renderer, renderer.CreateDepthStencilState({})};
    return m_quad && m_constants && m_bilinear && m_noBlending && m_noCulling && m_noDepth;
}

// `pFilter` refers to the owner's pointer, so a replaced texture reaches the owner too, and a
// failed creation leaves null there, which makes the next call try again.
bool CMotionVectorFilters::MatchFilterTexture(IVRRenderer& renderer, IVRRenderer::Texture*& pFilter,
                                              const IVRRenderer::Texture& vectors) {
    if (pFilter && pFilter->unWidth == vectors.unWidth && pFilter->unHeight == vectors.unHeight)
        return true;
    if (pFilter)
        renderer.DestroyTexture(pFilter);
    TextureCreateInfo info{.eFormat = TextureFormat_R16G16B16A16_SInt,
                           .pchDebugName = "Texture[MV]Filtered"};
    info.flags.bRenderable = true;
    pFilter = renderer.CreateTexture(vectors.unWidth, vectors.unHeight, &info);
    if (!pFilter)
        LogWithLevel(LogLevel_Error, "Failed to create motion vector filter texture!\n");
    return pFilter;
}

void CMotionVectorFilters::Pass(IVRRenderer& renderer, EPixelShader eShader,
                                IVRRenderer::Texture* pSource, IVRRenderer::Texture* pTarget,
                                const char* pchName, IVRRenderer::Texture* pAttenuation) {
    // The target is bound before the sources: Direct3D 11 does not let a texture be read while it
    // is still bound for output, as the one written by the pass before is. The viewport follows
    // each target's own size, since the attenuation texture may differ from the grid.
    renderer.SetRenderTarget(
        pTarget, nullptr,
        {0, 0, static_cast<float>(pTarget->unWidth), static_cast<float>(pTarget->unHeight)});
    DrawDesc draw{.ePrimitiveTopology = PrimitiveTopology_TriangleStrip,
                  .pBlendState = m_noBlending,
                  .pRasterizerState = m_noCulling,
                  .pDepthStencilState = m_noDepth,
                  .eVertexShader = VS_MotionFilter,
                  .ePixelShader = eShader,
                  .pVertexBuffer = m_quad,
                  .unVertexStride = sizeof(QuadVertex_t),
                  .unCount = static_cast<uint32_t>(std::size(k_quad))};
    draw.pPSConstantBuffers[0] = m_constants;
    draw.pTextures[0] = pSource;
    draw.pTextures[1] = pAttenuation;
    draw.pSamplers[0] = m_bilinear;
    renderer.Draw(draw, pchName);
}

IVRRenderer::Texture* CMotionVectorFilters::Filter(IVRRenderer& renderer,
                                                   IVRRenderer::Texture* pVectors,
                                                   const CMotionInput::EyeResources_t& eye,
                                                   float flCostPerGreyLevel) {
    const auto [pMedian, pBlurred] = eye.scratch;
    if (!pVectors || !pMedian || !pBlurred || !eye.pAttenuation || !eye.ppFilterTexture ||
        !MatchFilterTexture(renderer, *eye.ppFilterTexture, *pVectors))
        return nullptr;
    const Constants_t constants{
        .gridSize = {static_cast<float>(pVectors->unWidth), static_cast<float>(pVectors->unHeight),
                     static_cast<float>(eye.pAttenuation->unWidth),
                     static_cast<float>(eye.pAttenuation->unHeight)},
        .attenuation = {eye.attenuation[0], eye.attenuation[1], flCostPerGreyLevel, 0}};
    renderer.UpdateConstantBuffer(m_constants, &constants);

    IVRRenderer::Texture* pFiltered = *eye.ppFilterTexture;
    // Two scratch textures are needed because a pass cannot read the texture it writes. The
    // blurred vectors are read twice, so nothing may write over them before the last pass.
    Pass(renderer, PS_MotionFilterMedian, pVectors, pMedian, "Motion Smoothing Median Filter");
    Pass(renderer, PS_MotionFilterBlur, pMedian, pBlurred, "Motion Smoothing Blur Filter");
    Pass(renderer, PS_MotionFilterCost, pBlurred, eye.pAttenuation, "Motion Smoothing Match Cost");
    Pass(renderer, PS_MotionFilterAttenuation, pBlurred, pFiltered,
         "Motion Smoothing Attenuation Filter", eye.pAttenuation);
    return pFiltered;
}
