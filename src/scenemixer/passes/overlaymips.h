#pragma once

#include "scenemixer/passes/distortionsurfaces.h"
#include "scenemixer/passes/gazemips.h"
#include "scenemixer/passes/passresources.h"
#include "scenemixer/passes/rendermodelcache.h"
#include "scenemixer/passes/systemlayerframeparams.h"
#include "scenemixer/passes/systemlayertextures.h"
#include "vrcommon/vrrenderer/passes/downsamplerenderer.h"

#include <unordered_map>

/// Copies of overlay textures with the mip levels that the user's gaze needs, so that an overlay
/// seen small is filtered rather than shimmering. Made once a frame, before the eyes are drawn.
/// The render thread only.
class COverlayMips {
public:
    /// The mips view draws its rays into the debug lines.
    COverlayMips(const CPassResources& resources, const CDistortionSurfaces& surfaces,
                 const CSystemLayerTextures& textures, CSimpleDraw& debugLines)
        : m_resources(resources), m_surfaces(surfaces), m_textures(textures),
          m_debugLines(debugLines) {}

    void Prepare(const RenderFrameState& frame, const SystemLayerFrameParams& params,
                 CRenderModelCache& cache);

    /// What to draw in place of the overlay's own texture in this frame; null for that.
    IVRRenderer::Texture* Find(vr::VROverlayHandle_t ulOverlay) const;

private:
    /// One per overlay slot.
    struct Record_t {
        COwnedTexture mipmapped;
        std::vector<COwnedTexture> levels; ///< Views of each level of it, the top one first.

        /// The views go before the texture that they look into.
        void Release() {
            levels.clear();
            mipmapped = {};
        }
    };
    /// An overlay that the gaze asks mips for.
    struct Candidate_t {
        vr::VROverlayHandle_t ulOverlay;
        uint32_t unSlot;
        IVRRenderer::Texture* pTexture;
    };

    /// The level that the overlay needs, and its texture, when it may get mips.
    std::optional<std::pair<Candidate_t, float>> Consider(const RenderFrameState& frame,
                                                          const OverlayRenderEntry& entry,
                                                          const OverlayMipSettings_t& settings,
                                                          CRenderModelCache& cache);
    /// Where the eye's rays met the overlay, coloured by the level found there and by how much
    /// the gaze counts.
    void DrawGazeTriangle(const GazeLod_t& lod, float flWeight,
                          const OverlayMipSettings_t& settings);
    bool Generate(Record_t& record, IVRRenderer::Texture& source, uint32_t unMips);

    const CPassResources& m_resources;
    const CDistortionSurfaces& m_surfaces;
    const CSystemLayerTextures& m_textures;
    CSimpleDraw& m_debugLines;
    CDownsampleRenderer m_downsample{true};
    std::array<Record_t, vr::k_unMaxOverlayCount> m_records;
    std::array<GazeRays_t, 2> m_rays;
    /// The level that each texture needs in this frame.
    std::unordered_map<IVRRenderer::Texture*, float> m_levels;
    std::unordered_map<vr::VROverlayHandle_t, IVRRenderer::Texture*> m_substitutes;
};
