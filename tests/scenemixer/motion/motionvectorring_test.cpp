/*
 * Checks the bookkeeping of a ring of presented frames: which two frames are paired for
 * extrapolation, how their vectors are scaled to a target vsync, and when the ring moves on.
 * Frames are hand-built index blocks, so no device or engine is needed. Each goes in through
 * Present, then Advance hands back the slot to estimate, and marking that slot ready plays the
 * engine's part. Select can pair a frame as input only after that, so the order of these calls
 * matters throughout.
 */
#include "scenemixer/motion/motionvectorring.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

// The grid has one vector for each 8 by 8 pixels: 1280 / 160 and 1440 / 180 are both 8.
constexpr uint32_t k_unWidth = 1280, k_unHeight = 1440, k_unGridWidth = 160, k_unGridHeight = 180;
constexpr float k_flVectorScale = 0.25f;

struct Frame_t {
    uint32_t unFrameId;
    uint32_t unVsyncId;
    // One word for each eye, left first; zero when a case leaves it out.
    std::array<uint32_t, 2> submitFlags{};
};

SceneTextureIndexConstantBuffer_t Presented(const Frame_t& frame) {
    SceneTextureIndexConstantBuffer_t presented{};
    presented.unCurrentIndex = frame.unFrameId; // Any index; readers bound it.
    auto& entry = presented.entries[frame.unFrameId % presented.entries.size()];
    entry.unFrameId = frame.unFrameId;
    entry.unPredictedVsyncId = frame.unVsyncId;
    // The flags travel as raw bits in a float matrix element. Converting the number instead would
    // store 32.0f for 0x20, whose bits are different.
    for (size_t unEye = 0; unEye < 2; ++unEye)
        entry.eyes[unEye].matParameters.m[0][3] = std::bit_cast<float>(frame.submitFlags[unEye]);
    return presented;
}

/// Presents the frame, and its vectors come in time, as the compositor would have them.
void Estimate(CMotionVectorRing& ring, const Frame_t& frame) {
    ring.Present(Presented(frame));
    // Advance yields nothing when the last present brought no new frame, and then no slot may be
    // marked.
    if (const std::optional<uint32_t> slot = ring.Advance()) {
        ring.GetSlot(*slot).ready = {true, true};
        ring.GetSlot(*slot).vectorScale = {k_flVectorScale, k_flVectorScale};
    }
}

struct Selection_t {
    const char* pchCase;
    std::vector<Frame_t> frames;
    uint32_t unInputVsync;
    uint32_t unTargetVsync;
    // Lets the target be the input's own vsync, which gives a scale of 0; a target before the
    // input is refused even so.
    bool bAllowEqual;
    std::optional<float> flScale; ///< Nothing when the pairing is refused.
};

// googletest prints a failing parameter through this, so the case's name shows instead of raw
// bytes.
std::ostream& operator<<(std::ostream& stream, const Selection_t& selection) {
    return stream << selection.pchCase;
}

class Pairing : public testing::TestWithParam<Selection_t> {};

TEST_P(Pairing, ScalesTheNewestPairToTheTargetOrRefuses) {
    const Selection_t& selection = GetParam();
    CMotionVectorRing ring;
    for (const Frame_t& frame : selection.frames)
        Estimate(ring, frame);

    const std::optional<MotionVectorSelection_t> selected =
        ring.Select(selection.unInputVsync, selection.unTargetVsync, selection.bAllowEqual,
                    k_unWidth, k_unHeight, k_unGridWidth, k_unGridHeight);

    // An assertion, because the checks below dereference both optionals.
    ASSERT_EQ(selected.has_value(), selection.flScale.has_value());
    if (!selected)
        return;
    // With a scale of 1 this is -2 * 0.25 / 1280, about -0.00039. X and Y have opposite signs, in
    // the scales and in the offsets.
    EXPECT_FLOAT_EQ(selected->flScaleX, -2 * k_flVectorScale * *selection.flScale / k_unWidth);
    EXPECT_FLOAT_EQ(selected->flScaleY, 2 * k_flVectorScale * *selection.flScale / k_unHeight);
    // The offset leaves out the time scale: 160 * 0.25 / 1280 gives -0.03125 here, whatever the
    // target.
    EXPECT_FLOAT_EQ(selected->flOffsetX, -(k_unGridWidth * k_flVectorScale / k_unWidth));
    EXPECT_FLOAT_EQ(selected->flOffsetY, k_unGridHeight * k_flVectorScale / k_unHeight);
    EXPECT_EQ(selected->flVectorScale, k_flVectorScale);
    const auto& input = ring.GetSlot(selected->unInputSlot);
    const auto& reference = ring.GetSlot(selected->unReferenceSlot);
    EXPECT_EQ(input.VsyncId(), selection.unInputVsync);
    EXPECT_LT(reference.FrameId(), input.FrameId());
    // Half the vsyncs between the pair: frames at 10 and 12 give 1.
    EXPECT_FLOAT_EQ(selected->flHalfDistance, 0.5f * (input.VsyncId() - reference.VsyncId()));
}

