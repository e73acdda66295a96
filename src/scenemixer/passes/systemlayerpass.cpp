/*
 * Draws the system layer for each eye, into a texture or straight onto the panel, and avoids
 * drawing what has not changed. For a texture, the frame is first run through the same drawing
 * code as a sketch, which only notes what would be drawn. If the notes equal those of the picture
 * already held, that picture stays; if only the front differs, a kept copy of the scene behind is
 * put back and the front drawn over it. PreRender has to come before the eyes, since it updates
 * the caches they draw from, and EndFrame after them, since it drops the frame's lines and ages
 * unused textures.
 */
#include "scenemixer/passes/systemlayerpass.h"

#include "scenemixer/passes/overlaypass.h"
#include "scenemixer/passes/rendermodelpass.h"

using namespace vr;

namespace {

/// A second at the panel's rate: a scene kept behind the overlays that no frame has drawn over for
/// so long is given back, and kept again at the next change in front; so are the draw targets
/// that no frame has drawn into, made again for the next draw. The headset warning's refreshes
/// come nine times a second.
constexpr uint32_t k_unFramesKeptUnused = 90;

/// Draws that can look different in the next frame with the same draws.
template <typename Draw>
void DrawLive(CEyeCanvas& canvas, Draw&& draw) {
    // Comparing the counts keeps an empty source from marking the frame live, so without debug
    // lines the picture can still be kept.
    const uint32_t unDrawsBefore = canvas.GetDrawCount();
    draw();
    if (canvas.GetDrawCount() != unDrawsBefore)
        canvas.MarkLive();
}

// A sketch must not run the renderer. With the view on, the frame counts as live and is drawn
// again each time; with it off, only the passthrough flag is noted, so a change of that flag still
// brings a new picture.
void DrawRoomView(CEyeCanvas& canvas, IRoomViewRenderer& roomView, const RoomViewParams_t& params) {
    // The camera's pictures come as they come, and the room view keeps state of its own.
    if (!canvas.IsSketch())
        roomView.Render(canvas, params);
    else if (params.bOn)
        canvas.MarkLive();
    else
        canvas.Note(params.bDepthPassthrough);
}

} // namespace

// Makes the depth target that RenderOnPanel binds for either eye.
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

// Returns whether the eye's texture has a picture to show. It is false when there is no texture,
// when the draw targets can't be made, and when neither draws nor covers give anything.
bool CSystemLayerPass::RenderToTexture(EVREye eEye, const RenderFrameState& frame,
                                       const SystemLayerFrameParams& params,
                                       const Covers_t& covers) {
    IVRRenderer::Texture* pResolve = m_textures.GetResolveTexture(eEye);
    if (!pResolve)
        return false;

    // A frame whose draws are those of the picture that the eye's texture holds leaves it there.
    // Only a frame that draws needs the draw targets, which go while no frame does.
    CEyeCanvas::Target_t target = MakeTarget(pResolve, params, covers);
    std::optional<KeptPicture_t>& kept = m_keptPictures[eEye];
    // Without a sketch the frame is drawn whole. That is so when the textures don't keep their
    // pictures, and when a dump is asked for, which needs the drawing to happen.
    std::optional<Sketch_t> sketch;
    if (m_textures.KeepsPictures() && params.sTextureDumpFolder.empty())
        sketch = Sketch(eEye, frame, params, covers, target, pResolve);
    // The stored result is handed back rather than true, because the kept frame may have been one
    // that drew nothing.
    if (sketch && !sketch->whole.IsLive() && kept && kept->sketch.whole == sketch->whole)
        return kept->bDrawn;
    // What is live, such as the camera's room view, may draw where its sketch did not.
    if (!sketch || sketch->bBound || sketch->whole.IsLive()) {
        m_unFramesDrawTargetsUnused = 0;
        if (!m_textures.HasDrawTargets() && !m_textures.MakeDrawTargets())
            return false;
        // Built again because the first one was taken before the draw targets were made and may
        // point to none.
        target = MakeTarget(pResolve, params, covers);
    }

    // When only what is in front changed, such as an overlay's picture, it is drawn over the
    // scene kept from before. The scene is kept from the first such change on.
    const bool bSameBehind = sketch && sketch->bFrontDrawn && !sketch->behind.IsLive() && kept &&
                             kept->sketch.behind == sketch->behind;
    // Say an overlay changes in two frames running over a still scene: the first draws everything
    // and copies the scene on the way, the second starts from that copy and draws only the front.
    const EDraw eDraw = !bSameBehind        ? EDraw::Whole
                        : kept->bBehindKept ? EDraw::FrontOverKeptBehind
                                            : EDraw::WholeKeepingBehind;
    // True from the start when the copy is used. Otherwise Render sets it once the copy is made,
    // so a failed copy leaves it false and the next change in front tries again.
    bool bBehindKept = eDraw == EDraw::FrontOverKeptBehind;
    const bool bDrawn = Render(eEye, frame, params, covers, target, pResolve, eDraw, bBehindKept);
    // Goes up with each call of Render, also one that found nothing to draw, and stands still
    // while a picture is kept.
    ++m_pictureCounts[eEye];
    // A frame without a sketch leaves nothing to compare with, so the next one is drawn too.
    kept = sketch ? std::optional(KeptPicture_t{*sketch, bDrawn, bBehindKept}) : std::nullopt;
    return bDrawn;
}

