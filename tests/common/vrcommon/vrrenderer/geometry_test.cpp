/*
 * Checks the geometry behind the visible area and the buffers that carry it to the GPU. The
 * polygon and grid tests are plain arithmetic: Measure checks each vertex of a grid against an
 * outline and returns the covered area, which the caller compares with the exact one. The other
 * tests need a renderer from the fixture, to draw the grid and read it back, or to follow how
 * buffer owners grow, refill, empty themselves and report failure.
 */
#include "rendererfixture.h"

#include "tandril/distortion.h"
#include "vrcommon/vrrenderer/dynamicvertexbuffer.h"
#include "vrcommon/vrrenderer/meshbuffers.h"
#include "vrcommon/vrrenderer/polygon.h"
#include "vrcommon/vrrenderer/visibleareagrid.h"

#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

namespace {

using Point = vr::HmdVector2_t;
using Points = std::vector<Point>;

TEST(Polygon, TellsInsideAndDistance) {
    // A square of side 4 with a notch cut down to (2, 2). The repeated first point makes an edge
    // of no length, which must disturb neither the inside test nor the distance.
    const Points notched = {{0, 0}, {0, 0}, {4, 0}, {4, 4}, {2, 2}, {0, 4}};
    const struct {
        Point vPoint;
        bool bInside;
        float flDistance;
    } cases[] = {{{1, 1}, true, 1},
                 {{0, 1}, true, 0},
                 {{4, 1}, false, 0},
                 {{7, 8}, false, 5},
                 {{2, 4}, false, std::sqrt(2.0f)},
                 {{-3, 2}, false, 3}};
    for (const auto& [vPoint, bInside, flDistance] : cases) {
        EXPECT_EQ(PointInPolygon(vPoint, notched), bInside) << vPoint.v[0] << ' ' << vPoint.v[1];
        EXPECT_FLOAT_EQ(PointToPolygonDistance(vPoint, notched), flDistance);
    }
    EXPECT_FALSE(PointInPolygon({0, 0}, {}));
    // With no edge to measure, the distance is the square root of the largest float, so any real
    // distance compares as nearer.
    EXPECT_FLOAT_EQ(PointToPolygonDistance({0, 0}, {}), 1.8446743e19f);
}

TEST(Polygon, HiddenAreaMeshesHaveYUpAndEitherWinding) {
    // The mesh has y up and the tested point has y down: (0.1, 0.1) is looked up at (0.1, 0.9),
    // within the first triangle. That triangle winds clockwise and the second one
    // counter-clockwise.
    const Points points = {{0, 1}, {0.5f, 1},    {0, 0.5f}, //
                           {1, 0}, {1, 0.5f},    {0.5f, 0}, //
                           {0, 0}, {0.5f, 0.5f}, {1, 1}};   // no area
    // (0.1, 0.9) and (0.5, 0.5) land on the line to which the third triangle has collapsed, and
    // must not count as hidden.
    const std::pair<Point, bool> cases[] = {{{0.1f, 0.1f}, true},  {{0.9f, 0.9f}, true},
                                            {{0.1f, 0.9f}, false}, {{0.5f, 0.5f}, false},
                                            {{0, 0.7f}, true},     {{0.3f, 1}, true}};
    for (const auto& [vUv, bHidden] : cases)
        EXPECT_EQ(IsPointHiddenByMesh(vUv, {points.data(), 3}), bHidden) << vUv.v[0];
}

/// Checks that the triangles stay within the outline, and returns their area.
float Measure(const VisibleAreaGrid_t& grid, const Points& outline) {
    // Each index must be one already seen or the next new one, so vertices are stored in order of
    // first use. Ending at the vertex count shows that none is left unused.
    uint32_t unNextNew = 0;
    for (const uint32_t unIndex : grid.indices) {
        EXPECT_LE(unIndex, unNextNew);
        unNextNew += unIndex == unNextNew;
    }
    EXPECT_EQ(unNextNew, grid.vertices.size());

    for (const auto& [vClip, vUv] : grid.vertices) {
        const Point vMesh{vUv.v[0], 1 - vUv.v[1]};
        // The distance lets through points on the border, which the inside test may reject, and
        // those that rounding has moved just past it.
        EXPECT_TRUE(PointInPolygon(vMesh, outline) ||
                    PointToPolygonDistance(vMesh, outline) < 1e-3f);
        EXPECT_NEAR(vClip.v[1], 2 * vMesh.v[1] - 1, 1e-6f);
    }
    float flArea = 0;
    for (size_t i = 0; i < grid.indices.size(); i += 3) {
        const auto uv = [&](size_t n) { return grid.vertices[grid.indices[i + n]].vUv; };
        // EdgeSide gives twice the signed area; without its sign, the winding does not matter. An
        // overlap adds to the sum and a gap takes from it.
        flArea += std::abs(EdgeSide(uv(0), uv(1), uv(2))) / 2;
    }
    return flArea;
}

TEST(VisibleAreaGrid, CoversExactlyTheVisibleArea) {
    // Without an outline and triangles, the grid fills the unit square.
    EXPECT_NEAR(Measure(BuildVisibleAreaGrid({}, {}, 4, 4), {{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 1,
                1e-5);
    EXPECT_TRUE(BuildVisibleAreaGrid({}, {}, 0, 4).indices.empty());

    // An off-centre lens of 12 sides, and its mirror image for the other eye.
    for (const float flMirror : {1.0f, -1.0f}) {
        // Twelve triangles from the lens centre, with sides of 0.4 and an angle of 30 degrees,
        // have the area 12 * 0.4 * 0.4 * sin(30) / 2 = 3 * 0.4 * 0.4 = 0.48. Mirroring turns the
        // winding around but keeps the area.
        const auto corner = [&](int i) {
            const float flAngle = i * std::numbers::pi_v<float> / 6;
            return Point{0.5f + flMirror * (0.05f + 0.4f * std::cos(flAngle)),
                         0.45f + 0.4f * std::sin(flAngle)};
        };
        Points outline, triangles;
        for (int i = 0; i < 12; ++i) {
            outline.push_back(corner(i));
            // The fan starts from the image centre, which is inside the lens though not at its
            // middle. The last triangle closes it, as corner(12) is corner(0) but for rounding.
            triangles.insert(triangles.end(), {{0.5f, 0.5f}, corner(i), corner(i + 1)});
        }
        // A single cell holds the whole lens, so its shape comes from cutting alone; with 48, many
        // cells lie entirely inside.
        for (const uint32_t unCells : {1, 7, 48})
            EXPECT_NEAR(
                Measure(BuildVisibleAreaGrid(outline, triangles, unCells, unCells), outline),
                3 * 0.4 * 0.4, 1e-3);
    }
}

TEST_P(EitherRenderer, DrawsTheGridMeshOverTheWholeImage) {
    COwnedVertexBuffer vertices;
    COwnedIndexBuffer indices;
    uint32_t unCount = 0;
    ASSERT_TRUE(BuildVisibleAreaGridMesh(m_renderer, vr::Eye_Right, 3, 3, vertices.Slot(m_renderer),
                                         indices.Slot(m_renderer), unCount));

    // Added up, a gap or an overlap would show. The stride is below the shader's layout.
    const auto target = CreateTarget(9, 9);
    Bind(target);
    // A pixel covered once holds 10, twice 20, and one in a gap stays 0.
    DrawDesc desc = Describe(
        {.tint = ToColor({10, 0, 0, 0}), .blend = {true, BlendFactor_One, BlendFactor_One}});
    // Describe fills in the fixture's own quad, a strip of four vertices, so all that differs for
    // an indexed list is replaced.
    desc.ePrimitiveTopology = PrimitiveTopology_TriangleList;
    desc.pVertexBuffer = vertices;
    desc.pIndexBuffer = indices;
    desc.unVertexStride = sizeof(VisibleAreaGrid_t::Vertex_t);
    desc.unCount = unCount;
    desc.b32BitIndices = true;
    m_renderer.Draw(desc);
    EXPECT_THAT(Read(target), testing::Each(Pixel_t{10, 0, 0, 0}));
}

TEST_F(VulkanRenderer, DynamicVertexBufferGrowsByItsRule) {
    const struct {
        uint64_t ulStep;
        // A vertex takes 20 bytes. Without a step the capacity is the exact size, 5 * 20 = 100,
        // and never shrinks. With one it is the next multiple above the size: 13 vertices take 260
        // bytes and get 512, and 192 take 3840, exactly 15 steps, yet get 16.
        std::vector<std::pair<size_t, uint64_t>> verticesAndCapacities;
    } cases[] = {{0, {{5, 100}, {30, 600}, {2, 600}, {0, 600}}},
                 {256, {{1, 256}, {13, 512}, {55, 1280}, {192, 4096}}}};
    for (const auto& [ulStep, steps] : cases) {
        CDynamicVertexBuffer buffer(ulStep);
        // An empty upload fails while there is no buffer, but succeeds once there is one, as the
        // last step of the first case shows.
        EXPECT_FALSE(buffer.Upload(&m_renderer, {}));
        for (const auto& [unVertices, ulCapacity] : steps) {
            EXPECT_TRUE(buffer.Upload(&m_renderer,
                                      std::vector<CDynamicVertexBuffer::Vertex_t>(unVertices)));
            EXPECT_EQ(buffer.GetCapacity(), ulCapacity);
            EXPECT_EQ(buffer.GetVertexCount(), unVertices);
        }
    }
}

TEST_F(VulkanRenderer, MeshBuffersHoldOneMesh) {
    constexpr uint16_t k_indices[] = {0, 1, 2, 0};
    const Color vertices{};
    CSGMeshBuffers mesh;
    EXPECT_EQ(mesh.Create(&m_renderer, vertices.data(), 0, k_indices, 3), 488);
    EXPECT_EQ(mesh.Create(&m_renderer, vertices.data(), 16, k_indices, 3), 0);
    // A second Create is refused and leaves the first mesh as it was, with its 3 indices.
    EXPECT_EQ(mesh.Create(&m_renderer, vertices.data(), 8, k_indices, 4), 489);
    EXPECT_EQ(mesh.GetIndexCount(), 3u);

    const auto* pVertexBuffer = mesh.GetVertexBuffer();
    // Unlike Create, Update may replace a mesh. The vertices still take 16 bytes, so their buffer
    // is kept; 4 indices of 2 bytes need one of 8.
    EXPECT_TRUE(mesh.Update(&m_renderer, vertices.data(), 16, k_indices, 4, 77));
    EXPECT_EQ(mesh.GetVertexBuffer(), pVertexBuffer);
    EXPECT_EQ(mesh.GetIndexBuffer()->unSize, 8u);
    // Updating with nothing succeeds and empties the owner, and the tag passed along is dropped.
    EXPECT_TRUE(mesh.Update(&m_renderer, nullptr, 0, nullptr, 0, 78));
    EXPECT_TRUE(!mesh.GetVertexBuffer() && mesh.GetIndexCount() == 0 && mesh.GetTag() == 0);
}

TEST_F(VulkanRenderer, BufferOwnersReportABufferThatCouldNotBeMade) {
    // A second renderer on the fixture's queue, in which only the making of vertex buffers fails.
    // It is declared before the buffer owners and so outlives them.
    struct NoVertexBuffers_t : CVulkanVRRenderer {
        VertexBuffer* CreateVertexBuffer(uint32_t, uint64_t*) override { return nullptr; }
    } renderer;
    ASSERT_TRUE(renderer.Init({m_application->GetQueue()}));

    CDynamicVertexBuffer dynamic;
    EXPECT_FALSE(dynamic.Upload(&renderer, std::vector<CDynamicVertexBuffer::Vertex_t>(3)));
    EXPECT_EQ(dynamic.GetCapacity(), 0u);

    constexpr uint16_t k_index = 0;
    CSGMeshBuffers mesh;
    EXPECT_EQ(mesh.Create(&renderer, &k_index, 2, &k_index, 1), 480);
    EXPECT_EQ(mesh.GetIndexCount(), 0u);

    COwnedVertexBuffer vertices;
    COwnedIndexBuffer indices;
    // Starts at a value other than 0, to show that a failed build resets the count.
    uint32_t unCount = 6;
    EXPECT_FALSE(BuildVisibleAreaGridMesh(renderer, vr::Eye_Left, 2, 2, vertices.Slot(renderer),
                                          indices.Slot(renderer), unCount));
    EXPECT_EQ(unCount, 0u);
}

} // namespace
