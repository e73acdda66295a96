#pragma once

#include "scenemixer/passes/gridmesh.h"
#include "tandril/geometry.h"

#include <optional>
#include <span>

/// What the meshes of the play area's bounds are built from; they are built again when it changes.
struct CollisionBoundsKey_t {
    int32_t nStyle = 0; ///< 0 and 1 posts and rails (1 wider apart), 2 squares, 3 one rail, 4 none.
    float flHeight = 0; ///< Of the walls, metres; at most 5.
    uint64_t ulBoundsHash = 0;
    bool bGroundPerimeterOn = false; ///< The outline on the floor goes to the extras.
    bool bCenterMarkerOn = false;
    bool bPlaySpaceOn = false; ///< The rectangle of the play area.
    bool bDefaultPerimeter = false;

    bool operator==(const CollisionBoundsKey_t&) const = default;
};

/// Triangle lists in standing space, with texture coordinates along the bars.
struct CollisionBoundsMeshes_t {
    /// The first for the outline as a whole, then one for each wall.
    std::vector<Mesh_t<MeshVertex_t>> walls;
    /// The ground perimeter, the centre marker and the play area's rectangle.
    Mesh_t<MeshVertex_t> extras;
};

constexpr float k_flLargestBoundsHeight = 5;

/// The meshes for the walls from each point (x, z) to the next, the last one back to the first.
/// A default perimeter is a square on the floor at the centre, drawn from the first mesh.
CollisionBoundsMeshes_t BuildCollisionBoundsMeshes(std::span<const vr::HmdVector2_t> points,
                                                   const CollisionBoundsKey_t& key,
                                                   const std::optional<vr::HmdQuad_t>& playArea);

// For drawing straight onto the panel, line lists that are fine enough to bend with the lens.

/// The outline on the floor as a line list, each edge in short pieces; empty for fewer than two
/// points.
std::vector<MeshVertex_t> BuildCollisionBoundsGroundLoop(std::span<const vr::HmdVector2_t> points);
/// Rows of small rectangle outlines, 0.4 m apart, along each wall up to its height.
std::vector<MeshVertex_t> BuildCollisionBoundsWallMarkers(std::span<const vr::HmdVector2_t> points,
                                                          float flHeight);
