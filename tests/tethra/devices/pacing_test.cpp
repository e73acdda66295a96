#include "tethra/driver_tethra/devices/trlfoveation.h"
#include "tethra/driver_tethra/devices/trlframepacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int32_t k_nPeriod = 11'111;

/// A grid of 10 ms whose vsyncs fall 3 ms into each period.
uint32_t NextOnGrid(uint32_t unTime) {
    constexpr uint32_t unPeriod = 10'000, unPhase = 3'000;
    const uint32_t unInto = (unTime + unPeriod - unPhase) % unPeriod;
    return unInto == 0 ? unTime : unTime + unPeriod - unInto;
}

} // namespace

TEST(FramePacing, WholePeriodsOfTheRunStartMoveIntoTheExtraFrames) {
    struct Case_t {
        int32_t nRunStart, nExtraFrames, nWantedRunStart, nWantedExtraFrames;
    };
    const Case_t cases[] = {
        {-100, 1, 11'011, 0},       {-100, 0, 11'011, 0},         // never below no extra frame
        {k_nPeriod + 50, 1, 50, 2}, {3 * k_nPeriod + 7, 3, 7, 4}, // never above four
        {500, 1, 500, 1},           {k_nPeriod, 1, k_nPeriod, 1},
    };
    for (const Case_t& c : cases) {
        TRLFramePacer pacer;
        pacer.SetRunStart(c.nRunStart);
        pacer.SetExtraFrames(c.nExtraFrames);
        pacer.NormaliseRunStart(k_nPeriod);
        EXPECT_EQ(pacer.RunStart(), c.nWantedRunStart) << c.nRunStart;
        EXPECT_EQ(pacer.ExtraFrames(), c.nWantedExtraFrames) << c.nRunStart;
    }
}

