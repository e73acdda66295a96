#include "scenemixer/camera/debuglineblocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace vr;

namespace {

template <typename Block>
std::span<const uint8_t> Bytes(const Block& block, size_t unSize = sizeof(Block)) {
    return {reinterpret_cast<const uint8_t*>(&block), unSize};
}

TEST(AngularDebugLines, EachLineIsSeventeenPiecesOfItsValue) {
    auto pBlock = std::make_unique<AngularDebugBlock_t>();
    pBlock->nLineCount = 2;
    pBlock->values = {0.25f, 0.75f};
    pBlock->starts[0] = {{0, 0, 0}};
    pBlock->ends[0] = {{1.7f, 0, 0}};
    pBlock->starts[1] = {{0, 1, 0}};
    pBlock->ends[1] = {{0, 1, -3.4f}};

    const std::vector<DebugLineVertex_t> vertices = BuildAngularDebugLines(Bytes(*pBlock));
    ASSERT_EQ(vertices.size(), 2u * 17 * 2);
    EXPECT_NEAR(vertices[1].vPosition.v[0], 0.1f, 1e-6f);
    EXPECT_NEAR(vertices[33].vPosition.v[0], 1.7f, 1e-6f);
    EXPECT_EQ(vertices[0].vUv.v[0], 0.25f);
    EXPECT_EQ(vertices[34].vUv.v[0], 0.75f);
    EXPECT_NEAR(vertices[35].vPosition.v[2], -0.2f, 1e-6f);
}

TEST(AngularDebugLines, ABlockThatIsNotWhatItSaysIsIgnored) {
    auto pBlock = std::make_unique<AngularDebugBlock_t>();
    struct Case_t {
        int32_t nLineCount;
        size_t unBlockSize;
        size_t unVertices;
    } const k_cases[] = {
        {256, sizeof(AngularDebugBlock_t), 256 * 34}, {257, sizeof(AngularDebugBlock_t), 0},
        {-1, sizeof(AngularDebugBlock_t), 0},         {INT32_MAX, sizeof(AngularDebugBlock_t), 0},
        {1, sizeof(AngularDebugBlock_t) - 1, 0},      {0, sizeof(AngularDebugBlock_t), 0},
    };
    for (const Case_t& test : k_cases) {
        pBlock->nLineCount = test.nLineCount;
        EXPECT_EQ(BuildAngularDebugLines(Bytes(*pBlock, test.unBlockSize)).size(), test.unVertices)
            << test.nLineCount << " lines in " << test.unBlockSize << " bytes";
    }
}

TEST(EyeTrackingEllipses, CircleTheEyesOrTheGazePoint) {
    const EyeTrackingDebugRecord_t record{
        .ulValid = 1,
        .eyeCentres = {{{{-0.03f, 1.6f, -1}}, {{0.03f, 1.6f, -1}}}},
        .eyeVariances = {{{{0.04f, 0.01f, 0.09f}}, {}}},
        .vGazePoint = {{0, 1.5f, -2}}};
    struct Case_t {
        int32_t nMode;
        uint32_t unEye;
        HmdVector3_t vCentre;
        HmdVector3_t vRadii;
        float flValue;
    } const k_cases[] = {
        {1, 0, record.eyeCentres[0], {{0.2f, 0.1f, 0.3f}}, 0.25f},
        {1, 1, record.eyeCentres[1], {{0, 0, 0}}, 0.75f},
        {2, 0, record.vGazePoint, {{0.025f, 0.025f, 0.025f}}, 0.5f},
        {2, 1, record.vGazePoint, {{0.025f, 0.025f, 0.025f}}, 1.0f},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(testing::Message() << "mode " << test.nMode << ", eye " << test.unEye);
        const auto vertices = BuildEyeTrackingEllipses(record, test.nMode, test.unEye);
        ASSERT_EQ(vertices.size(), 198u);
        for (const DebugLineVertex_t& vertex : vertices) {
            EXPECT_EQ(vertex.vUv.v[0], test.flValue);
            for (int i = 0; i < 3; ++i)
                EXPECT_LE(std::abs(vertex.vPosition.v[i] - test.vCentre.v[i]),
                          test.vRadii.v[i] + 1e-5f);
        }
        // The first circle starts at +x, in the x-y plane.
        EXPECT_NEAR(vertices[0].vPosition.v[0], test.vCentre.v[0] + test.vRadii.v[0], 1e-5f);
        EXPECT_NEAR(vertices[64].vPosition.v[0], vertices[0].vPosition.v[0], 1e-5f)
            << "the 33rd piece repeats the first";
    }
    EXPECT_TRUE(BuildEyeTrackingEllipses({.ulValid = 0}, 1, 0).empty());
}

class RoomViewGeometry : public testing::Test {
protected:
    RoomViewGeometry() {
        m_pBlock->nPointCount = 3;
        m_pBlock->points[0] = {{0, 1, -0.5f}}; // near the viewer
        m_pBlock->points[1] = {{0, 1, -3}};
        m_pBlock->points[2] = {{0, -1, -3}}; // below the floor
        m_pBlock->nLineEndCount = 2;
        m_pBlock->lines[0] = {{{0, 1, 0}}, {{0, 1, -3.4f}}}; // starts at the viewer
    }

