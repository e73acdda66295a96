// The insets of the streamed picture follow the wearer's gaze: the headset's eye records move
// them, the smoothing keeps them steady against small steps, and without a gaze they sit at the
// headset's default one. Each decoded picture's description tells where they were put.

#include "streamedframes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

using namespace support;

namespace {

using Gaze_t = std::array<float, 3>;
/// Per eye the corner of its window, x and y, in pixels of its region.
using Corners_t = std::array<std::array<int32_t, 2>, 2>;

/// A small tile, so that the eyes' pictures are larger than the windows around the gaze.
constexpr int k_nTileWidth = 128;
constexpr int k_nEyeSize = 512;
constexpr int32_t k_nHalf = k_nTileWidth / 2;
/// Steps within an eighth of the half size leave the windows; beyond a half they jump.
constexpr int32_t k_nStill = k_nHalf / 8;
constexpr int32_t k_nJump = k_nHalf / 2;
constexpr Gaze_t k_defaultGaze{0, -0.5f, -5};

class Foveation : public StreamedFrames {
protected:
    Foveation() {
        SetSetting("driver_tethra", "automaticStreamFormatWidth", false);
        SetSetting("driver_tethra", "streamFormatWidth", k_nTileWidth);
    }

    /// Where the windows go for that gaze, worked out from the picture's own projections as the
    /// description gives them: the point that the gaze meets, as a fraction of the region,
    /// minus half a window, kept inside the region.
    static Corners_t CornersFor(const Json::Value& video, const Gaze_t& gaze) {
        Corners_t corners{};
        for (Json::ArrayIndex unEye = 0; unEye < 2; ++unEye) {
            const Json::Value& m = video["projections"][unEye];
            const auto row = [&](Json::ArrayIndex unRow) {
                return m[4 * unRow].asFloat() * gaze[0] + m[4 * unRow + 1].asFloat() * gaze[1] +
                       m[4 * unRow + 2].asFloat() * gaze[2] + m[4 * unRow + 3].asFloat();
            };
            const float flW = row(3);
            const std::array<float, 2> point{(row(0) / flW + 1) / 2, 0.5f - row(1) / flW / 2};
            for (Json::ArrayIndex unAxis = 0; unAxis < 2; ++unAxis) {
                const int32_t nSize = video["windows"][unEye][2 + unAxis].asInt();
                int32_t nCorner = static_cast<int32_t>(float(nSize) * point[unAxis]) - k_nHalf;
                nCorner = std::min(nCorner, nSize - k_nHalf - 1);
                corners[unEye][unAxis] = nCorner < 1 ? 0 : nCorner;
            }
        }
        return corners;
    }

    static Corners_t CornersOf(const Json::Value& video) {
        Corners_t corners{};
        for (Json::ArrayIndex unEye = 0; unEye < 2; ++unEye)
            for (Json::ArrayIndex unAxis = 0; unAxis < 2; ++unAxis)
                corners[unEye][unAxis] = video["windows"][unEye][unAxis].asInt();
        return corners;
    }

    static int64_t SquaredStep(const Corners_t& a, const Corners_t& b, int nEye) {
        const int64_t nX = a[nEye][0] - b[nEye][0];
        const int64_t nY = a[nEye][1] - b[nEye][1];
        return nX * nX + nY * nY;
    }

    /// The gaze moved right from the one given until the left eye's window would move by that
    /// many pixels.
    static Gaze_t GazeMovedBy(const Json::Value& video, Gaze_t gaze, int32_t nPixels) {
        const int32_t nFrom = CornersFor(video, gaze)[0][0];
        while (CornersFor(video, gaze)[0][0] < nFrom + nPixels)
            gaze[0] += 0.0001f;
        return gaze;
    }

    /// Looking that way, as the headset sends its eye records, until the condition holds for
    /// the newest decoded picture; false when it never does.
    template <class Condition>
    [[nodiscard]] bool LookUntil(const Gaze_t& gaze, Condition condition) {
        const std::string sEye = "eye " + std::to_string(gaze[0]) + " " + std::to_string(gaze[1]) +
                                 " " + std::to_string(gaze[2]);
        return WaitFor([&] {
            EXPECT_EQ(Headset().Run(sEye), "ok");
            return condition(Video());
        });
    }