CEyeCanvas::Target_t CSystemLayerPass::MakeTarget(IVRRenderer::Texture* pResolve,
                                                  const SystemLayerFrameParams& params,
                                                  const Covers_t& covers) const {
    // Without multisampling the colour goes straight into the eye's texture, and Render then has
    // nothing to resolve. The colour and depth targets must agree in sample count, so both follow
    // the same flag.
    return {params.bMultisample ? m_textures.colorMSAA.Get() : pResolve,
            params.bMultisample ? m_textures.depthMSAA : m_textures.depth,
            MakeViewport(pResolve->unWidth, pResolve->unHeight), covers.scene};
}

// Copies the scene between DrawBehind and DrawFront; any later, and the copy would hold the
// overlays as well. Depth is copied along with colour because the front's draws may be tested
// against the scene's.
bool CSystemLayerPass::KeepBehind(EVREye eEye, const CEyeCanvas::Target_t& target) {
    KeptBehind_t& behind = m_keptBehinds[eEye];
    const auto make = [&](COwnedTexture& texture, IVRRenderer::Texture* pLike,
                          const char* pchName) {
        // A copy between textures needs the same format and sample count, so a change of either,
        // or of the size, makes the texture anew; otherwise it is used again.
        if (texture && texture->unWidth == pLike->unWidth && texture->unHeight == pLike->unHeight &&
            texture->createInfo.eFormat == pLike->createInfo.eFormat &&
            texture->createInfo.unSampleCount == pLike->createInfo.unSampleCount)
            return true;
        TextureCreateInfo info{.eFormat = pLike->createInfo.eFormat,
                               .unSampleCount = pLike->createInfo.unSampleCount,
                               .flags = {.bRenderable = pLike->createInfo.flags.bRenderable,
                                         .bDepthStencil = pLike->createInfo.flags.bDepthStencil},
                               .pchDebugName = pchName};
        texture = MakeTexture(m_resources.renderer, pLike->unWidth, pLike->unHeight, info);
        return bool(texture);
    };
    // A missing target or a texture that can't be made ends this before anything is copied, and
    // the caller goes on without a kept scene.
    if (!target.pColor || !target.pDepth || !make(behind.color, target.pColor, "KeptSceneColor") ||
        !make(behind.depth, target.pDepth, "KeptSceneDepth"))
        return false;
    IVRRenderer& renderer = m_resources.renderer;
    renderer.CopyTextureRegion(behind.color, 0, 0, target.pColor, 0, 0, target.pColor->unWidth,
                               target.pColor->unHeight);
    renderer.CopyTextureRegion(behind.depth, 0, 0, target.pDepth, 0, 0, target.pDepth->unWidth,
                               target.pDepth->unHeight);
    behind.unFramesUnused = 0;
    return true;
}

