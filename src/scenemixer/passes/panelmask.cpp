/*
 * Works out which part of the panel the lenses show, and builds the mesh that covers the rest.
 * Init cuts the outline of the visible area into short edges and sends its points through the
 * inverse distortion of each colour, which gives a polygon in clip space per eye and channel.
 * BuildMesh and GetUnmaskedShapes both start from those polygons and share BuildInnerRing, so that
 * the shape said to be unmasked matches the mesh. The triangle tests then compare a triangle with
 * the polygons, and answer no when it comes too near an edge.
 */
#include "scenemixer/passes/panelmask.h"

#include "scenemixer/passes/passsupport.h"
#include "vrcommon/math/vector.h"
#include "vrcommon/vrrenderer/polygon.h"

#include <algorithm>
#include <array>
#include <numbers>

using namespace vr;

namespace {

/// Of the image's side. The lens bends the outline's straight edges.
constexpr float k_flLongestEdge = 0.07f;
// An outline that needs more points than this is treated as no outline at all, so the eye gets no
// mask.
constexpr size_t k_unMaxOutlinePoints = 4096;
/// From anywhere in the viewport, this far is outside it.
constexpr float k_flBeyondViewport = 4;

std::vector<DistortionCoordinate_t> Subdivide(const HiddenAreaMesh_t& outline) {
    std::vector<DistortionCoordinate_t> points;
    for (uint32_t i = 0; outline.pVertices && i < outline.unCount; ++i) {
        const HmdVector2_t vFrom = MeshPointToUv(outline.pVertices[i]);
        const HmdVector2_t vTo = MeshPointToUv(outline.pVertices[(i + 1) % outline.unCount]);
        // An edge of length 0.2 gives 2.86, so three steps, with points at 0, 1/3 and 2/3 of the
        // way. The end is left out because the next edge begins there. An edge of no length gives
        // no steps, which drops repeated points.
        const float flSteps = std::ceil(Vector_Distance(vFrom, vTo) / k_flLongestEdge);
        for (float flStep = 0; flStep < flSteps; ++flStep) {
            const auto [u, v] = Vector_Lerp(vFrom, vTo, flStep / flSteps).v;
            points.push_back({u, v});
            if (points.size() > k_unMaxOutlinePoints)
                return {};
        }
    }
    return points;
}

/// Pixels of the panel that a triangle lies away from the mask's edge, in case the edges' pixels
/// are rounded either way.
constexpr float k_flMarginPixels = 2;

// The nearest point is found by projecting onto the line and clamping to the ends. From (3, 0) to
// the segment (0, 0) to (2, 0) the projection is at 1.5, clamped to 1, so the distance is 1. A
// segment of no length counts as its one point.
float PointToSegmentDistance(const HmdVector2_t& vPoint, const HmdVector2_t& vFrom,
                             const HmdVector2_t& vTo) {
    const HmdVector2_t vEdge = vTo - vFrom;
    const float flLengthSquared = Vector_Dot(vEdge, vEdge);
    const float flAlong =
        flLengthSquared > 0
            ? std::clamp(Vector_Dot(vPoint - vFrom, vEdge) / flLengthSquared, 0.0f, 1.0f)
            : 0.0f;
    return Vector_Distance(vPoint, vFrom + vEdge * flAlong);
}

// Each segment's ends must lie on opposite sides of the other. A zero counts as either side, so
// touching is crossing, and so are segments along one line even with a gap between them. That errs
// towards "not clear of the edge", the answer that leaves a triangle neither hidden nor shown
// whole.
bool SegmentsCross(const HmdVector2_t& a0, const HmdVector2_t& a1, const HmdVector2_t& b0,
                   const HmdVector2_t& b1) {
    const auto opposite = [](float x, float y) { return (x <= 0 && y >= 0) || (x >= 0 && y <= 0); };
    return opposite(EdgeSide(a0, a1, b0), EdgeSide(a0, a1, b1)) &&
           opposite(EdgeSide(b0, b1, a0), EdgeSide(b0, b1, a1));
}

// Segments that do not cross are nearest to each other at an end of one of them, so the four end
// distances are enough.
bool SegmentsWithin(const HmdVector2_t& a0, const HmdVector2_t& a1, const HmdVector2_t& b0,
                    const HmdVector2_t& b1, float flDistance) {
    return SegmentsCross(a0, a1, b0, b1) || PointToSegmentDistance(a0, b0, b1) < flDistance ||
           PointToSegmentDistance(a1, b0, b1) < flDistance ||
           PointToSegmentDistance(b0, a0, a1) < flDistance ||
           PointToSegmentDistance(b1, a0, a1) < flDistance;
}

// The sides may all be of either sign, so the triangle's winding does not matter. A point on an
// edge counts as inside.
bool PointInTriangle(const HmdVector2_t& vPoint, std::span<const HmdVector2_t, 3> triangle) {
    const float a = EdgeSide(triangle[0], triangle[1], vPoint);
    const float b = EdgeSide(triangle[1], triangle[2], vPoint);
    const float c = EdgeSide(triangle[2], triangle[0], vPoint);
    return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
}

/// The least and the greatest coordinates of some points, along x and along y.
struct Bounds_t {
    HmdVector2_t vLeast, vGreatest;

