/*
 * Three geometric tests on 2D points, none of which keeps state or allocates. The polygon tests
 * walk the edges and treat the list as closed, one for the nearest distance and one for
 * containment. The mesh test first rejects coordinates at or past the border, then tries the
 * triangles one by one until one holds the point.
 */
#include "vrcommon/vrrenderer/polygon.h"

#include "tandril/distortion.h"
#include "vrcommon/math/vector.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The result is unsigned, so a point inside the polygon also gets a positive distance. Squared
// lengths are compared and a single root is taken at the end.
float PointToPolygonDistance(const vr::HmdVector2_t& vPoint,
                             std::span<const vr::HmdVector2_t> polygon) {
    float flNearestSquared = std::numeric_limits<float>::max();
    for (size_t i = 0; i < polygon.size(); ++i) {
        const vr::HmdVector2_t vEdge = polygon[(i + 1) % polygon.size()] - polygon[i];
        const float flLengthSquared = Vector_LengthSquared(vEdge);
        // Repeated points make an edge of no length, and dividing by it below would give NaN. If
        // all points coincide, every edge is skipped and the result is the same as for no edge.
        if (flLengthSquared == 0.0f)
            continue;
        const vr::HmdVector2_t vOffset = vPoint - polygon[i];
        // The clamp keeps the nearest spot on the edge itself instead of its endless line. For the
        // edge (0,0) to (4,0) and the point (6,3), 24 / 16 = 1.5 becomes 1, so the distance is
        // measured from (4,0) and its square is 4 + 9 = 13.
        const float flAlong = std::clamp(Vector_Dot(vOffset, vEdge) / flLengthSquared, 0.0f, 1.0f);
        flNearestSquared =
            std::min(flNearestSquared, Vector_LengthSquared(vOffset - vEdge * flAlong));
    }
    return std::sqrt(flNearestSquared);
}

bool PointInPolygon(const vr::HmdVector2_t& vPoint, std::span<const vr::HmdVector2_t> polygon) {
    const auto [x, y] = vPoint.v;
    bool bInside = false;
    // j trails i by one and starts at the last point, which closes the polygon. With no points the
    // subtraction wraps around, but the loop body never runs and j is not used.
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const auto [x0, y0] = polygon[i].v;
        const auto [x1, y1] = polygon[j].v;
        // Counts the edges crossed to the right of the point. The strict comparison on both ends
        // puts a corner level with the point on one side only, so the two edges meeting there are
        // not miscounted, and it rules out level edges, so y1 - y0 is never zero. In the square
        // from (0,0) to (2,2), the point (1,1) has one crossing to its right, at x = 2, and is
        // inside.
        if ((y0 < y) != (y1 < y) && x0 + (x1 - x0) * (y - y0) / (y1 - y0) > x)
            bInside = !bInside;
    }
    return bInside;
}

bool IsPointHiddenByMesh(const vr::HmdVector2_t& vUv, const vr::HiddenAreaMesh_t& mesh) {
    constexpr float k_flTolerance = 0.00005f;

    // Written as a test that must pass, so that a NaN coordinate also counts as hidden.
    if (!std::ranges::all_of(vUv.v, [](float fl) { return fl > 0.0f && fl < 1.0f; }))
        return true;

    // unCount is in triangles, with three vertices each. Without vertices only the border test
    // counts.
    for (size_t i = 0; mesh.pVertices && i < mesh.unCount; ++i) {
        const vr::HmdVector2_t a = MeshPointToUv(mesh.pVertices[3 * i]);
        const vr::HmdVector2_t b = MeshPointToUv(mesh.pVertices[3 * i + 1]);
        const vr::HmdVector2_t c = MeshPointToUv(mesh.pVertices[3 * i + 2]);
        // A triangle collapsed to a point gives zero for all three sides wherever vUv is, and one
        // collapsed to a line does so all along that line. Either would pass the test below and
        // hide points far from it.
        if (std::abs(EdgeSide(a, b, c)) < k_flTolerance)
            continue;
        const auto [flLeast, flMost] =
            std::minmax({EdgeSide(a, b, vUv), EdgeSide(b, c, vUv), EdgeSide(c, a, vUv)});
        // Either winding is accepted, since the flip to texture coordinates reverses it. The
        // tolerance is in units of twice an area, so its reach depends on the edge: beside an edge
        // 0.5 long it covers 0.0001. Points on a seam between two triangles are therefore hidden.
        if (flLeast >= -k_flTolerance || flMost <= k_flTolerance)
            return true;
    }
    return false;
}