// Needs both copies to exist. That holds because it is only reached while bBehindKept is set,
// which KeepBehind earns and ReleaseUnusedBehinds takes back along with the textures.
void CSystemLayerPass::RestoreBehind(EVREye eEye, const CEyeCanvas::Target_t& target) {
    KeptBehind_t& behind = m_keptBehinds[eEye];
    behind.unFramesUnused = 0;
    IVRRenderer& renderer = m_resources.renderer;
    renderer.CopyTextureRegion(target.pColor, 0, 0, behind.color, 0, 0, behind.color->unWidth,
                               behind.color->unHeight);
    renderer.CopyTextureRegion(target.pDepth, 0, 0, behind.depth, 0, 0, behind.depth->unWidth,
                               behind.depth->unHeight);
}

CSystemLayerPass::Sketch_t CSystemLayerPass::Sketch(EVREye eEye, const RenderFrameState& frame,
                                                    const SystemLayerFrameParams& params,
                                                    const Covers_t& covers,
                                                    const CEyeCanvas::Target_t& target,
                                                    IVRRenderer::Texture* pResolve) {
    // Runs the very functions that draw, on a canvas that notes instead, so the notes follow
    // whatever those functions do. The notes on the scene behind are finished first and then serve
    // as the beginning of the whole.
    Sketch_t sketch{};
    CEyeCanvas canvas(m_resources, m_surfaces, eEye, frame, target);
    canvas.Sketch(sketch.behind);
    DrawBehind(canvas, params, false);
    sketch.behind.Add(canvas.IsBound());
    // The draw targets are only where the picture is drawn before its resolve: they may have
    // been given back and made again since.
    sketch.behind.Add(params.bMultisample);
    // A new texture for the eye does not hold the old picture, so its identity belongs to the
    // comparison.
    sketch.behind.Add(pResolve);
    sketch.behind.Add(target.viewport);
    sketch.behind.Add(covers);
    // A scene that nothing drew is not worth keeping.
    const bool bBehindBound = canvas.IsBound();
    const uint32_t unDrawsBehind = canvas.GetDrawCount();
    // Starting from a copy means that a change behind also makes the whole differ.
    sketch.whole = sketch.behind;
    canvas.Sketch(sketch.whole);
    DrawFront(canvas, params);
    sketch.whole.Add(canvas.IsBound());
    // Needs draws on both sides: with 5 behind and a count of 7 after the front it is true, with 5
    // and still 5 it is false, as there is no front to draw over a copy.
    sketch.bFrontDrawn = bBehindBound && canvas.GetDrawCount() != unDrawsBehind;
    sketch.bBound = canvas.IsBound();
    return sketch;
}

// Draws the picture in one of the three ways of EDraw and brings it into the eye's texture. False
// means that there was neither a draw nor a cover.
bool CSystemLayerPass::Render(EVREye eEye, const RenderFrameState& frame,
                              const SystemLayerFrameParams& params, const Covers_t& covers,
                              const CEyeCanvas::Target_t& target, IVRRenderer::Texture* pResolve,
                              EDraw eDraw, bool& bBehindKept) {
    CEyeCanvas canvas(m_resources, m_surfaces, eEye, frame, target);
    if (eDraw == EDraw::FrontOverKeptBehind) {
        RestoreBehind(eEye, target);
        // The copies must be in the targets before the front is drawn, and DrawBehind is left out,
        // as its result is what they hold.
        canvas.BindOverContent();
    } else {
        DrawBehind(canvas, params, false);
        // An unbound canvas has drawn no scene, so there is nothing to copy.
        if (eDraw == EDraw::WholeKeepingBehind && canvas.IsBound())
            bBehindKept = KeepBehind(eEye, target);
    }
    DrawFront(canvas, params);
    // With covers alone, a second canvas binds the eye's texture itself, without depth, and leaves
    // the draw targets out of it.
    if (!canvas.IsBound()) {
        if (covers.IsClear())
            return false;
        // Plain colours have no edges to smooth.
        CEyeCanvas(m_resources, m_surfaces, eEye, frame,
                   {pResolve, nullptr, target.viewport, covers.scene})
            .Bind();
    }
    // Comes after the front, so that it lies over everything, and before the resolve, so that it
    // ends up in the eye's texture.
    if (covers.view.a > 0)
        m_resources.DrawCover(covers.view);
    // In the case of covers alone the first canvas is still unbound, and a resolve would overwrite
    // the cover with whatever the multisampled target last held.
    if (canvas.IsBound() && target.pColor != pResolve)
        m_resources.renderer.ResolveTexture(target.pColor, pResolve);
    return true;
}

