/*
 * Runs a scene application against the compositor and judges the result by what reaches the
 * headset: pictures, frame timings, shared compositor state, events and logs. A test chooses its
 * output and its settings, starts the application, then disturbs something, such as the pose, the
 * process or the mode, and waits until a picture or a timing meets a condition. Those waits are
 * needed because the server, compositor and application run on their own. Places in pictures are
 * found as the light's centre of gravity, which is finer than a pixel.
 */
#include "driver_null/lens/lens.h"
#include "support/sceneapp/frameloop.h"
#include "vrcommon/math/scalar.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

using namespace support;

namespace {

/// Where the one upright line of the grid near that place is in the eye's image; nothing without.
std::optional<float> FindGridLine(const HeadsetPicture_t& picture, int nEye, float flNearU) {
    constexpr float k_flCell = 1.0f / k_unGridCells;
    float flLight = 0, flMoment = 0;
    // Covers a third of a cell to either side, so the neighbouring lines, a whole cell away, stay
    // out of the sum.
    for (float flU = flNearU - k_flCell / 3; flU < flNearU + k_flCell / 3; flU += 0.001f) {
        // Half a cell off the middle, because the level line that runs there would light up the
        // whole row.
        const float flGreen = GetScenePixel(picture, nEye, flU, 0.5f + k_flCell / 2).g;
        flLight += flGreen;
        flMoment += flGreen * flU;
    }
    // The mean place, weighted by brightness. Too little light means that there is no line, and
    // the check also keeps the division from being by zero.
    return flLight > 1000 ? std::optional(flMoment / flLight) : std::nullopt;
}

/// The outputs on which the compositor draws the lens's distortion itself.
class OnEachDistortingOutput : public FrameLoop, public testing::WithParamInterface<const char*> {
protected:
    // The output is chosen before the test's body starts the application.
    OnEachDistortingOutput() { UseOutput(GetParam()); }
};

TEST_P(OnEachDistortingOutput, EachColourOfTheGridComesOutWhereTheLensPutsItWithinAPixel) {
    StartApplication();
    m_app->Send("pattern grid");
    constexpr float k_flCell = 1.0f / k_unGridCells;
    // On upright lines, half a cell from the level ones; the outer ones part the colours most.
    const vr::DistortionCoordinate_t lines[] = {{1 * k_flCell, 1.5f * k_flCell},
                                                {4 * k_flCell, 3.5f * k_flCell},
                                                {7 * k_flCell, 6.5f * k_flCell},
                                                {2 * k_flCell, 5.5f * k_flCell}};
    const auto isWhereTheLensPutsIt = [&](const HeadsetPicture_t& picture) {
        const uint32_t unEyeWidth = picture.unWidth / 2;
        const CLens lens(unEyeWidth, picture.unHeight);
        for (const int nEye : {0, 1}) {
            for (const auto eChannel : {vr::DistortionChannel_Red, vr::DistortionChannel_Green,
                                        vr::DistortionChannel_Blue}) {
                for (const vr::DistortionCoordinate_t& line : lines) {
                    // Where the lens puts this colour of this point, as a share of the eye's
                    // image; the colours part, so each has its own place.
                    const vr::DistortionCoordinate_t at = lens.Undistort(eChannel, line);
                    const float flExpectedX = at.u * static_cast<float>(unEyeWidth);
                    float flLight = 0, flMoment = 0;
                    // Takes 13 pixels around the expected one. For 100.3 these are 94 to 106, with
                    // their centres at 94.5 to 106.5.
                    for (int nX = static_cast<int>(flExpectedX) - 6;
                         nX <= static_cast<int>(flExpectedX) + 6; ++nX) {
                        const float flCentre = static_cast<float>(nX) + 0.5f;
                        const Rgba_t pixel = picture.AtEye(nEye, flCentre / unEyeWidth, at.v);
                        const float flValue = eChannel == vr::DistortionChannel_Red     ? pixel.r
                                              : eChannel == vr::DistortionChannel_Green ? pixel.g
                                                                                        : pixel.b;
                        flLight += flValue;
                        flMoment += flValue * flCentre;
                    }
                    // The light is tested first, so a dark window fails before anything is divided
                    // by its zero.
                    if (flLight < 300 || std::abs(flMoment / flLight - flExpectedX) > 1)
                        return false;
                }
            }
        }
        return true;
    };
    // One and the same picture has to pass all 24 checks: two eyes, three colours and four lines.
    EXPECT_TRUE(WaitForHeadsetPicture(isWhereTheLensPutsIt, GetDesktop()));
}

// The output's name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(FrameLoop, OnEachDistortingOutput,
                         testing::Values("panel", "window", "virtualDisplay"),
                         [](const auto& info) { return info.param; });

