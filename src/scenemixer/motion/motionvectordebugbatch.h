#pragma once

#include "vrcommon/vrrenderer/ownedresource.h"

#include <array>
#include <cstdint>
#include <vector>

/// What the compositor's motion-vector debug modes show over each eye's part of the panel.
enum class EMotionVectorDebugView : uint32_t {
    Off = 0,
    Motion = 1,  ///< A tile per block: hue by direction, brightness by length.
    Vectors = 2, ///< A line from each block's centre along its motion.
    MotionAndVectors = 3,
    Cost = 4, ///< A tile per block, brighter where the match was worse.
    CostAndVectors = 5,
};

/// One eye's newest vectors, as the debug view draws them.
struct MotionVectorDebugInput_t {
    IVRRenderer::Texture* pVectors = nullptr; ///< (x, y, cost, 0) per block, int16.
    uint32_t unGridWidth = 0;
    uint32_t unGridHeight = 0;
    float flVectorScale = 0;   ///< Pixels per vector unit.
    uint32_t unInputWidth = 0; ///< Of the pictures the vectors were estimated from.
    uint32_t unInputHeight = 0;
};

/// The geometry of the motion-vector debug view, made for a grid size and kept until it changes:
/// block tiles and block lines, each a vertex and an index buffer, whose vertices fetch their
/// block's vector on the GPU. Render thread only.
class CMotionVectorDebugBatch {
public:
    /// Into the bound target, all of its viewport, which stands for the estimation's input.
    void Draw(IVRRenderer& renderer, EMotionVectorDebugView eView,
              const MotionVectorDebugInput_t& input);
    void Release();

    /// 28 bytes, as the debug shaders take them.
    struct Vertex_t {
        std::array<float, 3> position; ///< Clip space, y up; z: 1 at a line's moved end.
        std::array<float, 4> block;    ///< Column, row, 0, and 1 on a line.
    };
    static_assert(sizeof(Vertex_t) == 28);

private:
    enum EGeometry : uint32_t { Geometry_Tiles, Geometry_Lines, Geometry_Count };

    struct Geometry_t {
        COwnedVertexBuffer vertices;
        COwnedIndexBuffer indices;
        uint32_t unIndexCount = 0;
    };

    bool Prepare(IVRRenderer& renderer, uint32_t unGridWidth, uint32_t unGridHeight);
    bool Upload(IVRRenderer& renderer, EGeometry eGeometry, const std::vector<uint32_t>& indices);

    std::vector<Vertex_t> m_vertices; ///< Of the geometry being built.
    std::array<Geometry_t, Geometry_Count> m_geometry;
    uint32_t m_unGridWidth = 0;
    uint32_t m_unGridHeight = 0;
    COwnedConstantBuffer m_constants; ///< Made on first use.
    COwnedBlendState m_premultiplied;
    COwnedRasterizerState m_noCulling;
    COwnedDepthStencilState m_noDepth;
};