TEST(FramePacing, MeasuredTuningFallsSlowlyAndRisesAtOnce) {
    struct Case_t {
        int32_t nSample; ///< How much earlier than needed every frame started.
        int32_t nWantedStep;
    };
    const Case_t cases[] = {
        {30'000, -24},          // far too early: a fifth of a period in 5 s, 24 us a frame
        {1'000, 11'111 - 1000}, // too late: up to one period at once
        {11'111, 0},            // a period early: where it should be
    };
    for (const Case_t& c : cases) {
        TRLFramePacer pacer;
        std::vector<int32_t> samples(20, c.nSample);
        EXPECT_TRUE(pacer.TuneRunStart(samples, k_nPeriod));
        EXPECT_EQ(pacer.RunStart() - TRLFramePacer::k_nDefaultRunStart, c.nWantedStep) << c.nSample;
    }
    TRLFramePacer pacer;
    std::vector<int32_t> fewSamples(9, 30'000);
    EXPECT_FALSE(pacer.TuneRunStart(fewSamples, k_nPeriod));
    EXPECT_EQ(pacer.RunStart(), TRLFramePacer::k_nDefaultRunStart);
}

TEST(FramePacing, GridFramesStartAPeriodApartAheadOfTheirVsync) {
    TRLFramePacer pacer;
    uint32_t unNow = 1'000'000;
    const TRLFramePacer::Pace_t first =
        pacer.PaceOnGrid(unNow, 10'000, pacer.RunStart(), 0, 0, NextOnGrid);
    // The first vsync at least half a period after the start, the start R before it.
    EXPECT_EQ(first.unTarget, 1'001'000u);
    ASSERT_TRUE(first.nVsyncOffset);
    EXPECT_EQ(*first.nVsyncOffset, 3'000);
    EXPECT_EQ(first.unReprojectionFlags, 4u | 1u << 4);
    pacer.TakeTarget(first.unTarget);

    unNow = first.unTarget + 1'500; // the frame's work took 1.5 ms
    const TRLFramePacer::Pace_t second =
        pacer.PaceOnGrid(unNow, 10'000, pacer.RunStart(), 0, 0, NextOnGrid);
    EXPECT_EQ(second.unTarget - first.unTarget, 10'000u);
    EXPECT_EQ(*second.nVsyncOffset, 1'013'000 - static_cast<int32_t>(unNow));
    pacer.TakeTarget(second.unTarget);

    // A throttled frame waits one more period and says so in its flags.
    const TRLFramePacer::Pace_t throttled =
        pacer.PaceOnGrid(second.unTarget, 10'000, pacer.RunStart(), 1, 2, NextOnGrid);
    EXPECT_EQ(throttled.unTarget - second.unTarget, 20'000u);
    EXPECT_EQ(throttled.unReprojectionFlags, 4u | 3u << 4 | 1u << 8);
}

TEST(FramePacing, ReferencePacedFramesTakeTheNearestGridTimeAtLeast8msApart) {
    TRLFramePacer pacer;
    const TRLFramePacer::Pace_t first = pacer.PaceOnReference(100'000, k_nPeriod, 0);
    EXPECT_EQ(first.unTarget, 9u * k_nPeriod);
    EXPECT_FALSE(first.nVsyncOffset);
    pacer.TakeTarget(first.unTarget);
    EXPECT_EQ(pacer.PaceOnReference(100'500, k_nPeriod, 0).unTarget, 10u * k_nPeriod);
}

TEST(FramePacing, AFullRingOfLateFramesAddsOneExtraFrameAndEarlyOnesRemoveTheirPeriods) {
    struct Case_t {
        int64_t nMeanOffset;
        bool bRingFull;
        int32_t nWantedExtraFrames;
    };
    const Case_t cases[] = {
        {-3 * k_nPeriod, true, 2}, // late: at most one more
        {2 * k_nPeriod, true, 0},  // early by two periods, not below none
        {k_nPeriod / 2 - 1, true, 1},
        {-3 * k_nPeriod, false, 1},
    };
    for (const Case_t& c : cases) {
        TRLFramePacer pacer;
        pacer.UpdateExtraFrames(c.nMeanOffset, c.bRingFull, k_nPeriod);
        EXPECT_EQ(pacer.ExtraFrames(), c.nWantedExtraFrames) << c.nMeanOffset;
    }
}

TEST(Foveation, TheWindowCornerStaysInsideItsRegion) {
    struct Case_t {
        float flT;
        int32_t nWanted;
    };
    // At most S - half - 1 on the far side, and 0 near the start.
    const Case_t cases[] = {{0.5f, 300}, {0.75f, 550}, {1.0f, 799}, {0.1f, 0}, {0.25f, 50}};
    for (const Case_t& c : cases)
        EXPECT_EQ(TRLFoveationCorner(1000, c.flT, 200), c.nWanted) << c.flT;
}

TEST(Foveation, TheGazeFallsThroughTheEyesProjection) {
    const vr::HmdMatrix44_t projection{
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -0.1f}, {0, 0, -1, 0}}};
    const std::array<float, 2> ahead = TRLProjectGaze(projection, {0, 0, -1});
    EXPECT_FLOAT_EQ(ahead[0], 0.5f);
    EXPECT_FLOAT_EQ(ahead[1], 0.5f);
    const std::array<float, 2> right = TRLProjectGaze(projection, {0.3f, 0.2f, -1});
    EXPECT_FLOAT_EQ(right[0], 0.65f);
    EXPECT_FLOAT_EQ(right[1], 0.4f);
}

TEST(Foveation, ATrackedGazeLeavesSmallStepsGlidesOverMiddleOnesAndJumpsLargeOnes) {
    constexpr int32_t nHalf = 256; // steps up to 32 stay, beyond 128 jump
    struct Case_t {
        int32_t nStep;
        bool bTracked;
        bool bSmoothing;
        int32_t nWantedX;
    };
    const Case_t cases[] = {
        {3, true, true, 500},    {100, true, true, 516},  {200, true, true, 700},
        {100, true, false, 600}, {100, false, true, 600},
    };
    for (const Case_t& c : cases) {
        TRLFoveationSmoothing smoothing;
        smoothing.Apply({{{500, 500}, {500, 500}}}, true, true, nHalf);
        const TRLFoveationSmoothing::Corners_t used = smoothing.Apply(
            {{{500 + c.nStep, 500}, {500 + c.nStep, 500}}}, c.bTracked, c.bSmoothing, nHalf);
        EXPECT_EQ(used[0].nX, c.nWantedX) << c.nStep;
        EXPECT_EQ(used[1].nX, c.nWantedX) << c.nStep;
    }
}
