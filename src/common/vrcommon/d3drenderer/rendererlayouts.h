#pragma once

// The layouts that the renderer shares with its two shaders, "layerscope_vs" and "layerscope_ps"
// in the runtime's shader folder (SPIR-V, at most 65,536 bytes each). The pixel stage multiplies
// the sampled colour by the vertex alpha.

#include "tandril/overlayview.h"

#include <array>
#include <cstddef>
#include <cstdint>

/// Position, colour and texture coordinate; the input layout names them POSITION, COLOR and
/// TEXCOORD, one vertex buffer, per vertex.
struct RendererVertex_t {
    std::array<float, 3> position;
    std::array<float, 4> color;
    std::array<float, 2> texCoord;
};
static_assert(sizeof(RendererVertex_t) == 36);
static_assert(offsetof(RendererVertex_t, color) == 12);
static_assert(offsetof(RendererVertex_t, texCoord) == 28);

/// A quad is four vertices and two triangles.
inline constexpr uint32_t k_unQuadVertexCount = 4;
inline constexpr uint32_t k_unQuadIndexCount = 6;
using RendererQuadVertices_t = std::array<RendererVertex_t, k_unQuadVertexCount>;
using RendererQuadIndices_t = std::array<uint32_t, k_unQuadIndexCount>;
static_assert(sizeof(RendererQuadVertices_t) == 144);
static_assert(sizeof(RendererQuadIndices_t) == 24);

/// Bound to slot 0 of both stages. Matrices are transposed, as the shaders read them.
struct RendererConstants_t {
    std::array<float, 16> world;
    std::array<float, 16> view;
    std::array<float, 16> projection;
    /// 0 or 1: the picture holds linear values.
    uint32_t unLinear;
    /// The rest of the last 16-byte register, not read.
    std::array<uint32_t, 3> padding;
};
static_assert(sizeof(RendererConstants_t) == 208);
static_assert(offsetof(RendererConstants_t, view) == 64);
static_assert(offsetof(RendererConstants_t, projection) == 128);
static_assert(offsetof(RendererConstants_t, unLinear) == 192);

/// The view record that the overlay view interface fills: the texture's handle follows the
/// overlay's.
static_assert(sizeof(vr::OverlayView_t) == 40);
static_assert(offsetof(vr::OverlayView_t, texture) == 8);
