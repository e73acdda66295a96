#pragma once

#include "scenemixer/passes/covers.h"
#include "scenemixer/passes/distortionsurfaces.h"
#include "scenemixer/passes/eyecanvas.h"
#include "scenemixer/passes/motespass.h"
#include "scenemixer/passes/overlaymips.h"
#include "scenemixer/passes/rendermodelcache.h"
#include "scenemixer/passes/simpledraw.h"
#include "scenemixer/passes/skyboxpass.h"
#include "scenemixer/passes/systemlayerframeparams.h"
#include "scenemixer/passes/systemlayertextures.h"
#include "scenemixer/passes/tilefloorpass.h"

#include <optional>

/// Draws what the compositor itself adds to an eye, premultiplied: into the eye's resolve texture,
/// or through the inverse distortion straight onto the panel.
class CSystemLayerPass {
public:
    CSystemLayerPass(const CPassResources& resources, const CDistortionSurfaces& surfaces,
                     CSystemLayerTextures& textures)
        : m_resources(resources), m_surfaces(surfaces), m_textures(textures) {}

    vr::EVRInitError CreateBackBufferDepth(uint32_t unWidth, uint32_t unHeight);

    /// Once a frame, before either eye.
    void PreRender(const RenderFrameState& frame, const SystemLayerFrameParams& params);

    /// The covers are those that no later pass will apply. Returns whether there is a picture.
    bool RenderToTexture(vr::EVREye eEye, const RenderFrameState& frame,
                         const SystemLayerFrameParams& params, const Covers_t& covers);
    bool RenderOnPanel(vr::EVREye eEye, const RenderFrameState& frame,
                       const SystemLayerFrameParams& params, IVRRenderer::Texture* pBackBuffer);

    void EndFrame();
    /// Counts the pictures that the eye's texture has held: it stays while the picture is kept.
    uint64_t GetPictureCount(vr::EVREye eEye) const { return m_pictureCounts[eEye]; }
    /// The stage models that the last whole frame drew, having loaded them.
    const std::vector<std::string>& GetDrawnStageModels() const { return m_drawnStageModels; }

    CSimpleDraw simpleDraw;

private:
    /// What a frame draws: the scene, and the whole with the overlays and lines in front of it.
    struct Sketch_t {
        CDrawFingerprint behind;
        CDrawFingerprint whole;
        bool bFrontDrawn;
        bool bBound; ///< Something is drawn into the target.
    };
    /// A picture that an eye's texture holds, and the draws that made it.
    struct KeptPicture_t {
        Sketch_t sketch;
        bool bDrawn;
        bool bBehindKept; ///< The eye's behind textures hold the scene of this picture.
    };
    /// The scene behind the overlays as it was left in the eye's target, colour and depth, so
    /// that a change in front only draws what is in front.
    struct KeptBehind_t {
        COwnedTexture color;
        COwnedTexture depth;
        uint32_t unFramesUnused = 0; ///< Since a frame last kept the scene or drew over it.
    };
    enum class EDraw { Whole, WholeKeepingBehind, FrontOverKeptBehind };

