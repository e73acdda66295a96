#include "scenemixer/passes/systemlayerpass.h"

#include "scenemixer/passes/overlaypass.h"
#include "scenemixer/passes/rendermodelpass.h"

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
    DrawContent(canvas, params, false);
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
    DrawContent(canvas, params, true);
    return canvas.IsBound();
}

void CSystemLayerPass::EndFrame() {
    simpleDraw.Clear();
}

void CSystemLayerPass::DrawContent(CEyeCanvas& canvas, const SystemLayerFrameParams& params,
                                   bool bOnPanel) {
    const CRendererEvent event(m_resources.renderer, "System Layer");
    m_skybox.Draw(canvas, m_cache, params.skybox);
    if (params.pRoomView)
        params.pRoomView->Render(canvas, params.roomView);
    DrawLines(canvas, params.roomLines, "Room");
    m_tileFloors.Draw(canvas, m_cache, params.items.tileFloors, params.items.ltcQuads,
                      params.reflections);
    DrawLines(canvas, params.playAreaLines, "Play Area");
    bOnPanel ? DrawBoundsLines(canvas, params.bounds) : DrawBounds(canvas, params.bounds);
    DrawRenderModels(canvas, m_cache, params.trackingReferenceModels);
    DrawRenderModels(canvas, m_cache, params.deviceModels);
    DrawRenderModels(canvas, m_cache, params.items.stencilModels);
    DrawRenderModels(canvas, m_cache, params.items.renderModels);
    for (const OverlayRenderEntry& entry : params.overlays)
        DrawOverlay(canvas, m_cache, entry, entry.panel.pose, m_mips.Find(entry.ulOverlay),
                    params.overlayMips.bHighQualityFiltering);
    DrawLines(canvas, simpleDraw.GetBatches(), "Debug Lines");
    DrawLines(canvas, params.laserDebugLines, "Laser Mouse");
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

void CSystemLayerPass::UploadBounds(const std::shared_ptr<const CollisionBoundsMeshes_t>& pMeshes) {
    if (pMeshes == m_pUploadedBounds)
        return;
    m_pUploadedBounds = pMeshes;
    m_boundsBuffers.clear();
    if (!pMeshes)
        return;
    m_boundsBuffers.resize(pMeshes->walls.size() + 1);
    const auto upload = [&](const Mesh_t<MeshVertex_t>& mesh, CSGMeshBuffers& buffers) {
        // A mesh without quads keeps no buffers, and is not drawn.
        if (!mesh.indices.empty() && mesh.CreateBuffers(m_resources.renderer, buffers))
            LogInfo("*** ERROR! Failed to create Collision Bounds vertex buffer!\n");
    };
    for (size_t i = 0; i < pMeshes->walls.size(); ++i)
        upload(pMeshes->walls[i], m_boundsBuffers[i]);
    upload(pMeshes->extras, m_boundsBuffers.back());
}

void CSystemLayerPass::DrawBounds(CEyeCanvas& canvas, const CollisionBoundsDraw_t& bounds) {
    UploadBounds(bounds.pMeshes);
    if (!bounds.pMeshes)
        return;
    const auto draw = [&](const CSGMeshBuffers& buffers, const HmdColor_t& color) {
        if (!(color.a > 0) || buffers.GetIndexCount() == 0)
            return;
        DrawDesc desc = m_resources.DescribeGeometry(false);
        desc.ePrimitiveTopology = PrimitiveTopology_TriangleList;
        SetMesh(desc, buffers, sizeof(MeshVertex_t));
        canvas.Draw(desc, k_identityMatrix34, Premultiply(color), "Collision Bounds");
    };
    for (size_t i = 0; i < bounds.wallColors.size() && i + 1 < m_boundsBuffers.size(); ++i)
        draw(m_boundsBuffers[i], bounds.wallColors[i]);
    draw(m_boundsBuffers.back(), bounds.extrasColor);
}

void CSystemLayerPass::DrawBoundsLines(CEyeCanvas& canvas, const CollisionBoundsDraw_t& bounds) {
    if (!bounds.pMeshes || bounds.wallColors.empty() || !(bounds.wallColors[0].a > 0))
        return;
    const CSimpleDraw::Batch_t batches[] = {{bounds.wallColors[0], bounds.pMeshes->groundLoop},
                                            {bounds.wallColors[0], bounds.pMeshes->wallMarkers}};
    DrawLines(canvas, batches, "Collision Bounds");
}

void CSystemLayerPass::PreRender(const RenderFrameState& frame,
                                 const SystemLayerFrameParams& params) {
    UpdateRenderModelCache(params);
    m_mips.Prepare(frame, params, m_cache);
}

void CSystemLayerPass::UpdateRenderModelCache(const SystemLayerFrameParams& params) {
    if (std::exchange(m_unRenderModelCacheClears, params.unRenderModelCacheClears) !=
        params.unRenderModelCacheClears)
        m_cache.ClearRenderModelCache();
    if (std::exchange(m_unRenderModelTextureClears, params.unRenderModelTextureClears) !=
        params.unRenderModelTextureClears)
        m_cache.ClearRenderModelTextures();
    m_cache.EvictIdleRenderModels();
    m_cache.EvictIdleRenderModelTextures();
    for (const std::string& sName : params.renderModelsToUnload)
        m_cache.UnloadRenderModel(sName);
}
