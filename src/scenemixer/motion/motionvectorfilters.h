#pragma once

#include "scenemixer/motion/motioninput.h"
#include "vrcommon/vrrenderer/ownedresource.h"

#include <array>

/// The filters that an eye's motion vectors pass through before a frame is extrapolated from
/// them, in this order: the median of each block's neighbourhood, a blur, and an attenuation of
/// each vector by how well the blocks around it matched (motionfilter.frag). The first two write
/// the eye's scratch textures, the attenuation its attenuation texture and then the filter
/// texture, which the distortion pass owns and this makes at the grid's size. Render thread only.
class CMotionVectorFilters {
public:
    /// False when the renderer could not make what the filters draw with.
    bool Create(IVRRenderer& renderer);

    /// The eye's filtered vectors, or null when a texture to filter them with is missing. A match
    /// is trusted whole up to the first of the eye's attenuation parameters, and not at all from
    /// their sum on, as the mean difference per pixel in grey levels; the engine's cost is
    /// `flCostPerGreyLevel` units for each grey level, or 0 when it gives none, and then every
    /// match is trusted. Leaves the filter texture bound as the render target.
    IVRRenderer::Texture* Filter(IVRRenderer& renderer, IVRRenderer::Texture* pVectors,
                                 const CMotionInput::EyeResources_t& eye, float flCostPerGreyLevel);

private:
    struct Constants_t {
        std::array<float, 4> gridSize;    ///< Of the vectors, then of the attenuation texture.
        std::array<float, 4> attenuation; ///< Start, width, cost units per grey level, unused.
    };
    static_assert(sizeof(Constants_t) == 32);

    void Pass(IVRRenderer& renderer, EPixelShader eShader, IVRRenderer::Texture* pSource,
              IVRRenderer::Texture* pTarget, const char* pchName,
              IVRRenderer::Texture* pAttenuation = nullptr);
    /// The eye's filter texture at the vectors' size.
    static bool MatchFilterTexture(IVRRenderer& renderer, IVRRenderer::Texture*& pFilter,
                                   const IVRRenderer::Texture& vectors);

    COwnedVertexBuffer m_quad;
    COwnedConstantBuffer m_constants;
    COwnedSampler m_bilinear;
    COwnedBlendState m_noBlending;
    COwnedRasterizerState m_noCulling;
    COwnedDepthStencilState m_noDepth;
};
