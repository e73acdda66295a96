#include "scenemixer/passes/systemlayerpass.h"

#include "scenemixer/passes/eyetransforms.h"

using namespace vr;

EVRInitError CSystemLayerPass::CreateBackBufferDepth(uint32_t unWidth, uint32_t unHeight) {
    m_backBufferDepth = MakeTexture(m_resources.renderer, unWidth, unHeight,
                                    {.eFormat = TextureFormat_D16,
                                     .flags = {.bDepthStencil = true},
                                     .pchDebugName = "Backbuffer-Depth"});
    if (m_backBufferDepth)
        return VRInitError_None;
    LogInfo("Failed to create backbuffer depth");
    return VRInitError_Compositor_CreateBackbufferDepth;
}

bool CSystemLayerPass::RenderToTexture(EVREye eEye, const RenderFrameState& frame,
                                       const SystemLayerFrameParams& params,
                                       const Covers_t& covers) {
    IVRRenderer::Texture* pResolve = m_textures.GetResolveTexture(eEye);
    if (!pResolve)
        return false;

    EyeJob_t job{.eEye = eEye,
                 .frame = frame,
                 .params = params,
                 .pColor = params.bMultisample ? m_textures.colorMSAA.Get() : pResolve,
                 .pDepth = params.bMultisample ? m_textures.depthMSAA : m_textures.depth,
                 .viewport = MakeViewport(pResolve->unWidth, pResolve->unHeight),
                 .clearColor = covers.scene};
    DrawContent(job);
    if (!job.bBound && !covers.IsClear()) {
        // Plain colours have no edges to smooth.
        job.pColor = pResolve;
        job.pDepth = nullptr;
        Bind(job);
    }
    if (covers.view.a > 0)
        m_resources.DrawCover(covers.view);
    if (job.bBound && job.pColor != pResolve)
        m_resources.renderer.ResolveTexture(job.pColor, pResolve);
    return job.bBound;
}

bool CSystemLayerPass::RenderOnPanel(EVREye eEye, const RenderFrameState& frame,
                                     const SystemLayerFrameParams& params,
                                     IVRRenderer::Texture* pBackBuffer) {
    EyeJob_t job{eEye, frame, params, pBackBuffer, m_backBufferDepth, m_surfaces[eEye].viewport,
                 {}};
    job.constants.bScreenWarp = job.constants.bEncodeSrgb = true;
    job.constants.vInverseDistortTransform = CInverseDistortion::k_vTransform;
    DrawContent(job);
    return job.bBound;
}

void CSystemLayerPass::Bind(EyeJob_t& job) const {
    if (std::exchange(job.bBound, true))
        return;
    UpdateEyeFrameConstants(job.constants, job.eEye, job.frame, m_surfaces[job.eEye],
                            job.constants.bScreenWarp);

    IVRRenderer& renderer = m_resources.renderer;
    renderer.SetRenderTarget(job.pColor, job.pDepth, job.viewport);
    if (const auto& color = job.clearColor)
        renderer.ClearTexture(job.pColor,
                              std::array{color->r, color->g, color->b, color->a}.data());
    if (job.pDepth)
        renderer.ClearTexture(job.pDepth, nullptr);
}

void CSystemLayerPass::DrawContent(EyeJob_t& job) {
    const CRendererEvent event(m_resources.renderer, "System Layer");
    DrawDebugLines(job);
}

void CSystemLayerPass::DrawDebugLines(EyeJob_t& job) {
    for (const CSimpleDraw::Batch_t& batch : simpleDraw.GetBatches()) {
        if (!m_lineVertices.Upload(&m_resources.renderer, batch.vertices))
            continue;
        Bind(job);
        DrawDesc draw = m_resources.states.Describe(EBlend::Premultiplied);
        draw.ePrimitiveTopology = PrimitiveTopology_LineList;
        draw.pVertexBuffer = m_lineVertices.GetVertexBuffer();
        draw.unCount = m_lineVertices.GetVertexCount();
        draw.pTextures.back() = m_surfaces.inverse.GetTexture(job.eEye);
        WVPConstants_t constants = job.constants;
        constants.color = Premultiply(batch.color);
        m_resources.DrawGeometry(draw, constants, "Debug Lines");
    }
}