TEST_F(FrameLoop, AStalledApplicationsFrameIsPresentedOnAndTurnsWithTheHead) {
    StartApplication();
    m_app->Send("pattern grid");
    // The grid has to be on show before the pause. The dark spot inside a cell tells it from the
    // plain red that the left eye had before.
    ASSERT_TRUE(WaitForHeadsetPicture([](const HeadsetPicture_t& picture) {
        return GetScenePixel(picture, 0, 0.56f, 0.56f).r < 8 && FindGridLine(picture, 0, 0.5f);
    }));
    m_app->Send("pause");

    for (const float flDegrees : {10.0f, -4.0f}) {
        ASSERT_EQ(DebugRequest(0, FormatString("pose 0 1.6 0 %f 0 0", flDegrees)), "ok");
        // The image's edges are where the tangent is -1 and 1. Turning by 10 degrees gives (1 +
        // 0.176) / 2 = 0.588, and by -4 degrees (1 - 0.070) / 2 = 0.465.
        const float flExpectedU = (1 + std::tan(DegreesToRadians(flDegrees))) / 2;
        EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
            return std::ranges::all_of(std::array{0, 1}, [&](int nEye) {
                const std::optional<float> flU = FindGridLine(picture, nEye, flExpectedU);
                return flU && std::abs(*flU - flExpectedU) < 0.004f;
            });
        })) << flDegrees;
    }

    // The application is still paused, so more than ten further presents can only show its old
    // frame.
    const uint64_t ulPresents = GetHeadsetPicture().value().ulNumber;
    EXPECT_TRUE(WaitForHeadsetPicture(
        [&](const HeadsetPicture_t& picture) { return picture.ulNumber > ulPresents + 10; }));

    // Far from its pose the frame fades out, and it comes back with the head.
    const auto IsGridShown = [](const HeadsetPicture_t& picture) {
        return GetScenePixel(picture, 0, 0.5f, 0.5f).g > 200;
    };
    DebugRequest(0, "pose 0 1.6 0");
    EXPECT_TRUE(WaitForHeadsetPicture(IsGridShown));
    DebugRequest(0, "pose 0 1.6 0.2");
    EXPECT_TRUE(WaitForHeadsetPicture(std::not_fn(IsGridShown)));
    DebugRequest(0, "pose 0 1.6 0");
    EXPECT_TRUE(WaitForHeadsetPicture(IsGridShown));
}

TEST_F(FrameLoop, AnApplicationIsPacedAsItsSettingsSay) {
    StartApplication();
    for (const uint32_t unFrames : {2, 0}) {
        SetSetting("system.generated.sceneapp", "framesToThrottle", unFrames);
        EXPECT_TRUE(WaitForTiming([&](const vr::FrameTiming_t& timing) {
            // Compares the whole word, so no other flag may be set. Both fields must hold the same
            // count, and with 0 just the asynchronous flag is left.
            return timing.unReprojectionFlags ==
                   (vr::ReprojectionFlag_Async | unFrames << vr::k_unPredictedFramesShift |
                    unFrames << vr::k_unThrottledFramesShift);
        })) << unFrames;
        EXPECT_TRUE(WaitForFreshFrame());
    }
}

TEST_F(FrameLoop, ASceneWhoseFirstFrameIsInBeforeTheFirstCycleFadesIn) {
    // On a slow panel the compositor's first cycle for the application waits for its vsync, and
    // the application's first frame is often in by then: that cycle never sees it missing frames.
    SetSetting("driver_null", "displayFrequency", 8);
    SetSetting("lumetra", "preferredRefreshRate", 8);
    StartApplication();
}

class EitherCycle : public FrameLoop, public testing::WithParamInterface<const char*> {
protected:
    EitherCycle() { UseOutput(GetParam()); }

    Json::Value GetStatistics() {
        Json::Value status;
        Json_ParseString(RunTool({"--stats"}), status);
        // The tool prints an array, of which the first entry is used.
        return status[0];
    }
};

