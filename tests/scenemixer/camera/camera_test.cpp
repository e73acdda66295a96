#include "scenemixer/camera/cameraframeformat.h"
#include "scenemixer/camera/camerastreamusers.h"
#include "scenemixer/camera/roomviewgeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vr;

namespace {

constexpr uint32_t k_unWidth = 640, k_unHeight = 480;
constexpr uint64_t k_ulNV12Size = k_unWidth * k_unHeight * 3 / 2;
constexpr uint64_t k_ulBlock = k_unWidth * k_unHeight * 2;

TEST(CameraFrames, ASizeIsTakenOnlyWhenItFitsTheBlockAndTheFormat) {
    struct Case_t {
        const char* pchCase;
        uint32_t unFormat;
        bool bDirect;
        uint64_t ulFrameSize;
        uint64_t ulBlockSize;
        bool bValid;
    } constexpr k_cases[] = {
        {"NV12 of its size", CameraStreamFormat_NV12, false, k_ulNV12Size, k_ulBlock, true},
        {"NV12 a byte short", CameraStreamFormat_NV12, false, k_ulNV12Size - 1, k_ulBlock, false},
        {"NV12 a byte long", CameraStreamFormat_NV12, false, k_ulNV12Size + 1, k_ulBlock, false},
        {"NV12 past its block", CameraStreamFormat_NV12, false, k_ulNV12Size, k_ulNV12Size - 4,
         false},
        {"YUYV of its size", CameraStreamFormat_YUYV, false, k_ulBlock, k_ulBlock, true},
        {"JPEG within its block", CameraStreamFormat_JPEG, false, 1000, k_ulBlock, true},
        {"JPEG past its block", CameraStreamFormat_JPEG, false, k_ulBlock + 1, k_ulBlock, false},
        {"JPEG of nothing", CameraStreamFormat_JPEG, false, 0, k_ulBlock, false},
        {"RGBA larger than the block", CameraStreamFormat_RGBA, false, k_ulBlock * 2, k_ulBlock,
         false},
        {"YUYV kept as it is", CameraStreamFormat_YUYV, true, k_ulBlock, k_ulBlock, true},
        {"NV12 in raw mode, 4 bytes a pixel", CameraStreamFormat_NV12, true, k_ulNV12Size,
         k_ulBlock * 2, false},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.pchCase);
        const auto shape = DescribeCameraFrames(test.unFormat, k_unWidth, k_unHeight,
                                                CameraFrameLayout_Mono, test.bDirect);
        ASSERT_TRUE(shape);
        EXPECT_EQ(IsCameraFrameSizeValid(*shape, test.ulFrameSize, test.ulBlockSize), test.bValid);
    }
}

TEST(CameraFrames, OnlyKnownFormatsOfWholeTexelsAreDecoded) {
    for (const uint32_t unFormat : {0u, 1u, 3u, 9u})
        EXPECT_FALSE(DescribeCameraFrames(unFormat, k_unWidth, k_unHeight, 1, false)) << unFormat;
    EXPECT_FALSE(DescribeCameraFrames(CameraStreamFormat_NV12, 642, k_unHeight, 1, false));
    EXPECT_FALSE(DescribeCameraFrames(CameraStreamFormat_NV12, 0, 0, 1, false));

    const auto nv12 =
        DescribeCameraFrames(CameraStreamFormat_NV12, k_unWidth, k_unHeight, 1, false);
    ASSERT_TRUE(nv12);
    EXPECT_EQ(nv12->unNativeWidth, k_unWidth / 4);
    EXPECT_EQ(nv12->unNativeHeight, k_unHeight * 3 / 2);
    const auto stacked = DescribeCameraFrames(CameraStreamFormat_NV12, k_unWidth, k_unHeight,
                                              CameraFrameLayout_Stacked, false);
    ASSERT_TRUE(stacked);
    EXPECT_EQ(stacked->unNativeHeight, k_unHeight * 3 / 4);
    const auto pair =
        DescribeCameraFrames(CameraStreamFormat_NV12Pair, k_unWidth, k_unHeight, 1, false);
    ASSERT_TRUE(pair);
    EXPECT_EQ(uint64_t{pair->unNativeWidth} * pair->unNativeHeight * 4 * 2, pair->ulFrameSize)
        << "two images, each of which fills the texture";
}

TEST(CameraFrames, TheGammaTableRunsThroughItsKnotsRoundedDown) {
    const std::array<uint16_t, 256> table = MakeYUYVGammaTable();
    EXPECT_EQ(table[0], 128);
    EXPECT_EQ(table[9], 640);
    EXPECT_EQ(table[18], 1152);
    EXPECT_EQ(table[19], 1152 + 1024 / 19);
    EXPECT_EQ(table[255], 65408);
    EXPECT_TRUE(std::ranges::is_sorted(table));
}