// Draws on the back buffer in each call, with no sketch and no covers, and returns whether
// anything was drawn.
bool CSystemLayerPass::RenderOnPanel(EVREye eEye, const RenderFrameState& frame,
                                     const SystemLayerFrameParams& params,
                                     IVRRenderer::Texture* pBackBuffer) {
    CEyeCanvas canvas(m_resources, m_surfaces, eEye, frame,
                      {pBackBuffer, m_backBufferDepth, m_surfaces[eEye].viewport, {}});
    DrawContent(canvas, params, true);
    return canvas.IsBound();
}

void CSystemLayerPass::EndFrame() {
    // The names gathered while drawing become the finished frame's list, and gathering starts
    // again from an empty one.
    m_drawnStageModels = std::exchange(m_drawingStageModels, {});
    // The lines are read for each eye, so they can only go once both are done.
    simpleDraw.Clear();
    ReleaseUnusedBehinds();
    // An application's frames, or a still picture, draw nothing into them for a while.
    if (++m_unFramesDrawTargetsUnused >= k_unFramesKeptUnused && m_textures.KeepsPictures())
        m_textures.ReleaseDrawTargets();
}

void CSystemLayerPass::ReleaseUnusedBehinds() {
    for (const EVREye eEye : {Eye_Left, Eye_Right}) {
        KeptBehind_t& behind = m_keptBehinds[eEye];
        // The count only moves while there is a copy; keeping or restoring one sets it back to 0.
        if (!behind.color || ++behind.unFramesUnused < k_unFramesKeptUnused)
            continue;
        behind = {};
        // Without this the next change in front would restore from textures that are gone. The
        // picture in the eye's texture is still good, so the rest of the record stays.
        if (m_keptPictures[eEye])
            m_keptPictures[eEye]->bBehindKept = false;
    }
}

// Draws the scene in order from the sky forward. It runs for sketches as well as for pictures, so
// whatever can change the look of a draw without changing the draw itself has to be noted on the
// canvas or marked live, or an old picture would stay.
void CSystemLayerPass::DrawBehind(CEyeCanvas& canvas, const SystemLayerFrameParams& params,
                                  bool bOnPanel) {
    const CRendererEvent event(m_resources.renderer, "System Layer");
    m_skybox.Draw(canvas, m_cache, params.skybox);
    DrawLines(canvas, params.roomFloors, "Room Floor", PrimitiveTopology_TriangleList);
    m_motes.Draw(canvas, m_cache, params.motes);
    DrawStageModels(canvas, params.stageModels);
    if (params.pRoomView)
        DrawRoomView(canvas, *params.pRoomView, params.roomView);
    DrawLines(canvas, params.roomLines, "Room");
    // The lights go first: they hide what lies behind them, and a floor covers those below it.
    m_tileFloors.DrawLights(canvas, params.items.ltcQuads);
    m_tileFloors.Draw(canvas, m_cache, params.items.tileFloors, params.reflections);
    DrawLines(canvas, params.playAreaLines, "Play Area");
    // The panel gets the bounds as lines, a texture gets them as meshes.
    bOnPanel ? DrawBoundsLines(canvas, params.bounds) : DrawBounds(canvas, params.bounds);
    DrawRenderModels(canvas, m_cache, params.trackingReferenceModels);
    DrawRenderModels(canvas, m_cache, params.deviceModels);
    DrawRenderModels(canvas, m_cache, params.items.stencilModels);
    DrawRenderModels(canvas, m_cache, params.items.renderModels);
}

// Draws what may change over a still scene: overlays in their given order, then the debug lines.
// Its draws must not depend on DrawBehind having run, since a kept scene can stand in for it.
void CSystemLayerPass::DrawFront(CEyeCanvas& canvas, const SystemLayerFrameParams& params) {
    const CRendererEvent event(m_resources.renderer, "System Layer Front");
    for (const OverlayRenderEntry& entry : params.overlays)
        DrawOverlayEntry(canvas, entry, params.overlayMips.bHighQualityFiltering);
    DrawLines(canvas, simpleDraw.GetBatches(), "Debug Lines");
    DrawLines(canvas, params.laserDebugLines, "Laser Mouse");
    // Other processes fill their buffers.
    if (params.pDebugLines)
        DrawLive(canvas, [&] { params.pDebugLines->Draw(canvas); });
}

