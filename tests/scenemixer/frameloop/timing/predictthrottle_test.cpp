#include "scenemixer/frameloop/timing/predictthrottlecontroller.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

namespace {

using Pacing_t = std::pair<uint32_t, uint32_t>; ///< Frames predicted and throttled.

/// An application at 100 Hz.
class PredictThrottle : public testing::Test {
protected:
    Pacing_t RunFrames(int nFrames, uint32_t unVsyncsUntilReady, float flGpuMs) {
        for (int nFrame = 0; nFrame < nFrames; ++nFrame) {
            while (!m_controller.ShouldWake(++m_ulVsync)) {
            }
            m_controller.Adapt(m_conditions);
            FrameRecord_t record{.unFrameId = m_conditions.unFrameId++};
            record.bSubmitted = true;
            record.timing.unNumFramePresents = m_unPresents;
            record.timing.unNumDroppedFrames = m_unDropped;
            record.timing.unVsyncsUntilFirstView = unVsyncsUntilReady;
            record.timing.unVsyncsUntilReady = unVsyncsUntilReady;
            record.timing.flTotalRenderGpuMs = flGpuMs + m_flCompositorGpuMs;
            record.timing.flCompositorRenderGpuMs = m_flCompositorGpuMs;
            record.timing.flClientFrameIntervalMs = m_flCpuMs;
            m_controller.OnFrameFinished(record, m_bSceneVisible);
        }
        return {m_controller.GetFramesToPredict(), m_controller.GetFramesToThrottle()};
    }

    /// Frames of the compositor's own, one a vsync, while the application does not respond.
    void TakeFramesInTheApplicationsStead(uint32_t unFrames) {
        for (uint32_t unFrame = 0; unFrame < unFrames; ++unFrame) {
            FrameRecord_t record{.unFrameId = m_conditions.unFrameId++};
            record.timing.unNumFramePresents = 1;
            m_controller.OnFrameFinished(record, m_bSceneVisible);
            ++m_ulVsync;
        }
    }

    uint64_t GetVsyncsPerFrame(uint32_t unVsyncsUntilReady, float flGpuMs) {
        const uint64_t ulBefore = m_ulVsync;
        RunFrames(1, unVsyncsUntilReady, flGpuMs);
        return m_ulVsync - ulBefore;
    }