TEST(RoomViewDome, IsAClosedDomeOverAFloorDisc) {
    const RoomViewDome_t dome = MakeRoomViewDome();
    ASSERT_EQ(dome.vertices.size(), 155u);
    ASSERT_EQ(dome.indices.size(), 864u);
    EXPECT_TRUE(std::ranges::all_of(dome.indices, [](uint16_t i) { return i < 155; }));

    for (size_t unVertex = 0; unVertex < 154; ++unVertex) {
        const HmdVector3_t& v = dome.vertices[unVertex].vPosition;
        EXPECT_NEAR(std::hypot(v.v[0], v.v[1], v.v[2]), RoomViewDome_t::k_flRadius, 1e-4f)
            << unVertex;
        EXPECT_GE(v.v[1], 0.0f) << unVertex;
    }
    for (size_t unRing = 0; unRing < 9; ++unRing) {
        const auto& first = dome.vertices[unRing * 17].vPosition.v;
        const auto& last = dome.vertices[unRing * 17 + 16].vPosition.v;
        EXPECT_TRUE(std::ranges::equal(first, last)) << "ring " << unRing;
    }
    for (size_t unVertex = 8 * 17; unVertex < 9 * 17; ++unVertex)
        EXPECT_EQ(dome.vertices[unVertex].vPosition.v[1], 0.0f) << "the floor's edge";

    const auto count = [&](uint16_t unCorner) {
        size_t unTriangles = 0;
        for (size_t i = 0; i < dome.indices.size(); i += 3)
            unTriangles += dome.indices[i] == unCorner;
        return unTriangles;
    };
    EXPECT_EQ(count(153), 16u) << "the top fan";
    EXPECT_EQ(count(154), 16u) << "the floor fan";
}

TEST(RoomViewDome, ADepthMeshGridHasTwoTrianglesACell) {
    EXPECT_TRUE(MakeDepthMeshIndices(1, 5).empty());
    EXPECT_TRUE(MakeDepthMeshIndices(5, 1).empty());
    EXPECT_TRUE(MakeDepthMeshIndices(0x10000, 0x10001).empty()) << "past 32-bit indices";
    EXPECT_EQ(MakeDepthMeshIndices(3, 2),
              (std::vector<uint32_t>{0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4}));
}

TEST(RoomViewDome, ADepthMeshIsTakenOnlyWhereItsCountsFitTheBlock) {
    constexpr uint32_t k_unVertices = 4 * 3;
    constexpr int64_t k_nMesh = k_unVertices * 3; // floats
    constexpr uint64_t k_ulBlock = 2 * k_nMesh * sizeof(float);
    struct Case_t {
        const char* pchCase;
        int64_t nLeft;
        int64_t nRight;
        uint64_t ulBlockBytes;
        bool bFits;
    } constexpr k_cases[] = {
        {"both meshes", k_nMesh, k_nMesh, k_ulBlock, true},
        {"only the left", k_nMesh, 0, k_ulBlock / 2, true},
        {"a left mesh too short", k_nMesh - 1, 0, k_ulBlock, false},
        {"a right mesh too short", k_nMesh, k_nMesh - 3, k_ulBlock, false},
        {"a right mesh past the block", k_nMesh, k_nMesh, k_ulBlock - 4, false},
        {"a left count past the block", k_ulBlock, 0, k_ulBlock, false},
        {"a negative right count", k_nMesh, -k_nMesh, k_ulBlock, false},
        {"a right count that wraps", k_nMesh, INT32_MAX, k_ulBlock, false},
    };
    for (const Case_t& test : k_cases) {
        EXPECT_EQ(IsDepthMeshInBlock(test.ulBlockBytes, test.nLeft, test.nRight, k_unVertices),
                  test.bFits)
            << test.pchCase;
    }
}

TEST(CameraStreamUsers, ClientsComeAndGoWhileTheCompositorsOwnStay) {
    CCameraStreamUsers users;
    for (const uint64_t ulOwn : {CameraStreamUser_PictureInPicture, CameraStreamUser_RoomView,
                                 CameraStreamUser_IOBuffers, CameraStreamUser_VideoCaptureQuads}) {
        EXPECT_TRUE(users.IsListed(ulOwn));
        EXPECT_FALSE(users.IsActive(ulOwn));
    }
    EXPECT_FALSE(users.IsAnyActive());

    users.Activate(0x100);
    EXPECT_TRUE(users.IsActive(0x100));
    EXPECT_TRUE(users.IsAnyClientActive());
    EXPECT_TRUE(users.Deactivate(0x100));
    EXPECT_FALSE(users.IsListed(0x100)) << "a client's entry is freed";
    EXPECT_FALSE(users.Deactivate(0x100)) << "and cannot be let go twice";

    users.Activate(CameraStreamUser_RoomView);
    users.Activate(0x101);
    EXPECT_TRUE(users.Deactivate(CameraStreamUser_RoomView));
    EXPECT_TRUE(users.IsListed(CameraStreamUser_RoomView)) << "the compositor's own stay listed";
    EXPECT_TRUE(users.IsAnyActive());
    EXPECT_FALSE(users.IsActive(0));
    users.Activate(0);
    EXPECT_FALSE(users.IsListed(0)) << "0 is nobody";
}

} // namespace
