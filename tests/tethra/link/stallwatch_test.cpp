// The video stall watch: which acknowledgements count as video that the headset accepted, and
// which frame brings a new stream when none comes.

#include "tethra/driver_tethra/link/trlvideostallwatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t k_unStart = 5'000'000;
constexpr uint32_t k_unPeriod = 11'111;

/// The headset acknowledges usFrame at the time of frame nAtFrame.
struct Ack_t {
    int nAtFrame;
    uint16_t usFrame;
};

/// Frames at 90 Hz from a connection at k_unStart, with the acknowledgements due by each: the
/// frames before which the watch reset the stream.
std::vector<int> ResetsOver(int nFrames, const std::vector<Ack_t>& acks) {
    TRLVideoStallWatch watch;
    watch.Restart(k_unStart);
    std::vector<int> resets;
    for (int nFrame = 0; nFrame < nFrames; ++nFrame) {
        const uint32_t unNow = k_unStart + static_cast<uint32_t>(nFrame) * k_unPeriod;
        for (const Ack_t& ack : acks)
            if (ack.nAtFrame == nFrame)
                watch.OnFrameAck(ack.usFrame, unNow);
        if (watch.OnFrameSubmit(unNow))
            resets.push_back(nFrame);
    }
    return resets;
}

TEST(VideoStallWatch, ANewStreamComesOnlyWhenNoNewFrameIsAcknowledgedFor400Milliseconds) {
    // 400 ms are 36 frames: the 37th is past them, and each reset counts from its own frame.
    struct Case_t {
        std::string sName;
        int nFrames;
        std::vector<Ack_t> acks;
        std::vector<int> resets;
    };
    const std::vector<Case_t> cases = {
        {"no acknowledgement", 80, {}, {37, 74}},
        {"a new frame every 30 frames", 80, {{30, 1}, {60, 2}}, {}},
        {"the same frame again and again", 80, {{30, 1}, {60, 1}}, {67}},
        {"a new frame across the wrap", 80, {{30, 0xFFFF}, {60, 0}}, {}},
        {"an acknowledgement after the reset", 120, {{50, 1}}, {37, 87}},
    };
    for (const Case_t& test : cases)
        EXPECT_EQ(ResetsOver(test.nFrames, test.acks), test.resets) << test.sName;
}

TEST(VideoStallWatch, AStalledStreamIsResetOnlyAfterMoreThanTenFrames) {
    TRLVideoStallWatch watch;
    watch.Restart(k_unStart);
    const uint32_t unLate = k_unStart + 2 * TRLVideoStallWatch::k_nStallMicroseconds;
    for (uint64_t ulFrame = 0; ulFrame <= TRLVideoStallWatch::k_ulFramesBeforeReset; ++ulFrame)
        EXPECT_FALSE(watch.OnFrameSubmit(unLate)) << ulFrame;
    EXPECT_TRUE(watch.OnFrameSubmit(unLate));
    EXPECT_EQ(watch.LastAccepted(), unLate);
}

TEST(VideoStallWatch, WithoutResetsAllowedItOnlyCountsTheFrames) {
    TRLVideoStallWatch watch;
    watch.Restart(k_unStart);
    const uint32_t unLate = k_unStart + 2 * TRLVideoStallWatch::k_nStallMicroseconds;
    for (int nFrame = 0; nFrame < 20; ++nFrame)
        EXPECT_FALSE(watch.OnFrameSubmit(unLate, false));
    EXPECT_EQ(watch.LastAccepted(), k_unStart);
    EXPECT_TRUE(watch.OnFrameSubmit(unLate));
}

} // namespace
