/*
 * Draws a grid of motion vectors over a picture for debugging, as half-opaque tiles, as lines or
 * as both. A draw first makes sure of the pipeline objects and of the geometry for the grid's
 * size, which stay in place between frames, so a frame with an unchanged grid costs one constant
 * update and at most two draw calls. The vertices carry the column and row of their block but no
 * motion; the vector texture is bound at draw time, so new vectors need no new geometry. The grid
 * size is remembered only once both geometries are uploaded.
 */
#include "scenemixer/motion/motionvectordebugbatch.h"

namespace {

/// As motionvectordebugconstants.glsl has them.
struct DebugConstants_t {
    // Y is negative because pixel rows count downwards and clip space upwards. With an input 1280
    // wide, 64 pixels to the right make 64 * 2 / 1280 = 0.1.
    std::array<float, 4> pixelToClip;
    std::array<float, 4> gridSize; ///< Blocks, pixels per vector unit, tile opacity.
    std::array<float, 4> fullScale;
    std::array<float, 4> lineColor;
    std::array<uint32_t, 4> view;
};
static_assert(sizeof(DebugConstants_t) == 80);

/// Motion of this many pixels per frame shows at full brightness, and this cost as white.
constexpr float k_flFullMotionPixels = 16;
constexpr float k_flFullCost = 4096;
constexpr float k_flTileOpacity = 0.5f;
constexpr std::array<float, 4> k_lineColor = {1, 1, 1, 1};

bool ShowsTiles(EMotionVectorDebugView eView) {
    return eView == EMotionVectorDebugView::Motion ||
           eView == EMotionVectorDebugView::MotionAndVectors ||
           eView == EMotionVectorDebugView::Cost || eView == EMotionVectorDebugView::CostAndVectors;
}

bool ShowsLines(EMotionVectorDebugView eView) {
    return eView == EMotionVectorDebugView::Vectors ||
           eView == EMotionVectorDebugView::MotionAndVectors ||
           eView == EMotionVectorDebugView::CostAndVectors;
}

/// Clip space of a point on the grid, in blocks from the top left.
std::array<float, 3> GridPoint(float flColumn, float flRow, uint32_t unGridWidth,
                               uint32_t unGridHeight, float flMoved = 0) {
    // Column 0 lands on -1 and column unGridWidth on 1, row 0 on 1 at the top. A zero size would
    // divide by zero, which Draw rules out before it builds.
    return {2 * flColumn / static_cast<float>(unGridWidth) - 1,
            1 - 2 * flRow / static_cast<float>(unGridHeight), flMoved};
}

} // namespace

// Puts m_vertices and the indices into new buffers of exactly their size. The index count, which
// Draw passes on as its draw count, is set last, after both buffers exist.
bool CMotionVectorDebugBatch::Upload(IVRRenderer& renderer, EGeometry eGeometry,
                                     const std::vector<uint32_t>& indices) {
    Geometry_t& geometry = m_geometry[eGeometry];
    const auto unVertexBytes = static_cast<uint32_t>(m_vertices.size() * sizeof(Vertex_t));
    const auto unIndexBytes = static_cast<uint32_t>(indices.size() * sizeof(uint32_t));
    geometry.vertices = {renderer, renderer.CreateVertexBuffer(unVertexBytes)};
    geometry.indices = {renderer, renderer.CreateIndexBuffer(unIndexBytes)};
    if (!geometry.vertices || !geometry.indices)
        return false;
    renderer.UpdateVertexBuffer(geometry.vertices, m_vertices.data(), unVertexBytes);
    renderer.UpdateIndexBuffer(geometry.indices, indices.data(), unIndexBytes);
    geometry.unIndexCount = static_cast<uint32_t>(indices.size());
    return true;
}

