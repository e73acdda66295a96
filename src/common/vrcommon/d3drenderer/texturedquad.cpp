#include "vrcommon/d3drenderer/texturedquad.h"

#include "vrcommon/d3drenderer/d3d11.h"

CTexturedQuad::Geometry_t CTexturedQuad::FromPixels(int32_t nX, int32_t nY, int32_t nWidth,
                                                    int32_t nHeight, int32_t nWindowWidth,
                                                    int32_t nWindowHeight) {
    const float flHalfWidth = float(nWindowWidth) / 2;
    const float flHalfHeight = float(nWindowHeight) / 2;
    return {.flLeft = float(nX) - flHalfWidth,
            .flRight = float(nX + nWidth) - flHalfWidth,
            .flTop = flHalfHeight - float(nY),
            .flBottom = flHalfHeight - float(nY + nHeight)};
}

RendererQuadVertices_t CTexturedQuad::MakeVertices(const Geometry_t& geometry) {
    const std::array<float, 4> color{1, 1, 1, geometry.flAlpha};
    const vr::VRTextureBounds_t& bounds = geometry.bounds;
    return {{
        {{geometry.flLeft, geometry.flTop, 0}, color, {bounds.uMin, bounds.vMin}},
        {{geometry.flRight, geometry.flTop, 0}, color, {bounds.uMax, bounds.vMin}},
        {{geometry.flRight, geometry.flBottom, 0}, color, {bounds.uMax, bounds.vMax}},
        {{geometry.flLeft, geometry.flBottom, 0}, color, {bounds.uMin, bounds.vMax}},
    }};
}

bool CTexturedQuad::Update(CD3D11* pHolder, const Geometry_t& geometry) {
    if (HasBuffers() && pHolder == m_pHolder && m_lastBuild == geometry)
        return true;
    if (!pHolder || !pHolder->GetDevice())
        return false;
    if (pHolder != m_pHolder) {
        m_pVertexBuffer = nullptr;
        m_pIndexBuffer = nullptr;
        m_pHolder = pHolder;
    }
    gpu::IDevice& device = *pHolder->GetDevice();
    const RendererQuadVertices_t vertices = MakeVertices(geometry);
    if (m_pVertexBuffer) {
        pHolder->GetContext()->UpdateBuffer(*m_pVertexBuffer, 0,
                                            std::as_bytes(std::span(vertices)));
    } else {
        m_pVertexBuffer = device.CreateBuffer(
            {.unSize = sizeof(vertices), .unBindFlags = gpu::Bind_VertexBuffer});
        if (!m_pVertexBuffer)
            return false;
        pHolder->GetContext()->UpdateBuffer(*m_pVertexBuffer, 0,
                                            std::as_bytes(std::span(vertices)));
    }
    if (!m_pIndexBuffer) {
        constexpr RendererQuadIndices_t k_indices{0, 1, 2, 0, 2, 3};
        m_pIndexBuffer = device.CreateBuffer(
            {.unSize = sizeof(k_indices), .unBindFlags = gpu::Bind_IndexBuffer});
        if (!m_pIndexBuffer)
            return false;
        pHolder->GetContext()->UpdateBuffer(*m_pIndexBuffer, 0,
                                            std::as_bytes(std::span(k_indices)));
    }
    m_lastBuild = geometry;
    return true;
}