void CSystemLayerPass::DrawOverlayEntry(CEyeCanvas& canvas, const OverlayRenderEntry& entry,
                                        bool bHighQualityFilter) {
    IVRRenderer::Texture* pMipmapped = m_mips.Find(entry.ulOverlay);
    const uint32_t unDrawsBefore = canvas.GetDrawCount();
    DrawOverlay(canvas, m_cache, entry, entry.panel.pose, pMipmapped, bHighQualityFilter);
    // An overlay that drew nothing adds no notes, so new pictures for a hidden one don't cause a
    // redraw.
    if (canvas.GetDrawCount() == unDrawsBefore)
        return;
    // The same texture shows another picture once its owner has installed it again. A copy with
    // mips, made anew in each frame, holds what the overlay's texture does, in as many levels as
    // the gaze asked for.
    canvas.Note(entry.unTextureInstalls);
    if (pMipmapped)
        canvas.Note(pMipmapped->createInfo.unMipLevels);
    // Such a texture can change with no new installation to count, so a picture that shows it is
    // never kept.
    if (entry.bTextureWrittenInPlace)
        canvas.MarkLive();
}

void CSystemLayerPass::DrawStageModels(CEyeCanvas& canvas,
                                       std::span<const RenderModelDraw_t> models) {
    DrawRenderModels(canvas, m_cache, models);
    for (const RenderModelDraw_t& model : models) {
        // Lists a model once it can be found in the cache, and only once, though this runs for
        // each eye and for sketches too.
        if (m_cache.FindRenderModel(model.sName, !model.params.bEvictable) &&
            std::ranges::find(m_drawingStageModels, model.sName) == m_drawingStageModels.end())
            m_drawingStageModels.push_back(model.sName);
    }
}

void CSystemLayerPass::DrawLines(CEyeCanvas& canvas, std::span<const CSimpleDraw::Batch_t> batches,
                                 const char* pchName, EPrimitiveTopology eTopology) {
    for (const CSimpleDraw::Batch_t& batch : batches) {
        if (batch.vertices.empty())
            continue;
        // The batches share one buffer, which a sketch leaves as it is: the draw that it notes
        // would read the batch's vertices, which tell it apart.
        if (canvas.IsSketch()) {
            // The count is the batch's own, because the shared buffer still has that of the last
            // upload.
            canvas.NoteEach(std::span(batch.vertices));
            DrawLineList(canvas, m_lineVertices.GetVertexBuffer(),
                         static_cast<uint32_t>(batch.vertices.size()), batch.color, pchName,
                         eTopology);
        } else if (m_lineVertices.Upload(&m_resources.renderer, batch.vertices)) {
            DrawLineList(canvas, m_lineVertices, batch.color, pchName, eTopology);
        }
    }
}

void CSystemLayerPass::DrawLineList(CEyeCanvas& canvas, const CDynamicVertexBuffer& vertices,
                                    const HmdColor_t& color, const char* pchName,
                                    EPrimitiveTopology eTopology) {
    if (vertices.GetVertexBuffer())
        DrawLineList(canvas, vertices.GetVertexBuffer(), vertices.GetVertexCount(), color, pchName,
                     eTopology);
}

void CSystemLayerPass::DrawLineList(CEyeCanvas& canvas, IVRRenderer::VertexBuffer* pVertices,
                                    uint32_t unVertices, const HmdColor_t& color,
                                    const char* pchName, EPrimitiveTopology eTopology) {
    if (unVertices == 0)
        return;
    // The vertices are in standing space already, hence the identity pose. Premultiplying turns
    // the colour (1, 0.5, 0, 0.5) into (0.5, 0.25, 0, 0.5).
    DrawDesc draw = m_resources.DescribeGeometry(false);
    draw.ePrimitiveTopology = eTopology;
    draw.pVertexBuffer = pVertices;
    draw.unCount = unVertices;
    canvas.Draw(draw, k_identityMatrix34, Premultiply(color), pchName);
}