    std::unique_ptr<RoomViewGeometryBlock_t> m_pBlock = std::make_unique<RoomViewGeometryBlock_t>();
    const HmdVector3_t m_vViewer{{0, 1, 0}};
};

TEST_F(RoomViewGeometry, WithoutARadiusEverythingIsKept) {
    m_pBlock->flExclusionRadius = 0;
    const RoomViewGeometry_t geometry = BuildRoomViewGeometry(Bytes(*m_pBlock), m_vViewer);
    EXPECT_EQ(geometry.points.size(), 3u) << "the point below the floor too";
    EXPECT_EQ(geometry.lines.size(), 34u);
}

TEST_F(RoomViewGeometry, TheRadiusAroundTheViewerAndTheFloorKeepThingsOut) {
    m_pBlock->flExclusionRadius = 1;
    const RoomViewGeometry_t geometry = BuildRoomViewGeometry(Bytes(*m_pBlock), m_vViewer);
    ASSERT_EQ(geometry.points.size(), 1u);
    EXPECT_EQ(geometry.points[0].vPosition.v[2], -3);
    // Pieces of 0.2 m: those that start within 1 m of the viewer go.
    EXPECT_EQ(geometry.lines.size(), 2u * 12);
}

TEST_F(RoomViewGeometry, CountsPastTheLayoutIgnoreTheBlock) {
    struct Case_t {
        int64_t nPointCount;
        int32_t nLineEndCount;
        size_t unBlockSize;
        bool bKept;
    } const k_cases[] = {
        {4095, 256, sizeof(RoomViewGeometryBlock_t), true},
        {4096, 2, sizeof(RoomViewGeometryBlock_t), false},
        {-1, 2, sizeof(RoomViewGeometryBlock_t), false},
        {INT64_MAX, 2, sizeof(RoomViewGeometryBlock_t), false},
        {3, 258, sizeof(RoomViewGeometryBlock_t), false},
        {3, -2, sizeof(RoomViewGeometryBlock_t), false},
        {3, 2, sizeof(RoomViewGeometryBlock_t) - 4, false},
    };
    for (const Case_t& test : k_cases) {
        m_pBlock->nPointCount = test.nPointCount;
        m_pBlock->nLineEndCount = test.nLineEndCount;
        const RoomViewGeometry_t geometry =
            BuildRoomViewGeometry(Bytes(*m_pBlock, test.unBlockSize), m_vViewer);
        EXPECT_EQ(!geometry.points.empty(), test.bKept)
            << test.nPointCount << " points, " << test.nLineEndCount << " line ends, "
            << test.unBlockSize << " bytes";
    }
}

} // namespace