    CPredictThrottleController m_controller;
    PacingConditions_t m_conditions{.flFrameIntervalMs = 10};
    uint64_t m_ulVsync = 0;
    uint32_t m_unPresents = 1;
    uint32_t m_unDropped = 0;
    float m_flCpuMs = 0;           ///< Between the application's waits for poses.
    float m_flCompositorGpuMs = 0; ///< Of the GPU time that each frame's record counts.
    bool m_bSceneVisible = true;
};

TEST_F(PredictThrottle, LateFramesArePredictedFurtherAndOnlyAHeavyLoadIsThrottled) {
    RunFrames(3, 2, 5);
    EXPECT_EQ(RunFrames(30, 1, 5), Pacing_t(0, 0));
    EXPECT_EQ(RunFrames(100, 2, 11), Pacing_t(1, 0));
    EXPECT_EQ(RunFrames(100, 2, 12), Pacing_t(1, 1));
    EXPECT_EQ(GetVsyncsPerFrame(2, 12), 2u);
    // Nine vsyncs of work get nine, with the prediction beside them; a hundred get the most.
    EXPECT_EQ(RunFrames(300, 9, 90), Pacing_t(8, 8));
    EXPECT_EQ(GetVsyncsPerFrame(9, 90), 9u);
    EXPECT_EQ(RunFrames(800, 9, 1000), Pacing_t(11, 11));
    EXPECT_EQ(RunFrames(100, 1, 2), Pacing_t(0, 0));
    EXPECT_EQ(GetVsyncsPerFrame(1, 2), 1u);

    // The same on the processor.
    m_flCpuMs = 15;
    EXPECT_EQ(RunFrames(100, 2, 2), Pacing_t(1, 1));
    EXPECT_EQ(GetVsyncsPerFrame(2, 2), 2u);
    m_flCpuMs = 2;
    EXPECT_EQ(RunFrames(100, 1, 2), Pacing_t(0, 0));
}

TEST_F(PredictThrottle, AnApplicationIsPacedNoFasterThanTheCompositorPresents) {
    const auto Present = [&](uint32_t unVsyncs) {
        for (int nPresent = 0; nPresent < 30; ++nPresent)
            m_controller.OnPresented(unVsyncs);
    };
    // A present late now and then changes nothing.
    for (int nTurn = 0; nTurn < 10; ++nTurn) {
        Present(1);
        m_controller.OnPresented(3);
    }
    EXPECT_EQ(RunFrames(30, 1, 2), Pacing_t(0, 0));

    Present(2);
    EXPECT_EQ(RunFrames(2, 1, 2), Pacing_t(1, 1));
    EXPECT_EQ(GetVsyncsPerFrame(1, 2), 2u);
    Present(3);
    EXPECT_EQ(RunFrames(2, 1, 2), Pacing_t(2, 2));
    // The prediction comes down a vsync at a time, as it does after late frames.
    Present(1);
    Present(1);
    EXPECT_EQ(RunFrames(60, 1, 2), Pacing_t(0, 0));
}

// Frames that the compositor drops never measure that they would fit fewer vsyncs: the pace that
// followed the compositor down comes back up with it.
TEST_F(PredictThrottle, APaceThatFollowedTheCompositorRecoversWithIt) {
    m_conditions.bMotionSmoothing = true;
    m_unDropped = 1;
    // The compositor's pace moves a vsync for each 30 presents.
    for (int nPresent = 0; nPresent < 4 * 30; ++nPresent)
        m_controller.OnPresented(5);
    EXPECT_EQ(RunFrames(2, 1, 2), Pacing_t(4, 4));
    for (int nPresent = 0; nPresent < 4 * 30; ++nPresent)
        m_controller.OnPresented(1);
    EXPECT_EQ(RunFrames(2, 1, 2), Pacing_t(0, 0));
    EXPECT_EQ(GetVsyncsPerFrame(1, 2), 1u);
}

TEST_F(PredictThrottle, MotionSmoothingThrottlesAfterTwoLateFrames) {
    m_conditions.bMotionSmoothing = true;
    RunFrames(2, 2, 9);
    EXPECT_EQ(RunFrames(25, 1, 9), Pacing_t(1, 1));
    EXPECT_EQ(RunFrames(10, 1, 9), Pacing_t(0, 0));
}

// Motion smoothing pairs only frames a few vsyncs apart: however slow the frames, late or dropped,
// the application is paced no further than late frames predict.
TEST_F(PredictThrottle, MotionSmoothingPacesNoFurtherThanLateFramesPredict) {
    m_conditions.bMotionSmoothing = true;
    for (const uint32_t unDropped : {0u, 3u}) {
        m_unDropped = unDropped;
        EXPECT_EQ(RunFrames(300, 9, 90), Pacing_t(2, 2)) << unDropped;
        EXPECT_EQ(GetVsyncsPerFrame(9, 90), 3u) << unDropped;
    }
}

TEST_F(PredictThrottle, AChangeOfPredictionSkipsNoVsyncAndUsesNoneTwice) {
    uint64_t ulExpected = 0;
    for (int nFrame = 0; nFrame < 60; ++nFrame) {
        const auto [unPredict, unThrottle] = RunFrames(1, nFrame < 10 ? 2 : 1, 5);
        if (nFrame > 0) {
            EXPECT_EQ(m_ulVsync + unPredict, ulExpected) << nFrame;
        }
        ulExpected = m_ulVsync + unPredict + unThrottle + 1;
    }
}

TEST_F(PredictThrottle, TheCompositorsOwnDropsThrottleOnlyFramesThatDoNotFitAndAFadeEndsIt) {
    // They teach nothing of the frames' lateness, but frames shown late for want of their own time
    // are paced as they are shown.
    m_unDropped = 1;
    EXPECT_EQ(RunFrames(100, 2, 5), Pacing_t(0, 0));
    EXPECT_EQ(RunFrames(100, 2, 15), Pacing_t(1, 1));
    m_unDropped = 0;
    EXPECT_EQ(RunFrames(100, 2, 15), Pacing_t(1, 1));
    m_bSceneVisible = false;
    EXPECT_EQ(RunFrames(3, 2, 15), Pacing_t(0, 0));
    // A compositor that presents at every second vsync keeps its pace through the fade, which
    // says nothing new at each frame.
    for (int nPresent = 0; nPresent < 30; ++nPresent)
        m_controller.OnPresented(2);
    const support::CLogCapture log;
    EXPECT_EQ(RunFrames(30, 2, 15), Pacing_t(1, 1));
    EXPECT_LE(log.Count("Throttle++"), 1u);
    for (int nPresent = 0; nPresent < 30; ++nPresent)
        m_controller.OnPresented(1);

    // Once they fit a vsync, they are no longer held back.
    m_bSceneVisible = true;
    m_unDropped = 1;
    RunFrames(100, 1, 15);
    m_unDropped = 0;
    EXPECT_EQ(RunFrames(60, 1, 5), Pacing_t(0, 0));
}

// Whose frames come so late that the compositor takes frames of its own meanwhile: those are not
// the application's, and its frames are shown as seldom as the vsyncs between them say.
TEST_F(PredictThrottle, FramesThatTheCompositorTookMeanwhileDoNotHideHowLateAnApplicationIs) {
    // Its processor's and its GPU's time, one after the other, are shown at every sixth vsync,
    // where either alone would fit three.
    m_flCpuMs = 25;
    for (int nFrame = 0; nFrame < 300; ++nFrame) {
        RunFrames(1, 4, 25);
        TakeFramesInTheApplicationsStead(5);
    }
    EXPECT_EQ(RunFrames(1, 4, 25), Pacing_t(5, 5));
}

// On a busy machine an application's frames are held up for a while, and then fit a vsync again,
// beside a compositor whose GPU work runs while the application works on its next frame.
TEST_F(PredictThrottle, APaceThatLateFramesRaisedComesBackOnceTheyFitAndAFewDoNotRaiseIt) {
    m_flCompositorGpuMs = 7;
    const auto RunLateFrames = [&](int nFrames, uint32_t unVsyncs) {
        for (int nFrame = 0; nFrame < nFrames; ++nFrame) {
            RunFrames(1, unVsyncs, 1);
            TakeFramesInTheApplicationsStead(unVsyncs - 1);
        }
    };
    // Their processor time, beside their GPU's, leaves too little room for one vsync fewer.
    const auto RunHeldUpFrames = [&](int nFrames, uint32_t unVsyncs) {
        m_flCpuMs = 10.0f * static_cast<float>(unVsyncs - 1) - 1;
        RunLateFrames(nFrames, unVsyncs);
        m_flCpuMs = 2;
    };
    const support::CLogCapture log;
    RunHeldUpFrames(100, 2);
    EXPECT_EQ(RunFrames(1, 2, 1), Pacing_t(1, 1));
    EXPECT_EQ(log.Count("shown at every 1 vsyncs"), 0u);
    EXPECT_EQ(RunFrames(30, 1, 1), Pacing_t(0, 0));
    EXPECT_EQ(GetVsyncsPerFrame(1, 1), 1u);

    // Runs of a few frames shown long after the one before them.
    for (int nRun = 0; nRun < 5; ++nRun) {
        RunLateFrames(4 - nRun % 2, 6);
        RunFrames(16, 1, 1);
    }
    // Frames that each come too late for their vsync, and are overtaken by the next before they
    // are shown: the application keeps up, and the one before each stays on for two vsyncs.
    RunFrames(10, 1, 1);
    for (int nFrame = 0; nFrame < 60; ++nFrame) {
        m_unPresents = nFrame % 2 ? 0 : 2;
        RunFrames(1, 2, 1);
    }
    m_unPresents = 1;
    EXPECT_EQ(RunFrames(40, 1, 1), Pacing_t(0, 0));
    EXPECT_EQ(log.Count("shown at every 2 vsyncs"), 1u);

    // The pace came down and held: held up again, it comes back at once as soon as the frames
    // fit, however far it went.
    RunHeldUpFrames(200, 3);
    EXPECT_EQ(RunFrames(1, 3, 1), Pacing_t(2, 2));
    EXPECT_EQ(RunFrames(25, 1, 1), Pacing_t(0, 0));

    // Frames that measure as fitting a vsync but are not shown so: each return that does not hold
    // waits twice as long as the one before it.
    const size_t unChangesBefore = log.Count("shown at every");
    RunLateFrames(1000, 2);
    EXPECT_LE(log.Count("shown at every") - unChangesBefore, 12u);
}

TEST_F(PredictThrottle, DemandsHoldOverWhatWasMeasured) {
    const std::pair<PacingConditions_t, Pacing_t> cases[] = {
        {{.bHalfRate = true}, {1, 1}},
        {{.overrides = {.bForceMotionSmoothing = true}}, {0, 0}},
        {{.bMotionSmoothing = true, .overrides = {.bForceMotionSmoothing = true}}, {1, 1}},
        {{.overrides = {.nFramesToThrottle = 9}}, {7, 7}},
        {{.bHalfRate = true, .overrides = {.nFramesToThrottle = -1}}, {0, 0}},
        {{.overrides = {.nFramesToThrottle = 1, .nAdditionalFramesToPredict = 9}}, {4, 1}},
        {{.overrides = {.nFramesToThrottle = 5}, .unForcedVsyncsPerFrame = 2}, {1, 1}},
    };
    for (const auto& [conditions, pacing] : cases) {
        m_controller = {};
        m_conditions = conditions;
        m_conditions.flFrameIntervalMs = 10;
        EXPECT_EQ(RunFrames(50, 1, 2), pacing) << &conditions - &cases[0].first;
    }
}

} // namespace