    // There must be at least one point, as the first one starts off both corners.
    explicit Bounds_t(std::span<const HmdVector2_t> points)
        : vLeast(points[0]), vGreatest(points[0]) {
        for (const HmdVector2_t& vPoint : points) {
            for (const int nAxis : {0, 1}) {
                vLeast.v[nAxis] = std::min(vLeast.v[nAxis], vPoint.v[nAxis]);
                vGreatest.v[nAxis] = std::max(vGreatest.v[nAxis], vPoint.v[nAxis]);
            }
        }
    }

    /// Further than the distance apart along either axis, so that no point of one lies in the
    /// other or within that distance of it.
    bool IsFarFrom(const Bounds_t& other, float flDistance) const {
        // A gap along one axis is enough to keep two boxes apart. Boxes that overlap on both axes
        // may still hold shapes that are far apart, so a false here only means that the exact
        // tests are needed.
        return std::ranges::any_of(std::array{0, 1}, [&](int nAxis) {
            return other.vLeast.v[nAxis] - vGreatest.v[nAxis] > flDistance ||
                   vLeast.v[nAxis] - other.vGreatest.v[nAxis] > flDistance;
        });
    }
};

/// Whether no point of the polygon's edge lies in the triangle or within the margin of its edge.
bool IsClearOfEdge(std::span<const HmdVector2_t, 3> triangle, std::span<const HmdVector2_t> polygon,
                   float flMargin) {
    const Bounds_t triangleBounds(triangle);
    for (size_t i = 0; i < polygon.size(); ++i) {
        const HmdVector2_t& vFrom = polygon[i];
        const HmdVector2_t& vTo = polygon[(i + 1) % polygon.size()];
        // Most of the outline is far from any one triangle of the mesh.
        if (triangleBounds.IsFarFrom(Bounds_t(std::array{vFrom, vTo}), flMargin))
            continue;
        // Only the edge's start is tested, because its end is the start of the next edge. This
        // catches a piece of outline that lies wholly within the triangle and meets none of its
        // sides.
        if (PointInTriangle(vFrom, triangle))
            return false;
        for (size_t k = 0; k < triangle.size(); ++k) {
            if (SegmentsWithin(triangle[k], triangle[(k + 1) % 3], vFrom, vTo, flMargin))
                return false;
        }
    }
    return true;
}

/// Apart, with at least the margin between them.
bool LiesOutside(std::span<const HmdVector2_t, 3> triangle, std::span<const HmdVector2_t> polygon,
                 float flMargin) {
    // Corners alone do not settle it: a narrow part of the polygon can reach in through a side
    // while all three corners are outside. The edge test finds that.
    return std::ranges::none_of(
               triangle, [&](const HmdVector2_t& v) { return PointInPolygon(v, polygon); }) &&
           IsClearOfEdge(triangle, polygon, flMargin);
}

/// Inside, with at least the margin between the triangle and the polygon's edge.
bool LiesInside(std::span<const HmdVector2_t, 3> triangle, std::span<const HmdVector2_t> polygon,
                float flMargin) {
    // The polygon may have dents, so a triangle with all corners inside can still have the edge
    // running through it.
    return std::ranges::all_of(triangle,
                               [&](const HmdVector2_t& v) { return PointInPolygon(v, polygon); }) &&
           IsClearOfEdge(triangle, polygon, flMargin);
}

// The mean of the points, not of the area, so stretches with more points pull it towards them. An
// empty outline gives zero without dividing by its size.
HmdVector3_t FindCenter(std::span<const DistortionCoordinate_t> outline) {
    HmdVector3_t vCenter{};
    for (const DistortionCoordinate_t& point : outline)
        vCenter += HmdVector3_t{{point.u, point.v, 0}} / static_cast<float>(outline.size());
    return vCenter;
}

/// Whether each point lies a little further round the centre than the one before, in one turn, so
/// that the triangles between neighbouring spokes do not overlap.
bool TurnsOnceRound(std::span<const DistortionCoordinate_t> outline, const HmdVector3_t& vCenter) {
    float flTurned = 0;
    float flSense = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
        const DistortionCoordinate_t& from = outline[i];
        const DistortionCoordinate_t& to = outline[(i + 1) % outline.size()];
        const float flFromX = from.u - vCenter.v[0], flFromY = from.v - vCenter.v[1];
        const float flToX = to.u - vCenter.v[0], flToY = to.v - vCenter.v[1];
        // The signed angle from one spoke to the next, between minus and plus half a turn, out of
        // their cross and dot products.
        const float flAngle =
            std::atan2(flFromX * flToY - flFromY * flToX, flFromX * flToX + flFromY * flToY);
        // No progress, or a step against the sense of the one before. The sense starts at 0, so
        // the first step may go either way.
        if (flAngle == 0 || flAngle * flSense < 0)
            return false;
        flSense = flAngle;
        flTurned += flAngle;
    }
    // The four corners of a square turn a quarter each and add up to one turn, which passes; an
    // outline that winds round twice adds up to two and fails. The tolerance takes up rounding in
    // the sum, and a sum that is no number fails as well.
    return std::abs(std::abs(flTurned) - 2 * std::numbers::pi_v<float>) < 1e-3f;
}

} // namespace

