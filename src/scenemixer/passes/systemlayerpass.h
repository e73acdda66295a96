#pragma once

#include "scenemixer/passes/covers.h"
#include "scenemixer/passes/distortionsurfaces.h"
#include "scenemixer/passes/passresources.h"
#include "scenemixer/passes/simpledraw.h"
#include "scenemixer/passes/systemlayerframeparams.h"
#include "scenemixer/passes/systemlayertextures.h"

/// Draws what the compositor itself adds to an eye, premultiplied: into the eye's resolve texture,
/// or through the inverse distortion straight onto the panel.
class CSystemLayerPass {
public:
    CSystemLayerPass(const CPassResources& resources, const CDistortionSurfaces& surfaces,
                     const CSystemLayerTextures& textures)
        : m_resources(resources), m_surfaces(surfaces), m_textures(textures) {}

    vr::EVRInitError CreateBackBufferDepth(uint32_t unWidth, uint32_t unHeight);

    /// The covers are those that no later pass will apply. Returns whether there is a picture.
    bool RenderToTexture(vr::EVREye eEye, const RenderFrameState& frame,
                         const SystemLayerFrameParams& params, const Covers_t& covers);
    bool RenderOnPanel(vr::EVREye eEye, const RenderFrameState& frame,
                       const SystemLayerFrameParams& params, IVRRenderer::Texture* pBackBuffer);

    CSimpleDraw simpleDraw;

private:
    /// One eye's drawing. The target is bound and cleared by the first step that draws.
    struct EyeJob_t {
        vr::EVREye eEye;
        const RenderFrameState& frame;
        const SystemLayerFrameParams& params;
        IVRRenderer::Texture* pColor;
        IVRRenderer::Texture* pDepth;
        Viewport_t viewport;
        std::optional<vr::HmdColor_t> clearColor; ///< None on the panel.
        bool bBound = false;
        WVPConstants_t constants{}; ///< Of the eye's view, once bound.
    };

    void Bind(EyeJob_t& job) const;
    void DrawContent(EyeJob_t& job);
    void DrawDebugLines(EyeJob_t& job);

    const CPassResources& m_resources;
    const CDistortionSurfaces& m_surfaces;
    const CSystemLayerTextures& m_textures;
    COwnedTexture m_backBufferDepth;
    CDynamicVertexBuffer m_lineVertices{sizeof(MeshVertex_t) * 128};
};
