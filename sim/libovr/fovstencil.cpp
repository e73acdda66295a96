/*
 * Builds the triangle or line meshes that separate the visible part of an eye's image from the
 * hidden part. Make first has MakeRim compute two matching rings of points, then joins them into
 * the vertices and indices of the requested stencil type. The finished object is copied out
 * through Fill, which a caller can use once for the sizes and again for the data.
 */
#include "libovr/fovstencil.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

/// The lens shows a circle of this radius in tangents, the image's widest half-angle scaled down.
constexpr float k_flVisibleShare = 0.92f;

// The two lists run in step, with k_unRimPoints entries each. Make relies on this when it reaches
// an outer point by adding that count to the inner point's index.
struct Rim_t {
    std::vector<OvrVector2f_t> inner; ///< On the ellipse.
    std::vector<OvrVector2f_t> outer; ///< Where the same rays leave the unit square.
    OvrVector2f_t centre;
};

Rim_t MakeRim(const OvrFovStencilDesc_t& desc) {
    const OvrFovPort_t& fov = desc.fovPort;
    const float flWidth = fov.flLeftTan + fov.flRightTan;
    const float flHeight = fov.flUpTan + fov.flDownTan;
    // With left 1.0, right 1.2 and 1.1 up and down, the radius is 0.92 * 1.2 = 1.104. The rim then
    // ends at x = 2.104 / 2.2 = 0.956 on the right, but passes the left edge and is clamped to 0.
    const float flRadius =
        k_flVisibleShare * std::max({fov.flLeftTan, fov.flRightTan, fov.flUpTan, fov.flDownTan});
    const bool bFromBottom = desc.unStencilFlags & OvrFovStencilFlag_MeshOriginAtBottomLeft;
    // Divides by the width and height, so Make must have refused a field of view without extent.
    const auto ToImage = [&](float flTanX, float flTanY) {
        const float flX = (flTanX + fov.flLeftTan) / flWidth;
        const float flFromTop = (fov.flUpTan - flTanY) / flHeight;
        return OvrVector2f_t{std::clamp(flX, 0.0f, 1.0f),
                             std::clamp(bFromBottom ? 1 - flFromTop : flFromTop, 0.0f, 1.0f)};
    };

    Rim_t rim;
    // The optical axis is the middle of the image just when opposite tangents are equal: left 1.0
    // and right 1.2 put it at x = 0.4545.
    rim.centre = ToImage(0, 0);
    // Far enough to leave the image in every direction.
    const float flBeyond = 2 * std::max(flWidth, flHeight);
    for (uint32_t unPoint = 0; unPoint < CFovStencil::k_unRimPoints; ++unPoint) {
        const float flAngle = 2 * std::numbers::pi_v<float> * unPoint / CFovStencil::k_unRimPoints;
        const float flCos = std::cos(flAngle);
        const float flSin = std::sin(flAngle);
        rim.inner.push_back(ToImage(flRadius * flCos, flRadius * flSin));
        // Each axis is clamped by itself, so a diagonal ray ends in a corner and the ring covers
        // the corners too.
        rim.outer.push_back(ToImage(flBeyond * flCos, flBeyond * flSin));
    }
    return rim;
}

} // namespace

std::optional<CFovStencil> CFovStencil::Make(const OvrFovStencilDesc_t& desc) {
    if (desc.fovPort.flLeftTan + desc.fovPort.flRightTan <= 0 ||
        desc.fovPort.flUpTan + desc.fovPort.flDownTan <= 0)
        return std::nullopt;
    const Rim_t rim = MakeRim(desc);
    const uint16_t unCount = k_unRimPoints;
    CFovStencil stencil;
    switch (desc.nStencilType) {
    case OvrFovStencil_HiddenArea:
        // Between the rim and the image's edge: two triangles for each step around.
        stencil.m_vertices = rim.inner;
        stencil.m_vertices.insert(stencil.m_vertices.end(), rim.outer.begin(), rim.outer.end());
        for (uint16_t unPoint = 0; unPoint < unCount; ++unPoint) {
            // The modulo closes the ring: point 31 is joined to point 0 by the indices 31, 63, 0
            // and 0, 63, 32.
            const uint16_t unNext = (unPoint + 1) % unCount;
            stencil.m_indices.insert(stencil.m_indices.end(),
                                     {unPoint, uint16_t(unCount + unPoint), unNext, unNext,
                                      uint16_t(unCount + unPoint), uint16_t(unCount + unNext)});
        }
        return stencil;
    case OvrFovStencil_VisibleArea:
        // A fan about the optical axis.
        stencil.m_vertices.push_back(rim.centre);
        stencil.m_vertices.insert(stencil.m_vertices.end(), rim.inner.begin(), rim.inner.end());
        // Index 0 is the centre, so rim points are shifted by one; the last triangle is 0, 32, 1.
        for (uint16_t unPoint = 0; unPoint < unCount; ++unPoint)
            stencil.m_indices.insert(
                stencil.m_indices.end(),
                {0, uint16_t(1 + unPoint), uint16_t(1 + (unPoint + 1) % unCount)});
        return stencil;
    // Each rim point is listed once and the first is not repeated, so whoever draws the line must
    // close it.
    case OvrFovStencil_BorderLine:
        stencil.m_vertices = rim.inner;
        for (uint16_t unPoint = 0; unPoint < unCount; ++unPoint)
            stencil.m_indices.push_back(unPoint);
        return stencil;
    default:
        return std::nullopt;
    }
}

void CFovStencil::Fill(OvrFovStencilMeshBuffer_t& mesh) const {
    mesh.nUsedVertexCount = static_cast<int32_t>(m_vertices.size());
    mesh.nUsedIndexCount = static_cast<int32_t>(m_indices.size());
    // std::cmp_greater_equal compares signed with unsigned by value, so a negative capacity counts
    // as too small instead of turning into a huge one.
    if (mesh.pVertexBuffer && std::cmp_greater_equal(mesh.nAllocVertexCount, m_vertices.size()))
        std::ranges::copy(m_vertices, mesh.pVertexBuffer);
    if (mesh.pIndexBuffer && std::cmp_greater_equal(mesh.nAllocIndexCount, m_indices.size()))
        std::ranges::copy(m_indices, mesh.pIndexBuffer);
}

// Valid indices end at size - 1, so the size itself is the first bad one: 33 for the visible
// area's 33 vertices.
void CFovStencil::PointLastIndexPastVertices() {
    if (!m_indices.empty())
        m_indices.back() = static_cast<uint16_t>(m_vertices.size());
}