bool CPanelMask::Init(const PanelMaskCreateInfo_t& info) {
    // The order here is what the channel index means in the other methods.
    constexpr std::pair<EVRDistortionChannel, const char*> k_channels[k_unChannels] = {
        {DistortionChannel_InverseRed, "red"},
        {DistortionChannel_InverseGreen, "green"},
        {DistortionChannel_InverseBlue, "blue"}};

    // The lower limit of 1 on both divisors keeps an eye size of 0 from dividing by zero. The
    // margin goes by the shorter side, where a pixel is largest in clip space: with 2000 pixels it
    // is 2 * 2 / 2000 = 0.002.
    m_flAspect = static_cast<float>(info.unEyeHeight) / std::max(info.unEyeWidth, 1u);
    // Clip space is two wide and two high.
    m_flMargin = 2 * k_flMarginPixels / std::max(std::min(info.unEyeWidth, info.unEyeHeight), 1u);
    for (const EVREye eEye : k_bothEyes) {
        const std::vector<DistortionCoordinate_t> inImage = Subdivide(info.outlines[eEye]);
        for (uint32_t i = 0; i < k_unChannels; ++i) {
            std::vector<DistortionCoordinate_t>& onPanel = m_outlines[eEye][i];
            // The callback writes into a span of this vector, so it must have its full size
            // beforehand.
            onPanel.resize(inImage.size());
            if (!inImage.empty() &&
                !info.pComputeDistortion(eEye, k_channels[i].first, true, inImage, onPanel)) {
                LogWithLevel(LogLevel_Error,
                             "Failed to compute inverse %s distortion parameters!\n",
                             k_channels[i].second);
                // What was computed up to here stays in the members, so the mask is not to be used
                // after a failure.
                return false;
            }
            // The points are appended, unlike the outlines, which are resized; Init is meant to
            // run once on an object.
            for (const DistortionCoordinate_t& point : onPanel)
                m_shapes[eEye][i].push_back({{point.u, point.v}});
        }
    }
    return true;
}

