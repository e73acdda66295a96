/*
 * Builds the meshes that mark the edge of the play space from small polygons, then counts their
 * quads and measures their heights. In the result, the first wall mesh is the outline, each
 * following one belongs to an edge in order, and the extras hold marks such as the centre and the
 * play area. Two further builders return plain line vertices for drawing on the panel, and these
 * are checked by their number and extent.
 */
#include "scenemixer/passes/collisionboundsmeshes.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vr;

namespace {

/// A 3 x 3 m square around the origin, and one with an edge of 0.1 m.
const std::vector<HmdVector2_t> k_square{
    {{-1.5f, -1.5f}}, {{1.5f, -1.5f}}, {{1.5f, 1.5f}}, {{-1.5f, 1.5f}}};
// Edges 0 and 2 are the short ones and 1 and 3 are 2 m long, so walls 0 and 2 are those without
// squares.
const std::vector<HmdVector2_t> k_sliver{{{0, 0}}, {{0.1f, 0}}, {{0.1f, 2}}, {{0, 2}}};

// A quad has 4 vertices and 6 indices, which the check compares crosswise: 4 quads give 24 x 4 =
// 16 x 6 = 96. A mesh with stray indices fails here, whichever test counts it.
size_t CountQuads(const Mesh_t<MeshVertex_t>& mesh) {
    EXPECT_EQ(mesh.indices.size() * 4, mesh.vertices.size() * 6);
    return mesh.vertices.size() / 4;
}

// Starts at 0, so an empty mesh gives 0 just as one flat on the floor does.
float GetTop(const Mesh_t<MeshVertex_t>& mesh) {
    float flTop = 0;
    for (const MeshVertex_t& vertex : mesh.vertices)
        flTop = std::max(flTop, vertex.vPosition.v[1]);
    return flTop;
}

TEST(CollisionBoundsMeshes, EachStyleDrawsItsBarsOrSquaresOnTheWalls) {
    struct Case_t {
        const char* pchName;
        const std::vector<HmdVector2_t>& points;
        CollisionBoundsKey_t key;
        size_t unOutlineQuads;
        // In the order of the edges. Posts and rails give 7 x 2 + 5 x 2 = 24 on each wall, and the
        // wider style 4 x 2 + 3 x 2 = 14.
        std::vector<size_t> wallQuads;
        // With the ground perimeter on, the outline's 8 quads move here and leave the first wall
        // mesh empty.
        size_t unExtraQuads;
    } const k_cases[] = {
        // Seven posts, each along and across, and five rails, each upright and flat.
        {"posts and rails", k_square, {.nStyle = 0, .flHeight = 2.4f}, 24, {24, 24, 24, 24}, 0},
        // Wider apart: four posts and three rails.
        {"wide posts", k_square, {.nStyle = 1, .flHeight = 2.4f}, 24, {14, 14, 14, 14}, 0},
        // Six rows of eight columns; the short edges have none.
        {"squares", k_sliver, {.nStyle = 2, .flHeight = 2.4f}, 24, {0, 30, 0, 30}, 0},
        {"one rail", k_square, {.nStyle = 3, .flHeight = 2.4f}, 24, {2, 2, 2, 2}, 0},
        {"no walls", k_square, {.nStyle = 4, .flHeight = 2.4f}, 8, {0, 0, 0, 0}, 0},
        {"the outline on the floor apart",
         k_square,
         {.nStyle = 4, .flHeight = 2.4f, .bGroundPerimeterOn = true},
         0,
         {0, 0, 0, 0},
         8},
        {"a centre marker",
         k_square,
         {.nStyle = 3, .flHeight = 2.4f, .bCenterMarkerOn = true},
         24,
         {2, 2, 2, 2},
         7},
        {"no play area to mark",
         k_square,
         {.nStyle = 3, .flHeight = 2.4f, .bPlaySpaceOn = true},
         24,
         {2, 2, 2, 2},
         0},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.pchName);
        // No play area is passed for any row, so the last one shows that asking for its mark draws
        // nothing without one.
        const CollisionBoundsMeshes_t meshes =
            BuildCollisionBoundsMeshes(test.points, test.key, std::nullopt);
        // Fatal on failure, because the lines below index the walls.
        ASSERT_EQ(meshes.walls.size(), test.points.size() + 1);
        EXPECT_EQ(CountQuads(meshes.walls[0]), test.unOutlineQuads);
        for (size_t i = 0; i < test.wallQuads.size(); ++i)
            EXPECT_EQ(CountQuads(meshes.walls[i + 1]), test.wallQuads[i]) << "wall " << i;
        EXPECT_EQ(CountQuads(meshes.extras), test.unExtraQuads);
    }
}