TEST_P(EitherCycle, AStoppedApplicationIsReportedAndItsStatisticsGoOn) {
    StartApplication();
    // Stops or continues the application, according to the event that is asked for, and returns
    // whether that event came.
    const auto WaitForEvent = [&](vr::EVREventType eType) {
        // Connects before the signal is sent, so the event cannot pass before anybody listens.
        CServerConnection listener;
        const bool bStop = eType == vr::VREvent_Compositor_ApplicationNotResponding;
        EXPECT_TRUE(WaitForState([&](const CompositorSharedState_t& state) {
            // Under the lock, which it must not be stopped in.
            const bool bReady = bStop == !(state.unModeFlags & CompositorMode_SceneUnresponsive);
            if (bReady)
                m_app->Process().Signal(bStop ? os::ESignal::Stop : os::ESignal::Continue);
            return bReady;
        }));
        return listener.WaitForEvent(eType).has_value();
    };
    // Taken before the stop: the counts have to grow from here and not start again from zero.
    const Json::Value before = GetStatistics();

    EXPECT_TRUE(WaitForEvent(vr::VREvent_Compositor_ApplicationNotResponding));
    EXPECT_TRUE(WaitForEvent(vr::VREvent_Compositor_ApplicationResumed));
    ASSERT_TRUE(WaitForFreshFrame());

    const Json::Value after = GetStatistics();
    for (const char* pchCount : {"frame_presents", "frame_submits"})
        EXPECT_GT(after[pchCount], before[pchCount]) << pchCount;
    for (const char* pchTime : {"average_comp_gpu_time_ms", "average_application_gpu_time_ms"})
        EXPECT_GT(after[pchTime].asDouble(), 0) << pchTime;
}

INSTANTIATE_TEST_SUITE_P(FrameLoop, EitherCycle, testing::Values("panel", "virtualDisplay"),
                         [](const auto& info) { return info.param; });

TEST_F(FrameLoop, FramesGoOnThroughChangesOfCycleAndAreInterleavedOnRequest) {
    StartApplication();
    // Three switches, the odd number leaving the synchronous cycle on for the throttling part
    // below.
    for (const bool bAsynchronous : {false, true, false}) {
        RunTool({"--compositorcmd", "async_mode_toggle"});
        ASSERT_TRUE(WaitForTiming([&](const vr::FrameTiming_t& timing) {
            return bAsynchronous == bool(timing.unReprojectionFlags & vr::ReprojectionFlag_Async);
        }));
        ASSERT_TRUE(WaitForFreshFrame());
    }

    RunTool({"--compositorcmd", "application_throttling_toggle"});
    EXPECT_TRUE(WaitForTiming([](const vr::FrameTiming_t& timing) {
        // Each frame is now presented twice.
        return timing.unNumFramePresents == 2 &&
               (timing.unReprojectionFlags & vr::ReprojectionFlag_GpuLate);
    }));
    EXPECT_TRUE(WaitForFreshFrame());
}

TEST_F(FrameLoop, LostTrackingCoversTheSceneUntilItIsBack) {
    SetSetting("lumetra", "trackingLossColor", "#0000FF");
    StartApplication();
    DebugRequest(0, "tracking off");
    EXPECT_TRUE(WaitForEyes(k_blue, k_blue));
    DebugRequest(0, "tracking on");
    EXPECT_TRUE(WaitForEyes(k_red, k_green));
}

TEST_F(FrameLoop, TheNextApplicationGetsThePreferredRefreshRate) {
    StartApplication();
    // Changed while the first application runs; the rate is looked for after the next one has
    // started.
    SetSetting("lumetra", "preferredRefreshRate", 90);
    m_app->Quit();
    StartApplication();
    EXPECT_TRUE(WaitForCompositorLog("Updated HMD Prop_DisplayFrequency_Float to 90"));
    EXPECT_TRUE(WaitForState([](const CompositorSharedState_t& state) {
        // The interval is in seconds, so 90 Hz is about 0.0111; the tolerance is a tenth of a
        // hertz.
        return std::abs(1 / state.flFrameInterval - 90) < 0.1f;
    }));
    EXPECT_TRUE(WaitForFreshFrame());
}

TEST_F(FrameLoop, WithoutTheFenceFramesArriveAndAreWrittenToTheStatisticsFile) {
    // A process takes its environment along when it starts, so both variables are set before that.
    SetVariable("LUMETRA_USE_GPU_FENCE", "0");
    SetVariable("Lumetra_FrameStatsPath", TempPath("frames.csv"));
    StartApplication();
    EXPECT_EQ(m_state.Lock()->ulPresentFence, 0u);
    EXPECT_TRUE(WaitForFreshFrame());
    // The file grows while frames go on, so it is read again until it has more than ten pieces
    // between line ends.
    EXPECT_TRUE(
        WaitFor([&] { return SplitString(ReadFile(TempPath("frames.csv")), '\n').size() > 10; }));
}

} // namespace
