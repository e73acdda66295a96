/*
 * Checks the timing parts of the frame loop with made-up numbers: the order in which frame records
 * leave their ring, the GPU time a frame is charged, when interleaved reprojection switches, and
 * how a stalled scene fades. Time is passed in as an argument, so no test waits for a real clock.
 * The ring, the interleaving and the fade carry state from call to call, so the order of the calls
 * is part of each case.
 */
#include "scenemixer/frameloop/timing/framestatistics.h"
#include "scenemixer/frameloop/timing/interleavedreprojection.h"
#include "scenemixer/frameloop/timing/stalledscenefade.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/scalar.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameRecords, LeaveInOrderAndABogusIdDoesNotBlockThemForGood) {
    CFrameRecordRing ring;
    ring.FindOrAppend(UINT32_MAX);
    std::vector<uint32_t> finished;
    for (uint32_t unFrameId = 1; unFrameId <= 100; ++unFrameId) {
        ring.FindOrAppend(unFrameId);
        ring.FinishBelow(ring.FindOrAppend(unFrameId).unFrameId);
        while (const FrameRecord_t* pRecord = ring.PopFinished())
            finished.push_back(pRecord->timing.unFrameIndex);
    }
    // FinishBelow leaves out the id it is given: after the last turn 100 is still open, and 1 to
    // 99 have left.
    ASSERT_EQ(finished.size(), 99u);
    EXPECT_TRUE(std::ranges::is_sorted(finished));
    EXPECT_TRUE(ring.IsPast(99));
    EXPECT_FALSE(ring.IsPast(100));
}

TEST(FrameRecords, ASlowFrameIsNotChargedForTheCompositorsWork) {
    CompositorGpuWindow_t compositorMs;
    // Powers of two, so that the amount taken off tells which vsyncs were counted.
    for (const float flMs : {1, 2, 4, 8, 16}) // At the vsyncs 100 to 104.
        compositorMs.Push(flMs);

    const struct {
        uint32_t unVsyncsUntilReady, unStartVsync, unNewestVsync;
        float flPreSubmitMs;
    } cases[] = {{1, 90, 104, 30}, {3, 90, 104, 24}, {3, 101, 104, 26}, {3, 90, 120, 30}};
    for (const auto& expected : cases) {
        FrameRecord_t record{.unSubmitVsyncId = 101, .unGpuTimingReference = expected.unStartVsync};
        record.timing.unVsyncsUntilReady = expected.unVsyncsUntilReady;
        record.timing.flPreSubmitGpuMs = record.timing.flTotalRenderGpuMs = 30;
        DiscountCompositorGpuTime(record, compositorMs, expected.unNewestVsync);
        EXPECT_EQ(record.timing.flPreSubmitGpuMs, expected.flPreSubmitMs);
        EXPECT_EQ(record.timing.flTotalRenderGpuMs, expected.flPreSubmitMs);
    }
}

TEST(InterleavedReprojection, FollowsTheGpuLoad) {
    const struct {
        std::vector<float> gpuMs;
        // Of a 10 ms interval, a steady 9.7 is not enough but a rise from 9 to 9.6 is. Four frames
        // of 9 in a row end it, and a 9.6 among them starts that count again.
        bool bActive;
    } cases[] = {
        {{9.7f, 9.7f}, false},
        {{9.9f}, true},
        {{9, 9.6f}, true},
        {{12, 9.6f, 9.6f, 9.6f, 9.6f, 9.6f}, true},
        {{12, 9, 9, 9, 9.6f, 9, 9, 9}, true},
        {{12, 9, 9, 9, 9}, false},
    };
    for (const auto& [gpuMs, bActive] : cases) {
        CInterleavedReprojection interleaving;
        for (const float flMs : gpuMs)
            interleaving.Update(flMs, 10, false, true);
        EXPECT_EQ(interleaving.IsActive(), bActive) << testing::PrintToString(gpuMs);
    }
}

TEST(StalledSceneFade, HidesTheFrameAsTheHeadLeavesItAndPausesBeforeShowingItAgain) {
    const auto AlphaAt = [](const vr::HmdMatrix34_t& head) {
        return GetStalledSceneAlpha(k_identityMatrix34, head);
    };
    EXPECT_EQ(AlphaAt(Matrix34_FromYaw(DegreesToRadians(15.0f))), 1);
    EXPECT_NEAR(AlphaAt(Matrix34_FromTranslation({{0.065f, 0, 0}})), 0.5f, 1e-4f);
    EXPECT_EQ(AlphaAt(Matrix34_FromYaw(DegreesToRadians(41.0f))), k_flMinSceneAlpha);
    // A head pose that is not a number hides the scene as a far one does.
    EXPECT_EQ(AlphaAt(Matrix34_FromYaw(NAN)), k_flMinSceneAlpha);

    CStalledSceneFade fade;
    double flNow = 0;
    // Hiding takes effect in a single step; only the way back is delayed.
    float flAlpha = fade.Step(1, 0.2f, flNow, 0.01f);
    for (int nFrame = 0; nFrame < 9; ++nFrame)
        EXPECT_EQ(flAlpha = fade.Step(flAlpha, 1, flNow += 0.01, 0.01f), 0.2f);
    // By 0.34 s the pause and the rise are both over.
    for (int nFrame = 0; nFrame < 25; ++nFrame)
        flAlpha = fade.Step(flAlpha, 1, flNow += 0.01, 0.01f);
    EXPECT_EQ(flAlpha, 1);
}

// On a busy machine the cycles come far apart: the scene comes back after as many seconds as on
// an idle one, rather than after as many cycles.
TEST(StalledSceneFade, ShowsTheFrameAgainAfterTheSameTimeHoweverFarApartTheCyclesCome) {
    for (const double flCycleSeconds : {0.01, 0.1, 1.0}) {
        SCOPED_TRACE(flCycleSeconds);
        CStalledSceneFade fade;
        double flNow = 0;
        float flAlpha = fade.Step(1, k_flMinSceneAlpha, flNow, 1 / 90.0f);
        // At one second a cycle this runs once, so a single step must cover the pause and the
        // whole rise.
        while (flNow < 0.45)
            flAlpha = fade.Step(flAlpha, 1, flNow += flCycleSeconds, 1 / 90.0f);
        EXPECT_EQ(flAlpha, 1);
    }
}

// A fade that begins long after the last one stepped still pauses before the scene comes back.
TEST(StalledSceneFade, PausesAgainInAStallThatBeginsAfterTheSceneWentOn) {
    CStalledSceneFade fade;
    float flAlpha = fade.Step(1, 0.2f, 0, 0.01f);
    fade.Stop();
    // The alpha is already at its target here, yet this step must start a new pause.
    EXPECT_EQ(flAlpha = fade.Step(flAlpha, 0.2f, 100, 0.01f), 0.2f);
    EXPECT_EQ(fade.Step(flAlpha, 1, 100.01, 0.01f), 0.2f);
}

} // namespace
