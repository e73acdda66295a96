#pragma once

#include "gpu/device.h"
#include "tandril/textures.h"
#include "vrcommon/d3drenderer/rendererlayouts.h"

#include <optional>

class CD3D11;

/// Four vertices and six indices over a rectangle of the window, in the renderer's centred,
/// y-up coordinates, with texture bounds and an alpha in every vertex's colour. Its buffers are
/// written again only when one of those changes.
class CTexturedQuad {
public:
    struct Geometry_t {
        float flLeft = 0;
        float flRight = 0;
        float flTop = 0;
        float flBottom = 0;
        vr::VRTextureBounds_t bounds{0, 0, 1, 1};
        float flAlpha = 1;

        bool operator==(const Geometry_t&) const = default;
    };

    /// The geometry of a pixel rectangle (origin top left, y downwards) of a window of that size.
    static Geometry_t FromPixels(int32_t nX, int32_t nY, int32_t nWidth, int32_t nHeight,
                                 int32_t nWindowWidth, int32_t nWindowHeight);
    static RendererQuadVertices_t MakeVertices(const Geometry_t& geometry);

    /// False without a device, or when a buffer cannot be made.
    bool Update(CD3D11* pHolder, const Geometry_t& geometry);
    bool HasBuffers() const { return m_pVertexBuffer && m_pIndexBuffer; }
    gpu::IBuffer* GetVertexBuffer() const { return m_pVertexBuffer.Get(); }
    gpu::IBuffer* GetIndexBuffer() const { return m_pIndexBuffer.Get(); }

    static constexpr uint32_t k_unIndexCount = k_unQuadIndexCount;
    static constexpr uint32_t k_unVertexCount = k_unQuadVertexCount;

private:
    gpu::CRef<gpu::IBuffer> m_pVertexBuffer;
    gpu::CRef<gpu::IBuffer> m_pIndexBuffer;
    CD3D11* m_pHolder = nullptr; ///< Borrowed: what the buffers were made on.
    std::optional<Geometry_t> m_lastBuild;
};
