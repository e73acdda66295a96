#include "scenemixer/passes/systemlayerpass.h"

#include "scenemixer/passes/overlaypass.h"
#include "scenemixer/passes/rendermodelpass.h"
#include "scenemixer/passes/skyboxpass.h"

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

    const CEyeCanvas::Target_t target{params.bMultisample ? m_textures.colorMSAA.Get() : pResolve,
                                      params.bMultisample ? m_textures.depthMSAA : m_textures.depth,
                                      MakeViewport(pResolve->unWidth, pResolve->unHeight),
                                      covers.scene};
    CEyeCanvas canvas(m_resources, m_surfaces, eEye, frame, target);
    DrawContent(canvas, params);
    if (!canvas.IsBound()) {
        if (covers.IsClear())
            return false;
        // Plain colours have no edges to smooth.
        CEyeCanvas(m_resources, m_surfaces, eEye, frame,
                   {pResolve, nullptr, target.viewport, covers.scene})
            .Bind();
    }
    if (covers.view.a > 0)
        m_resources.DrawCover(covers.view);
    if (canvas.IsBound() && target.pColor != pResolve)
        m_resources.renderer.ResolveTexture(target.pColor, pResolve);
    return true;
}

bool CSystemLayerPass::RenderOnPanel(EVREye eEye, const RenderFrameState& frame,
                                     const SystemLayerFrameParams& params,
                                     IVRRenderer::Texture* pBackBuffer) {
    CEyeCanvas canvas(m_resources, m_surfaces, eEye, frame,
                      {pBackBuffer, m_backBufferDepth, m_surfaces[eEye].viewport, {}});
    DrawContent(canvas, params);
    return canvas.IsBound();
}

void CSystemLayerPass::EndFrame() {
    simpleDraw.Clear();
    m_cache.EvictIdle();
}

void CSystemLayerPass::DrawContent(CEyeCanvas& canvas, const SystemLayerFrameParams& params) {
    const CRendererEvent event(m_resources.renderer, "System Layer");
    DrawSkybox(canvas, m_cache, params.skybox);
    if (params.pRoomView)
        params.pRoomView->Render(canvas, params.roomView);
    DrawLines(canvas, params.roomLines, "Room");
    DrawLines(canvas, params.playAreaLines, "Play Area");
    DrawRenderModels(canvas, m_cache, params.trackingReferenceModels);
    DrawRenderModels(canvas, m_cache, params.deviceModels);
    DrawRenderModels(canvas, m_cache, params.items.stencilModels);
    DrawRenderModels(canvas, m_cache, params.items.renderModels);
    for (const OverlayRenderEntry& entry : params.overlays)
        DrawOverlay(canvas, m_cache, entry, entry.panel.pose, m_mips.Find(entry.ulOverlay));
    DrawLines(canvas, simpleDraw.GetBatches(), "Debug Lines");
    if (params.pDebugLines)
        params.pDebugLines->Draw(canvas);
}

void CSystemLayerPass::DrawLines(CEyeCanvas& canvas, std::span<const CSimpleDraw::Batch_t> batches,
                                 const char* pchName) {
    for (const CSimpleDraw::Batch_t& batch : batches) {
        if (!m_lineVertices.Upload(&m_resources.renderer, batch.vertices))
            continue;
        DrawDesc draw = m_resources.DescribeGeometry(false);
        draw.ePrimitiveTopology = PrimitiveTopology_LineList;
        draw.pVertexBuffer = m_lineVertices.GetVertexBuffer();
        draw.unCount = m_lineVertices.GetVertexCount();
        canvas.Draw(draw, k_identityMatrix34, Premultiply(batch.color), pchName);
    }
}
