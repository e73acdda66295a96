#pragma once

#include "tandril/textures.h"
#include "vrcommon/vrrenderer/ownedresource.h"

// The pass that extrapolates an eye's frame from its motion vectors, for a vsync that the
// application missed: the frame is drawn on a mesh whose vertices move with the blocks beneath.

struct HallucinationInput_t {
    IVRRenderer::Texture* pFrame = nullptr;         ///< The newest frame the application gave.
    IVRRenderer::Texture* pMotionVectors = nullptr; ///< (x, y, cost, 0) per block, int16.
    uint32_t unGridWidth = 0;
    uint32_t unGridHeight = 0;
    /// Clip space per vector unit, for the vsync to be shown: the scale of the selected pair.
    float flScaleX = 0;
    float flScaleY = 0;
    /// The eye's part of the frame's texture.
    vr::VRTextureBounds_t bounds = vr::k_fullTextureBounds;
};

class CFrameHallucination {
public:
    /// False when the renderer could not make what the pass draws with.
    bool Create(IVRRenderer& renderer);

    /// Into the bound target, all of its viewport, which is to cover the bounds' part of it.
    void Draw(IVRRenderer& renderer, const HallucinationInput_t& input);

private:
    /// One vertex at each block's centre, and a ring at the eye's edge that stays put so that
    /// the moved frame still covers it.
    bool BuildMesh(IVRRenderer& renderer, uint32_t unGridWidth, uint32_t unGridHeight);

    COwnedVertexBuffer m_vertices;
    COwnedIndexBuffer m_indices;
    uint32_t m_unIndexCount = 0;
    uint32_t m_unMeshWidth = 0;
    uint32_t m_unMeshHeight = 0;
    COwnedConstantBuffer m_constants;
    COwnedSampler m_sampler;
    COwnedBlendState m_noBlending;
    COwnedRasterizerState m_noCulling;
    COwnedDepthStencilState m_noDepth;
};
