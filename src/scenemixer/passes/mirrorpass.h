#pragma once

#include "scenemixer/passes/distortpass.h"
#include "scenemixer/passes/mirroroverlay.h"
#include "scenemixer/passes/mirrorswapchain.h"
#include "scenemixer/passes/systemlayertextures.h"

/// Draws an eye again, undistorted, for each onlooker that there is: the mirror window, the
/// applications that have opened a mirror texture, and the watchers of the headset view.
class CMirrorPass {
public:
    CMirrorPass(IVRRenderer& renderer, const CDistortPass& distort,
                const CDistortionSurfaces& surfaces,
                const CSharedBlock<CompositorSharedState_t>& compositorState,
                const CSharedBlock<SystemLayerSharedState_t>& systemLayerState)
        : window(renderer), overlay(renderer, systemLayerState), m_renderer(renderer),
          m_distort(distort), m_surfaces(surfaces), m_compositorState(compositorState) {}

    vr::EVRInitError Init(SystemLayerSize_t textureSize);

    /// The left eye comes first.
    void Draw(const EyeLayers_t& layers, bool bMirrorOverlay);

    IVRRenderer::Texture* GetTexture(vr::EVREye eEye) const { return m_textures[eEye]; }

    CMirrorSwapChain window;
    EMirrorMode eWindowMode = EMirrorMode::BothEyes;
    CMirrorOverlay overlay;

private:
    /// How the eyes share a target.
    struct Layout_t {
        EMirrorMode eMode;
        bool bCropped = true; ///< Fills the target; otherwise the whole picture fits into it.
        /// Where the centre view passes from the left eye to the right, in widths from its middle.
        float flBlendStart = 0;
        float flBlendEnd = 0.1f;
    };

    void DrawLayout(const EyeLayers_t& layers, IVRRenderer::Texture& target,
                    const Layout_t& layout) const;
    void RenderMirrorOverlay(const EyeLayers_t& layers);

    IVRRenderer& m_renderer;
    const CDistortPass& m_distort;
    const CDistortionSurfaces& m_surfaces;
    const CSharedBlock<CompositorSharedState_t>& m_compositorState;
    PerEye_t<COwnedTexture> m_textures;
    HeadsetViewSettings_t m_headsetView{}; ///< Of this frame.
    IVRRenderer::Texture* m_pOverlayTarget = nullptr;
};