void CSystemLayerPass::DrawBounds(CEyeCanvas& canvas, const CollisionBoundsDraw_t& bounds) {
    m_collisionBounds.UpdateCollisionBounds(bounds.params, false);
    // Meshes rebuilt with the same buffers and counts would look like the same draws to a sketch;
    // the change count tells them apart.
    canvas.Note(m_collisionBounds.GetChangeCount());
    const auto draw = [&](const BoundsMesh_t& mesh, const HmdColor_t& color) {
        // Written so that an alpha that is not a number is skipped as well as one of 0.
        if (!(color.a > 0) || !mesh.IsDrawn())
            return;
        DrawDesc desc = m_resources.DescribeGeometry(false);
        desc.ePrimitiveTopology = PrimitiveTopology_TriangleList;
        desc.pVertexBuffer = mesh.vertexBuffer;
        desc.pIndexBuffer = mesh.indexBuffer;
        desc.unVertexStride = sizeof(MeshVertex_t);
        desc.unCount = mesh.unIndexCount;
        canvas.Draw(desc, k_identityMatrix34, Premultiply(color), "Collision Bounds");
    };
    const std::vector<BoundsMesh_t>& meshes = m_collisionBounds.GetMeshes();
    // Colours and meshes are paired by index, and the shorter list decides: five colours with four
    // meshes give four draws.
    for (size_t i = 0; i < bounds.wallColors.size() && i < meshes.size(); ++i)
        draw(meshes[i], bounds.wallColors[i]);
    draw(m_collisionBounds.GetExtras(), bounds.extrasColor);
}

void CSystemLayerPass::DrawBoundsLines(CEyeCanvas& canvas, const CollisionBoundsDraw_t& bounds) {
    m_collisionBounds.UpdateCollisionBounds(bounds.params, true);
    // The first colour is the outline's, and both the loop on the ground and the wall markers use
    // it; the colours of single walls play no part here.
    if (bounds.wallColors.empty() || !(bounds.wallColors[0].a > 0))
        return;
    DrawLineList(canvas, m_collisionBounds.GetGroundLoop(), bounds.wallColors[0],
                 "Collision Bounds");
    DrawLineList(canvas, m_collisionBounds.GetWallMarkers(), bounds.wallColors[0],
                 "Collision Bounds");
}

// Prepares what the eyes share. The cache is brought up to date before the mips are made from it,
// and the bounds are reset before the first draw updates them.
void CSystemLayerPass::PreRender(const RenderFrameState& frame,
                                 const SystemLayerFrameParams& params) {
    UpdateRenderModelCache(params);
    if (params.bounds.bReset) {
        m_collisionBounds.ResetCollisionBounds();
        if (params.pRoomView)
            params.pRoomView->RefreshCollisionBounds();
    }
    m_mips.Prepare(frame, params, m_cache);
    // The flag remembers that lighting was drawn, so it is cleared once, in the first frame
    // without lights, and left alone in those after it.
    if (m_tileFloors.DrawLTCQuadLighting(params))
        m_bLTCQuadLightingDrawn = true;
    else if (std::exchange(m_bLTCQuadLightingDrawn, false))
        m_tileFloors.ClearLighting();
}

void CSystemLayerPass::UpdateRenderModelCache(const SystemLayerFrameParams& params) {
    // Stores the new count and compares the old one in a single step, so a count that rose by
    // three since the last frame still clears the cache once.
    if (std::exchange(m_unRenderModelCacheClears, params.unRenderModelCacheClears) !=
        params.unRenderModelCacheClears)
        m_cache.ClearRenderModelCache();
    if (std::exchange(m_unRenderModelTextureClears, params.unRenderModelTextureClears) !=
        params.unRenderModelTextureClears)
        m_cache.ClearRenderModelTextures();
    m_cache.EvictIdleRenderModels();
    m_cache.EvictIdleRenderModelTextures();
    // The named models go last, after the general clearing and eviction.
    for (const std::string& sName : params.renderModelsToUnload)
        m_cache.UnloadRenderModel(sName);
}