bool CMotionVectorDebugBatch::Prepare(IVRRenderer& renderer, uint32_t unGridWidth,
                                      uint32_t unGridHeight) {
    if (!m_constants) {
        m_constants = {renderer, renderer.CreateConstantBuffer(sizeof(DebugConstants_t))};
        m_premultiplied = {renderer,
                           renderer.CreateBlendState({.bBlendEnable = true,
                                                      .eDstColor = BlendFactor_InvSrcAlpha,
                                                      .eDstAlpha = BlendFactor_InvSrcAlpha})};
        m_noCulling = {renderer, renderer.CreateRasterizerState({.eCullMode = CullMode_None})};
        m_noDepth = {renderer, renderer.CreateDepthStencilState({})};
    }
    if (!m_constants || !m_premultiplied || !m_noCulling || !m_noDepth)
        return false;
    // A size of 0 stands for no finished geometry. Draw turns away empty grids, so a reset size
    // matches no request.
    if (m_unGridWidth == unGridWidth && m_unGridHeight == unGridHeight &&
        m_geometry[Geometry_Lines].vertices)
        return true;
    // Forgotten before the rebuild: if an upload fails halfway, the next draw finds no matching
    // size and builds both geometries again.
    m_unGridWidth = m_unGridHeight = 0;

    std::vector<uint32_t> indices;
    m_vertices.clear();
    for (uint32_t nRow = 0; nRow < unGridHeight; ++nRow)
        for (uint32_t nColumn = 0; nColumn < unGridWidth; ++nColumn) {
            const std::array<float, 4> block = {static_cast<float>(nColumn),
                                                static_cast<float>(nRow), 0, 0};
            const auto unFirst = static_cast<uint32_t>(m_vertices.size());
            // Top left, top right, bottom left, bottom right. Neighbouring tiles share no
            // vertices, since each corner carries its own block: the second tile starts at vertex
            // 4.
            for (const auto& [x, y] : {std::pair{0u, 0u}, {1u, 0u}, {0u, 1u}, {1u, 1u}})
                m_vertices.push_back(
                    {GridPoint(static_cast<float>(nColumn + x), static_cast<float>(nRow + y),
                               unGridWidth, unGridHeight),
                     block});
            // Two triangles, 0-1-2 and 1-3-2, that meet along the diagonal. A 320 × 360 grid has
            // 460,800 tile vertices, more than 16-bit indices can number.
            indices.insert(indices.end(), {unFirst, unFirst + 1, unFirst + 2, unFirst + 1,
                                           unFirst + 3, unFirst + 2});
        }
    if (!Upload(renderer, Geometry_Tiles, indices))
        return false;

    indices.clear();
    m_vertices.clear();
    for (uint32_t nRow = 0; nRow < unGridHeight; ++nRow)
        for (uint32_t nColumn = 0; nColumn < unGridWidth; ++nColumn) {
            const std::array<float, 4> block = {static_cast<float>(nColumn),
                                                static_cast<float>(nRow), 0, 1};
            const float flColumn = static_cast<float>(nColumn) + 0.5f;
            const float flRow = static_cast<float>(nRow) + 0.5f;
            const auto unFirst = static_cast<uint32_t>(m_vertices.size());
            m_vertices.push_back({GridPoint(flColumn, flRow, unGridWidth, unGridHeight), block});
            // Both ends start at the block's centre; the 1 in z marks the end that is to be moved.
            m_vertices.push_back({GridPoint(flColumn, flRow, unGridWidth, unGridHeight, 1), block});
            indices.insert(indices.end(), {unFirst, unFirst + 1});
        }
    if (!Upload(renderer, Geometry_Lines, indices))
        return false;
    m_vertices.clear();
    m_unGridWidth = unGridWidth;
    m_unGridHeight = unGridHeight;
    return true;
}

void CMotionVectorDebugBatch::Draw(IVRRenderer& renderer, EMotionVectorDebugView eView,
                                   const MotionVectorDebugInput_t& input) {
    // Prepare stands last, so that it runs only for a grid and a picture that have a size; the
    // constants below divide by the input's.
    if (eView == EMotionVectorDebugView::Off || !input.pVectors || input.unGridWidth == 0 ||
        input.unGridHeight == 0 || input.unInputWidth == 0 || input.unInputHeight == 0 ||
        !Prepare(renderer, input.unGridWidth, input.unGridHeight))
        return;
    const DebugConstants_t constants{
        .pixelToClip = {2.0f / static_cast<float>(input.unInputWidth),
                        -2.0f / static_cast<float>(input.unInputHeight), 0, 0},
        .gridSize = {static_cast<float>(input.unGridWidth), static_cast<float>(input.unGridHeight),
                     input.flVectorScale, k_flTileOpacity},
        .fullScale = {k_flFullMotionPixels, k_flFullCost, 0, 0},
        .lineColor = k_lineColor,
        .view = {static_cast<uint32_t>(eView), 0, 0, 0}};
    renderer.UpdateConstantBuffer(m_constants, &constants);

    DrawDesc draw{.pBlendState = m_premultiplied,
                  .pRasterizerState = m_noCulling,
                  .pDepthStencilState = m_noDepth,
                  .eVertexShader = VS_MotionSmoothingDebug,
                  .ePixelShader = PS_MotionSmoothingDebug,
                  .unVertexStride = sizeof(Vertex_t),
                  .b32BitIndices = true,
                  .bVertexShaderResources = true};
    draw.pVSConstantBuffers[0] = m_constants;
    draw.pTextures[0] = input.pVectors;
    // Tiles come first: without a depth test, the order of the draws is what puts the lines on
    // top.
    for (const EGeometry eGeometry : {Geometry_Tiles, Geometry_Lines}) {
        if (!(eGeometry == Geometry_Tiles ? ShowsTiles(eView) : ShowsLines(eView)))
            continue;
        const Geometry_t& geometry = m_geometry[eGeometry];
        draw.ePrimitiveTopology = eGeometry == Geometry_Tiles ? PrimitiveTopology_TriangleList
                                                              : PrimitiveTopology_LineList;
        draw.pVertexBuffer = geometry.vertices;
        draw.pIndexBuffer = geometry.indices;
        draw.unCount = geometry.unIndexCount;
        renderer.Draw(draw, "Motion Smoothing Debug");
    }
}

// Also sets the remembered grid size back to 0, so a later Draw makes everything anew.
void CMotionVectorDebugBatch::Release() {
    *this = {};
}