TEST(CollisionBoundsMeshes, TheWallsRiseToTheirHeightAndThePlayAreaIsMarkedOnTheFloor) {
    const HmdQuad_t playArea{{{{-1, 0, -1}}, {{1, 0, -1}}, {{1, 0, 1}}, {{-1, 0, 1}}}};
    const CollisionBoundsMeshes_t meshes = BuildCollisionBoundsMeshes(
        k_square, {.nStyle = 0, .flHeight = 2, .bPlaySpaceOn = true}, playArea);
    // The outline's top lies 0.02 m above the height asked for.
    EXPECT_NEAR(GetTop(meshes.walls[0]), 2.02f, 1e-5f);
    // The count is needed beside the height, as GetTop would return 0 for no quads too.
    EXPECT_EQ(CountQuads(meshes.extras), 4u);
    EXPECT_EQ(GetTop(meshes.extras), 0);
}

TEST(CollisionBoundsMeshes, TheDefaultPerimeterIsASquareOnTheFloorAndNoWalls) {
    // A single point is enough here, since the default square does not come from the points. One
    // point gives two meshes, and the centre marker asked for is left out.
    const CollisionBoundsMeshes_t meshes = BuildCollisionBoundsMeshes(
        std::span(k_square).first(1),
        {.nStyle = 0, .flHeight = 2.4f, .bCenterMarkerOn = true, .bDefaultPerimeter = true},
        std::nullopt);
    ASSERT_EQ(meshes.walls.size(), 2u);
    ASSERT_EQ(CountQuads(meshes.walls[0]), 1u);
    EXPECT_EQ(CountQuads(meshes.walls[1]), 0u);
    EXPECT_EQ(CountQuads(meshes.extras), 0u);
    for (const MeshVertex_t& vertex : meshes.walls[0].vertices) {
        // Corners at 0.75 m either way make a square of 1.5 m. The value has an exact float form,
        // so no tolerance is needed.
        EXPECT_EQ(std::abs(vertex.vPosition.v[0]), 0.75f);
        EXPECT_EQ(vertex.vPosition.v[1], 0);
        EXPECT_EQ(std::abs(vertex.vPosition.v[2]), 0.75f);
    }
}

TEST(CollisionBoundsMeshes, OnThePanelTheBoundsAreLinesFineEnoughToBend) {
    // 150 pieces on each 3 m edge, and one line for a very short edge.
    EXPECT_EQ(BuildCollisionBoundsGroundLoop(k_square).size(), 4u * 151 * 2);
    // The counts fit one line more than the whole steps of 0.02 m in an edge: 3 m gives 150 + 1, 1
    // m gives 50 + 1 and 0.01 m gives 0 + 1. Each line has two vertices.
    const std::vector<HmdVector2_t> k_notch{{{0, 0}}, {{0.01f, 0}}, {{0.01f, 1}}, {{0, 1}}};
    EXPECT_EQ(BuildCollisionBoundsGroundLoop(k_notch).size(), (1 + 51 + 1 + 51) * 2u);
    EXPECT_TRUE(BuildCollisionBoundsGroundLoop(std::span(k_square).first(1)).empty());

    // Six rows of seven rectangles on each wall, of four lines each.
    const std::vector<MeshVertex_t> markers = BuildCollisionBoundsWallMarkers(k_square, 2.4f);
    // Four lines of two vertices make 8 for each rectangle, so 4 x 6 x 7 x 8 = 1344.
    EXPECT_EQ(markers.size(), 4u * 6 * 7 * 8);
    const auto [pLowest, pHighest] = std::ranges::minmax_element(
        markers, {}, [](const MeshVertex_t& vertex) { return vertex.vPosition.v[1]; });
    // The rows are centred on the wall: 0.19 m is left free at the floor and 2.4 - 2.21 = 0.19 m
    // at the top.
    EXPECT_NEAR(pLowest->vPosition.v[1], 0.19f, 1e-5f);
    EXPECT_NEAR(pHighest->vPosition.v[1], 2.21f, 1e-5f);
}

} // namespace