    /// What the frame would draw, without drawing it.
    Sketch_t Sketch(vr::EVREye eEye, const RenderFrameState& frame,
                    const SystemLayerFrameParams& params, const Covers_t& covers,
                    const CEyeCanvas::Target_t& target, IVRRenderer::Texture* pResolve);
    bool Render(vr::EVREye eEye, const RenderFrameState& frame,
                const SystemLayerFrameParams& params, const Covers_t& covers,
                const CEyeCanvas::Target_t& target, IVRRenderer::Texture* pResolve, EDraw eDraw,
                bool& bBehindKept);
    /// Whether the eye's behind textures now hold what the target does.
    bool KeepBehind(vr::EVREye eEye, const CEyeCanvas::Target_t& target);
    void RestoreBehind(vr::EVREye eEye, const CEyeCanvas::Target_t& target);
    /// Gives back the kept scenes that no frame has drawn over for a while: the head moves, or
    /// an application is shown instead.
    void ReleaseUnusedBehinds();
    /// The eye's target, with the textures that the draw targets have now.
    CEyeCanvas::Target_t MakeTarget(IVRRenderer::Texture* pResolve,
                                    const SystemLayerFrameParams& params,
                                    const Covers_t& covers) const;
    void DrawContent(CEyeCanvas& canvas, const SystemLayerFrameParams& params, bool bOnPanel) {
        DrawBehind(canvas, params, bOnPanel);
        DrawFront(canvas, params);
    }
    /// Straight onto the panel, lines take the place of the walls' meshes.
    void DrawBehind(CEyeCanvas& canvas, const SystemLayerFrameParams& params, bool bOnPanel);
    /// The overlays and lines over the scene, tested against its depth.
    void DrawFront(CEyeCanvas& canvas, const SystemLayerFrameParams& params);
    /// Kept in the picture until its owner installs a texture, unless its texture can change
    /// unannounced.
    void DrawOverlayEntry(CEyeCanvas& canvas, const OverlayRenderEntry& entry,
                          bool bHighQualityFilter);
    /// Notes those that have loaded.
    void DrawStageModels(CEyeCanvas& canvas, std::span<const RenderModelDraw_t> models);
    /// Lines, or triangles, of one colour each.
    void DrawLines(CEyeCanvas& canvas, std::span<const CSimpleDraw::Batch_t> batches,
                   const char* pchName, EPrimitiveTopology eTopology = PrimitiveTopology_LineList);
    /// Clears what the system layer asked to, evicts what was not drawn lately and unloads the
    /// models that it names.
    void UpdateRenderModelCache(const SystemLayerFrameParams& params);
    void DrawLineList(CEyeCanvas& canvas, const CDynamicVertexBuffer& vertices,
                      const vr::HmdColor_t& color, const char* pchName,
                      EPrimitiveTopology eTopology = PrimitiveTopology_LineList);
    /// A sketch names the buffer as it stands, which may not hold the vertices yet, or at all.
    void DrawLineList(CEyeCanvas& canvas, IVRRenderer::VertexBuffer* pVertices, uint32_t unVertices,
                      const vr::HmdColor_t& color, const char* pchName,
                      EPrimitiveTopology eTopology);
    void DrawBounds(CEyeCanvas& canvas, const CollisionBoundsDraw_t& bounds);
    void DrawBoundsLines(CEyeCanvas& canvas, const CollisionBoundsDraw_t& bounds);

    const CPassResources& m_resources;
    const CDistortionSurfaces& m_surfaces;
    CSystemLayerTextures& m_textures;
    uint32_t m_unFramesDrawTargetsUnused = 0; ///< Since an eye last bound them.
    CRenderModelCache m_cache{m_resources.renderer};
    CSkyboxPass m_skybox;
    CMotesPass m_motes;
    CTileFloorPass m_tileFloors;
    bool m_bLTCQuadLightingDrawn = false; ///< Some floor was lit by quad lights in the last frame.
    COverlayMips m_mips{m_resources, m_surfaces, m_textures, simpleDraw};
    std::vector<std::string> m_drawingStageModels; ///< In the frame being drawn.
    std::vector<std::string> m_drawnStageModels;
    uint32_t m_unRenderModelCacheClears = 0;
    uint32_t m_unRenderModelTextureClears = 0;
    COwnedTexture m_backBufferDepth;
    CDynamicVertexBuffer m_lineVertices{sizeof(MeshVertex_t) * 128};
    CCollisionBounds m_collisionBounds{m_resources.renderer};
    PerEye_t<std::optional<KeptPicture_t>> m_keptPictures;
    PerEye_t<KeptBehind_t> m_keptBehinds;
    PerEye_t<uint64_t> m_pictureCounts{};
};
