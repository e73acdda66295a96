/*
 * Finds the outline of a triangle mesh by keeping the edges that belong to just one triangle.
 * Vertices are first welded into shared points, so that neighbouring triangles name their common
 * edge by the same two indices. The remaining edges are then linked end to end into a loop of
 * points, and a failure on the way logs its reason and gives an empty list.
 */
#include "appcore/system/meshoutline.h"

#include "vrcore/log.h"

#include <algorithm>
#include <cmath>
#include <map>

using vr::HmdVector2_t;

namespace {

/// The indices of its two ends, the lower one first.
using Edge_t = std::pair<size_t, size_t>;

struct WeldedMesh_t {
    std::vector<HmdVector2_t> points;
    std::vector<size_t> corners;
};

WeldedMesh_t Weld(std::span<const HmdVector2_t> vertices) {
    // Both 0.50001 and 0.50004 round to 5000 and are welded; 0.50006 rounds to 5001 and stays
    // apart.
    const auto Round = [](float flCoordinate) { return std::llround(flCoordinate * 10000); };

    WeldedMesh_t mesh;
    std::map<std::pair<int64_t, int64_t>, size_t> indices;
    for (const HmdVector2_t& vertex : vertices) {
        // The size before the push is the index that a new point will get. Of several welded
        // vertices, the first gives the position.
        const auto [entry, bNew] =
            indices.try_emplace({Round(vertex.v[0]), Round(vertex.v[1])}, mesh.points.size());
        if (bNew)
            mesh.points.push_back(vertex);
        mesh.corners.push_back(entry->second);
    }
    return mesh;
}

std::vector<HmdVector2_t> Fail(const char* pchReason) {
    LogWithLevel(LogLevel_Warning, "Unable to derive line loop from inverse hidden area mesh - %s.",
                 pchReason);
    return {};
}

// Needs at least one edge. The edges (0,1), (0,2), (1,2) give the points 0, 1, 2; the start is not
// repeated at the end.
std::vector<HmdVector2_t> ChainEdges(std::vector<Edge_t> edges,
                                     std::span<const HmdVector2_t> points) {
    std::vector<HmdVector2_t> loop{points[edges.front().first]};
    size_t unLast = edges.front().second;
    edges.erase(edges.begin());
    while (!edges.empty()) {
        loop.push_back(points[unLast]);
        const auto next = std::ranges::find_if(edges, [&](const Edge_t& edge) {
            return edge.first == unLast || edge.second == unLast;
        });
        if (next == edges.end())
            return Fail("unable to link outer loop edges");
        // The far end must be read before the erase, which invalidates the iterator.
        unLast = next->first == unLast ? next->second : next->first;
        edges.erase(next);
    }
    return loop;
}

} // namespace

std::vector<HmdVector2_t> DeriveLineLoopFromInverseMesh(std::span<const HmdVector2_t> triangles) {
    const WeldedMesh_t mesh = Weld(triangles);

    std::map<Edge_t, uint32_t> edgeCounts;
    for (size_t unFirst = 0; unFirst + 3 <= mesh.corners.size(); unFirst += 3) {
        for (size_t i = 0; i < 3; ++i) {
            const Edge_t edge =
                std::minmax(mesh.corners[unFirst + i], mesh.corners[unFirst + (i + 1) % 3]);
            if (edge.first == edge.second)
                return Fail("encountered degenerate edge");
            ++edgeCounts[edge];
        }
    }

    std::vector<Edge_t> boundary;
    for (const auto& [edge, unCount] : edgeCounts) {
        if (unCount == 1)
            boundary.push_back(edge);
    }
    if (boundary.size() < 3)
        return Fail("encountered degenerate outer loop");
    return ChainEdges(std::move(boundary), mesh.points);
}
