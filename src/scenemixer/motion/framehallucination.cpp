/*
 * Draws one eye's frame as an indexed grid of triangles, with vertices that carry the texture
 * position and a flag saying whether they may move. Create makes the fixed pipeline state once and
 * must succeed before the first Draw. Draw then gets a mesh for the grid size from BuildMesh,
 * which keeps the last one built, uploads the scale, grid size and texture bounds, and issues a
 * single draw. The render target and its viewport are the caller's, and stay as bound.
 */
#include "scenemixer/motion/framehallucination.h"

#include <array>
#include <vector>

namespace {

struct MeshVertex_t {
    float x, y;    ///< Clip space, y up.
    float u, v;    ///< The frame's, y down.
    float flMoves; ///< 1 inside, 0 at the edge.
};
// Five floats of 4 bytes without padding; the same size is the vertex stride given to the draw.
static_assert(sizeof(MeshVertex_t) == 20);

// Two values padded to four floats each, so that each member fills one 16-byte shader register.
struct HallucinationConstants_t {
    std::array<float, 4> vectorToClip;
    std::array<float, 4> gridSize;
    vr::VRTextureBounds_t frameBounds;
};

/// 0, the block centres, 1.
float MeshCoordinate(uint32_t unIndex, uint32_t unBlocks) {
    // With 4 blocks the indices 0 to 5 give 0, 0.125, 0.375, 0.625, 0.875 and 1: the two extra
    // indices are the edges, the others the middles of the blocks.
    if (unIndex == 0)
        return 0.0f;
    if (unIndex > unBlocks)
        return 1.0f;
    return (static_cast<float>(unIndex) - 0.5f) / static_cast<float>(unBlocks);
}

} // namespace

bool CFrameHallucination::Create(IVRRenderer& renderer) {
    m_constants = {renderer, renderer.CreateConstantBuffer(sizeof(HallucinationConstants_t))};
    m_sampler = {renderer, renderer.CreateSampler({.eFilter = Filter_Linear})};
    m_noBlending = {renderer, renderer.CreateBlendState({})};
    m_noCulling = {renderer, renderer.CreateRasterizerState({.eCullMode = CullMode_None})};
    m_noDepth = {renderer, renderer.CreateDepthStencilState({})};
    return m_constants && m_sampler && m_noBlending && m_noCulling && m_noDepth;
}

bool CFrameHallucination::BuildMesh(IVRRenderer& renderer, uint32_t unGridWidth,
                                    uint32_t unGridHeight) {
    // The mesh depends on nothing but the grid size, so the usual frame reuses it and only the
    // constants change.
    if (m_vertices && m_unMeshWidth == unGridWidth && m_unMeshHeight == unGridHeight)
        return true;
    // The extra two are the edge ring: 4×3 blocks give 6×5 = 30 vertices and 5×4 cells, thus 120
    // indices.
    const uint32_t unColumns = unGridWidth + 2, unRows = unGridHeight + 2;
    std::vector<MeshVertex_t> vertices;
    vertices.reserve(static_cast<size_t>(unColumns) * unRows);
    for (uint32_t nRow = 0; nRow < unRows; ++nRow)
        for (uint32_t nColumn = 0; nColumn < unColumns; ++nColumn) {
            const float u = MeshCoordinate(nColumn, unGridWidth);
            const float v = MeshCoordinate(nRow, unGridHeight);
            const bool bEdge =
                nColumn == 0 || nRow == 0 || nColumn + 1 == unColumns || nRow + 1 == unRows;
            vertices.push_back({2 * u - 1, 1 - 2 * v, u, v, bEdge ? 0.0f : 1.0f});
        }
    std::vector<uint32_t> indices;
    indices.reserve(static_cast<size_t>(unColumns - 1) * (unRows - 1) * 6);
    for (uint32_t nRow = 0; nRow + 1 < unRows; ++nRow)
        for (uint32_t nColumn = 0; nColumn + 1 < unColumns; ++nColumn) {
            // With 6 columns, the cell at row 1, column 2 has its top left at 8 and its bottom
            // left at 14, and becomes the triangles 8, 9, 14 and 9, 15, 14, both wound the same
            // way.
            const uint32_t unTopLeft = nRow * unColumns + nColumn;
            const uint32_t unBottomLeft = unTopLeft + unColumns;
            indices.insert(indices.end(), {unTopLeft, unTopLeft + 1, unBottomLeft, unTopLeft + 1,
                                           unBottomLeft + 1, unBottomLeft});
        }
    const auto unVertexBytes = static_cast<uint32_t>(vertices.size() * sizeof(MeshVertex_t));
    const auto unIndexBytes = static_cast<uint32_t>(indices.size() * sizeof(uint32_t));
    m_vertices = {renderer, renderer.CreateVertexBuffer(unVertexBytes)};
    m_indices = {renderer, renderer.CreateIndexBuffer(unIndexBytes)};
    if (!m_vertices || !m_indices)
        return false;
    renderer.UpdateVertexBuffer(m_vertices, vertices.data(), unVertexBytes);
    renderer.UpdateIndexBuffer(m_indices, indices.data(), unIndexBytes);
    m_unIndexCount = static_cast<uint32_t>(indices.size());
    m_unMeshWidth = unGridWidth;
    m_unMeshHeight = unGridHeight;
    return true;
}

void CFrameHallucination::Draw(IVRRenderer& renderer, const HallucinationInput_t& input) {
    if (!input.pFrame || !input.pMotionVectors || input.unGridWidth == 0 ||
        input.unGridHeight == 0 || !BuildMesh(renderer, input.unGridWidth, input.unGridHeight))
        return;
    const HallucinationConstants_t constants{.vectorToClip = {input.flScaleX, input.flScaleY, 0, 0},
                                             .gridSize = {static_cast<float>(input.unGridWidth),
                                                          static_cast<float>(input.unGridHeight), 0,
                                                          0},
                                             .frameBounds = input.bounds};
    renderer.UpdateConstantBuffer(m_constants, &constants);

    // Culling is off so that a triangle which the displacement turns over is still drawn instead
    // of leaving a hole.
    DrawDesc draw{.ePrimitiveTopology = PrimitiveTopology_TriangleList,
                  .pBlendState = m_noBlending,
                  .pRasterizerState = m_noCulling,
                  .pDepthStencilState = m_noDepth,
                  .eVertexShader = VS_FrameHallucination,
                  .ePixelShader = PS_FrameHallucination,
                  .pVertexBuffer = m_vertices,
                  .pIndexBuffer = m_indices,
                  .unVertexStride = sizeof(MeshVertex_t),
                  .unCount = m_unIndexCount,
                  .b32BitIndices = true,
                  .bVertexShaderResources = true};
    draw.pVSConstantBuffers[0] = m_constants;
    // The slot order is a contract with the shaders: vectors first, then the frame.
    draw.pTextures[0] = input.pMotionVectors;
    draw.pTextures[1] = input.pFrame;
    draw.pSamplers[0] = m_sampler;
    renderer.Draw(draw, "Motion Smoothing Hallucinate Frame");
}