constexpr std::array<uint32_t, 2> k_bothBroken = {0x20, 0x20};
constexpr std::array<uint32_t, 2> k_leftBroken = {0x20, 0};

// The scale is the vsyncs from input to target over those from reference to input. Frames at 10
// and 12 with target 13 give 1 / 2; frames at 10 and 11 with target 16 would give 5, but are held
// to 3.
INSTANTIATE_TEST_SUITE_P(
    Frames, Pairing,
    testing::Values(
        Selection_t{"one vsync on from one apart", {{1, 10}, {2, 11}}, 11, 12, false, 1.0f},
        Selection_t{"far ahead stops at three", {{1, 10}, {2, 11}}, 11, 16, false, 3.0f},
        Selection_t{"two apart, one on", {{1, 10}, {2, 12}}, 12, 13, false, 0.5f},
        Selection_t{"six apart is the most", {{1, 10}, {2, 16}}, 16, 17, false, 1.0f / 6},
        Selection_t{"seven apart is too far", {{1, 10}, {2, 17}}, 17, 18, false, std::nullopt},
        Selection_t{"the target is the input", {{1, 10}, {2, 11}}, 11, 11, false, std::nullopt},
        Selection_t{"allowed to be the input", {{1, 10}, {2, 11}}, 11, 11, true, 0.0f},
        Selection_t{"the target before the input", {{1, 10}, {2, 12}}, 12, 11, true, std::nullopt},
        Selection_t{"reference at vsync 0", {{1, 0}, {2, 1}}, 1, 2, false, std::nullopt},
        Selection_t{"no input at that vsync", {{1, 10}, {2, 11}}, 12, 13, false, std::nullopt},
        Selection_t{"reference not older", {{1, 11}, {2, 11}}, 11, 12, false, std::nullopt},
        Selection_t{"input breaks in both eyes",
                    {{1, 10}, {2, 11, k_bothBroken}},
                    11,
                    12,
                    false,
                    std::nullopt},
        Selection_t{
            "input breaks in one eye", {{1, 10}, {2, 11, k_leftBroken}}, 11, 12, false, 1.0f},
        Selection_t{"the newest of a full ring",
                    {{1, 9}, {2, 10}, {3, 11}, {4, 12}, {5, 13}},
                    13,
                    14,
                    false,
                    1.0f}));

TEST(MotionVectorRing, AFramePresentedTwiceStartsNoEstimationAndIsNotFilledAgain) {
    CMotionVectorRing ring;
    EXPECT_TRUE(ring.Present(Presented({1, 10})));
    ASSERT_EQ(ring.Advance(), 0u);
    EXPECT_TRUE(ring.Present(Presented({2, 11})));
    ASSERT_EQ(ring.Advance(), 1u);
    EXPECT_TRUE(ring.Present(Presented({3, 12})));
    EXPECT_FALSE(ring.Present(Presented({2, 11}))) << "the frame of the slot before";
    // Frame 3 was accepted, but the repeat of frame 2 came after it, so the ring stays on slot 2.
    EXPECT_FALSE(ring.Advance());
    EXPECT_EQ(ring.GetIndex(), 2u);
    EXPECT_FALSE(ring.Present(Presented({3, 12, k_bothBroken}))) << "a break in both eyes";
}

TEST(MotionVectorRing, MovesOnOnlyOverAFramePresentedSinceItLastMoved) {
    CMotionVectorRing ring;
    // Past a lap, so that the slot that the ring moves onto holds an older frame too.
    for (uint32_t unFrame = 1; unFrame <= CMotionVectorRing::k_unSlots + 2; ++unFrame) {
        EXPECT_TRUE(ring.Present(Presented({unFrame, 10 + unFrame})));
        // Slots are handed out in order from 0, so frame k_unSlots + 1 lands in slot 0 again.
        ASSERT_EQ(ring.Advance(), (unFrame - 1) % CMotionVectorRing::k_unSlots);
        EXPECT_FALSE(ring.Advance()) << "nothing was presented after frame " << unFrame;
    }
}

TEST(MotionVectorRing, AnInputWhoseVectorsAreNotInIsNotPaired) {
    CMotionVectorRing ring;
    Estimate(ring, {1, 10});
    Estimate(ring, {2, 11});
    // Slot 1 holds frame 2, the input. One eye without vectors is enough to refuse a pair that
    // would otherwise scale by 1.
    ring.GetSlot(1).ready[1] = false;
    EXPECT_FALSE(ring.Select(11, 12, false, k_unWidth, k_unHeight, k_unGridWidth, k_unGridHeight));
}

} // namespace