    /// The windows after some more pictures of that gaze.
    Corners_t CornersAfterLooking(const Gaze_t& gaze) {
        const unsigned unUntil = JsonMember(Video(), "decoded").asUInt() + 6;
        EXPECT_TRUE(LookUntil(
            gaze, [&](const Json::Value& video) { return video["decoded"].asUInt() >= unUntil; }));
        return CornersOf(Video());
    }
};

TEST_F(Foveation, TheInsetsSitAtTheDefaultGazeAndFollowATrackedOneSteadily) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming({}, k_nEyeSize));
    ASSERT_TRUE(WaitForDecoded(3));
    // The compositor may present frames without the application's layer first, whose
    // descriptions have no eye regions; a slowed build decodes several of them.
    Json::Value video;
    ASSERT_TRUE(WaitFor([&] {
        video = Video();
        return video["windows"][0][2].asInt() != 0 && video["windows"][1][2].asInt() != 0;
    })) << Json_ToCompactString(video);
    ASSERT_EQ(video["encodewidth"].asInt(), k_nTileWidth) << Json_ToCompactString(video);
    for (Json::ArrayIndex unEye = 0; unEye < 2; ++unEye) {
        EXPECT_EQ(video["windows"][unEye][2].asInt(), k_nEyeSize);
        EXPECT_EQ(video["windows"][unEye][3].asInt(), k_nEyeSize);
    }
    // Without a gaze from the headset: its model's default gaze.
    EXPECT_EQ(CornersOf(video), CornersFor(video, k_defaultGaze)) << Json_ToCompactString(video);

    // A tracked gaze far from it moves them there at once.
    const Gaze_t tracked{0.3f, 0, -1};
    const Corners_t trackedCorners = CornersFor(video, tracked);
    ASSERT_GT(SquaredStep(trackedCorners, CornersOf(video), 0), int64_t{k_nJump} * k_nJump);
    EXPECT_TRUE(LookUntil(tracked, [&](const Json::Value& newest) {
        return CornersOf(newest) == trackedCorners;
    })) << Json_ToCompactString(Video());

    // A step of 3 pixels leaves them where they are.
    const Gaze_t small = GazeMovedBy(video, tracked, 3);
    ASSERT_LE(SquaredStep(CornersFor(video, small), trackedCorners, 1),
              int64_t{k_nStill} * k_nStill);
    EXPECT_EQ(CornersAfterLooking(small), trackedCorners);

    // A step between the two glides by at most 16 pixels a frame: one glide brings this one
    // within the still distance of where the gaze is, and there it stays.
    const Gaze_t middle = GazeMovedBy(video, small, 20);
    const Corners_t middleTarget = CornersFor(video, middle);
    Corners_t glided = trackedCorners;
    for (int nEye = 0; nEye < 2; ++nEye) {
        ASSERT_GT(SquaredStep(middleTarget, trackedCorners, nEye), int64_t{k_nStill} * k_nStill);
        ASSERT_LE(SquaredStep(middleTarget, trackedCorners, nEye), int64_t{k_nJump} * k_nJump);
        for (int nAxis = 0; nAxis < 2; ++nAxis)
            glided[nEye][nAxis] +=
                std::clamp(middleTarget[nEye][nAxis] - glided[nEye][nAxis], -16, 16);
        ASSERT_LE(SquaredStep(middleTarget, glided, nEye), int64_t{k_nStill} * k_nStill);
    }
    EXPECT_EQ(CornersAfterLooking(middle), glided);

    // A step beyond half the half size jumps the whole way, where a glide would stop short.
    const Gaze_t far = GazeMovedBy(video, middle, 40);
    const Corners_t farTarget = CornersFor(video, far);
    ASSERT_GT(SquaredStep(farTarget, glided, 0), int64_t{k_nJump} * k_nJump);
    EXPECT_EQ(CornersAfterLooking(far), farTarget);

    // Once the gaze is no longer fresh, the default gaze holds again.
    EXPECT_TRUE(WaitFor([&] { return CornersOf(Video()) == CornersFor(video, k_defaultGaze); }));
}

} // namespace

namespace {

struct StreamFormat_t {
    const char* pchName;
    int nFoveationMode;
    bool b10Bit; ///< The PC's wish; the headset's model supports 10 bits.
    int nWidth;
    int nHeight;
    int nBits;
};

class StreamFormats : public StreamedFrames, public testing::WithParamInterface<StreamFormat_t> {
protected:
    StreamFormats() {
        SetSetting("driver_tethra", "foveationMode", GetParam().nFoveationMode);
        SetSetting("driver_tethra", "10bit", GetParam().b10Bit);
    }
};

TEST_P(StreamFormats, ThePicturesHaveTheSizeAndDepthThatTheFormatGives) {
    // A headset of that feature level takes the encoder's own layouts.
    ASSERT_NO_FATAL_FAILURE(StartStreaming({"field feature 9"}));
    ASSERT_TRUE(WaitForDecoded(2));
    const Json::Value video = Video();
    EXPECT_EQ(video["width"].asInt(), GetParam().nWidth) << Json_ToCompactString(video);
    EXPECT_EQ(video["height"].asInt(), GetParam().nHeight);
    EXPECT_EQ(video["bits"].asInt(), GetParam().nBits);
    EXPECT_EQ(video["errors"].asUInt(), 0u);
}

// The headset's model has tiles of 1024: foveated, four of them in a column; without
// foveation the tile grows by the square root of two, to a multiple of 64, and both eyes
// are side by side. Main 10 from P010 where both ends want 10 bits.
INSTANTIATE_TEST_SUITE_P(Formats, StreamFormats,
                         testing::Values(StreamFormat_t{"Foveated", 0, true, 1024, 4096, 10},
                                         StreamFormat_t{"Foveated8Bit", 0, false, 1024, 4096, 8},
                                         StreamFormat_t{"Unfoveated", 1, true, 1472, 2944, 10}),
                         [](const auto& info) { return info.param.pchName; });

} // namespace