Mesh_t<MeshVertex_t> CPanelMask::BuildMesh(EVREye eEye, uint32_t unChannel,
                                           float flVignetteWidth) const {
    const std::vector<DistortionCoordinate_t>& outline = m_outlines[eEye][unChannel];
    // Fewer than three points enclose nothing, so there is no mask for this colour.
    if (outline.size() < 3)
        return {};

    const HmdVector3_t vCenter = FindCenter(outline);
    const std::vector<HmdVector3_t> inner = BuildInnerRing(eEye, unChannel, flVignetteWidth);

    // A grid whose rows are spokes from the centre, closed by repeating the first.
    const bool bVignette = flVignetteWidth > 0;
    // The column count must match the vertices pushed for each spoke below: three with a vignette,
    // two without. An outline of 100 points with a vignette makes 101 spokes and 303 vertices.
    Mesh_t<MeshVertex_t> mesh{.indices = BuildGridIndices(bVignette ? 3 : 2, outline.size() + 1)};
    for (size_t i = 0; i <= outline.size(); ++i) {
        const DistortionCoordinate_t& point = outline[i % outline.size()];
        const HmdVector3_t vSpoke = HmdVector3_t{{point.u, point.v, 0}} - vCenter;
        // Opacity rises from 0 here to 1 at the outline, which makes the fade. Without a vignette
        // the mask starts at the outline, fully opaque.
        if (bVignette)
            mesh.vertices.push_back({inner[i % outline.size()], {{0, 0}}});
        mesh.vertices.push_back({vCenter + vSpoke, {{1, 0}}});
        mesh.vertices.push_back(
            {vCenter + vSpoke + Vector_Normalize(vSpoke) * k_flBeyondViewport, {{1, 0}}});
    }
    return mesh;
}

std::vector<HmdVector3_t> CPanelMask::BuildInnerRing(EVREye eEye, uint32_t unChannel,
                                                     float flVignetteWidth) const {
    const std::vector<DistortionCoordinate_t>& outline = m_outlines[eEye][unChannel];
    const HmdVector3_t vCenter = FindCenter(outline);
    std::vector<HmdVector3_t> ring;
    for (const DistortionCoordinate_t& point : outline) {
        const HmdVector3_t vSpoke = HmdVector3_t{{point.u, point.v, 0}} - vCenter;
        // Clip space is two wide, hence the half, and y is scaled by the aspect so that the
        // vignette is equally wide in all directions on the panel. A spoke of (0.8, 0) is 0.4
        // widths long, and one of (0, 0.8) at an aspect of 1.25 is 0.5.
        const float flLengthInWidths = std::hypot(vSpoke.v[0], vSpoke.v[1] * m_flAspect) / 2;
        // With a vignette of 0.1 and a spoke 0.4 widths long this is 0.75, so the ring lies at
        // three quarters of the spoke. A vignette wider than the spoke stops at the centre instead
        // of passing through it.
        const float flInner =
            flVignetteWidth > 0 ? std::max(1 - flVignetteWidth / flLengthInWidths, 0.0f) : 1;
        ring.push_back(vCenter + vSpoke * flInner);
    }
    return ring;
}

CPanelMask::UnmaskedShapes_t CPanelMask::GetUnmaskedShapes(EVREye eEye,
                                                           float flVignetteWidth) const {
    UnmaskedShapes_t shapes;
    for (uint32_t i = 0; i < k_unChannels; ++i) {
        const std::vector<DistortionCoordinate_t>& outline = m_outlines[eEye][i];
        // Left without a value, which ShowsTriangleWhole takes as a colour that nothing darkens.
        if (outline.size() < 3)
            continue;
        // Put in place before the check, so that an outline that turns back leaves an empty
        // polygon and not a missing one. ShowsTriangleWhole then answers no for every triangle.
        std::vector<HmdVector2_t>& shape = shapes[i].emplace();
        if (!TurnsOnceRound(outline, FindCenter(outline)))
            continue;
        for (const HmdVector3_t& vPoint : BuildInnerRing(eEye, i, flVignetteWidth))
            shape.push_back({{vPoint.v[0], vPoint.v[1]}});
    }
    return shapes;
}

// The shapes have to come from the same eye and vignette width as the mesh that is drawn, or the
// answer is for another mask.
bool CPanelMask::ShowsTriangleWhole(const UnmaskedShapes_t& shapes,
                                    std::span<const HmdVector2_t, 3> triangle) const {
    return std::ranges::all_of(shapes, [&](const std::optional<std::vector<HmdVector2_t>>& shape) {
        return !shape || (shape->size() >= 3 && LiesInside(triangle, *shape, m_flMargin));
    });
}

// Goes by the full outline and not by the inner ring, because the mask is still partly transparent
// across the vignette. A colour without an outline hides nothing, so one such colour makes the
// answer no; in ShowsTriangleWhole a missing shape counts the other way.
bool CPanelMask::HidesTriangle(EVREye eEye, std::span<const HmdVector2_t, 3> triangle) const {
    return std::ranges::all_of(m_shapes[eEye], [&](const std::vector<HmdVector2_t>& shape) {
        return shape.size() >= 3 && LiesOutside(triangle, shape, m_flMargin);
    });
}
