// The compositor's frames through the outside maker's headset driver and its runtime's
// compositor, each in a process of its own.

#include "haldensystem.h"
#include "support/headset/headsetpicture.h"
#include "support/sceneapp/sceneapp.h"
#include "support/sceneapp/scenelayout.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace support;

namespace {

class HaldenDirectSystem : public HaldenSystem {
protected:
    HaldenDirectSystem() {
        Control([](HaldenControl_t& control) { control.hmdDesc.resolution = {320, 160}; });
        PlugIn(k_usRiftProduct);
    }

    /// The headset, the compositor and a Vulkan scene application whose eyes it shows.
    void StartFrames() {
        StartSystem();
        ASSERT_TRUE(WaitForServerLog("Device 0 is halden.HS0000000001"));
        m_compositor.emplace(StartProgram({RuntimePath("bin/linux64/scenemixer")}));
        ASSERT_TRUE(WaitForLog("scenemixer.txt", "Compositor render thread started"));
        m_app.emplace(Arguments{"api vulkan"});
        ASSERT_TRUE(WaitForEyes(k_red, k_green));
    }

    int32_t LiveSwapChains() {
        int32_t nLive = 0;
        Control([&](const HaldenControl_t& control) { nLive = control.nLiveSwapChains; });
        return nLive;
    }

    /// Eyes large enough for the frames' numbers to be read on the panel.
    void UseNumberedEyes() {
        Control([](HaldenControl_t& control) {
            control.hmdDesc.resolution = {2 * k_unNumberedEyeSide, k_unNumberedEyeSide};
        });
    }

    /// Where a point of an eye's picture is on the panel, once frames arrive. The compositor
    /// renders at the runtime's density, which is higher than the panel's, and the runtime's
    /// compositor shows the middle of each eye's picture pixel for pixel.
    ScenePixelReader PanelReader() {
        float flScaleU = 1, flScaleV = 1;
        Control([&](const HaldenControl_t& control) {
            const HaldenSeenFrame_t* pLast = control.frames.Find(control.frames.unCount - 1);
            ASSERT_TRUE(pLast && pLast->unLayerCount > 0);
            const OvrRecti_t& viewport = pLast->layers[0].viewport[0];
            flScaleU = float(viewport.nWidth) / k_unNumberedEyeSide;
            flScaleV = float(viewport.nHeight) / k_unNumberedEyeSide;
        });
        return [=](const HeadsetPicture_t& picture, int nEye, float flU, float flV) {
            return picture.AtEye(nEye, 0.5f + (flU - 0.5f) * flScaleU,
                                 0.5f + (flV - 0.5f) * flScaleV);
        };
    }

    uint32_t RuntimeFrames() {
        uint32_t unCount = 0;
        Control([&](const HaldenControl_t& control) { unCount = control.frames.unCount; });
        return unCount;
    }

    static constexpr uint32_t k_unNumberedEyeSide = 512;

    std::optional<CChildProcess> m_compositor;
    std::optional<CSceneApp> m_app;
};

// The compositor starts only on a headset that reports its panel (display frequency, render target
// size and projection), which the headset device writes at its activation.
TEST_F(HaldenDirectSystem, ALostDisplayTakesTheRuntimesChainsAndFramesComeBackWithIt) {
    ASSERT_NO_FATAL_FAILURE(StartFrames());
    EXPECT_GT(LiveSwapChains(), 0);

    // The runtime's frames are numbered from 0 without a gap: its frame n ends in the present
    // after the one that began it.
    Control([](const HaldenControl_t& control) {
        ASSERT_GT(control.frames.unCount, 0u);
        EXPECT_EQ(control.frames.Find(control.frames.unCount - 1)->nFrameIndex,
                  static_cast<int64_t>(control.frames.unCount - 1));
    });

    Control([](HaldenControl_t& control) { control.sessionStatus.bDisplayLost = true; });
    EXPECT_TRUE(WaitFor([&] { return LiveSwapChains() == 0; }));
    Control([](HaldenControl_t& control) {
        control.sessionStatus.bDisplayLost = false;
        control.frames = {};
    });
    EXPECT_TRUE(WaitFor([&] { return LiveSwapChains() > 0; }));
    m_app->Send("colors 0 0 255 255 255 0");
    EXPECT_TRUE(WaitForEyes({0, 0, 255, 255}, {255, 255, 0, 255}));
}

// A Vulkan application's numbered frames, marked in their top left corner, through the
// compositor and the runtime's compositor onto its panel, where they are read whole.
TEST_F(HaldenDirectSystem, AnApplicationsNumberedFramesArriveUprightAndInOrder) {
    UseNumberedEyes();
    ASSERT_NO_FATAL_FAILURE(StartFrames());
    const ScenePixelReader onPanel = PanelReader();

    // The frames' numbers move on, and the picture that shows the newest is looked at.
    uint32_t unNewest = 0, unChanges = 0;
    std::optional<HeadsetPicture_t> newest;
    ASSERT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        const std::optional<uint32_t> unNumber = ReadFrameNumber(picture, onPanel);
        if (unNumber > unNewest) {
            ++unChanges;
            unNewest = *unNumber;
            newest = picture;
        }
        return unChanges >= 20;
    }));
    const HeadsetPicture_t* last = &*newest;
    SavePicture(*last, "halden_numbered_frames");
    // Upright: the mark is at the top left of each eye, and its place mirrored is the eye's colour.
    const float flU = k_cornerMark.GetCentreU(), flV = k_cornerMark.GetCentreV();
    for (const int nEye : {0, 1}) {
        SCOPED_TRACE(nEye);
        const Rgba_t colour = nEye ? k_green : k_red;
        EXPECT_TRUE(onPanel(*last, nEye, flU, flV).IsNear(k_blue, 8));
        EXPECT_TRUE(onPanel(*last, nEye, flU, 1 - flV).IsNear(colour, 8));
        EXPECT_TRUE(onPanel(*last, nEye, 1 - flU, flV).IsNear(colour, 8));
    }
    // The runtime's frames are numbered from 0, each once, and none was submitted before it.
    Control([](const HaldenControl_t& control) {
        ASSERT_GT(control.frames.unCount, 2u);
        for (uint32_t unFrame = 0; unFrame < control.frames.unCount; ++unFrame) {
            if (const HaldenSeenFrame_t* pFrame = control.frames.Find(unFrame)) {
                EXPECT_EQ(pFrame->nFrameIndex, static_cast<int64_t>(unFrame));
            }
        }
    });
}

// An application that now and then takes longer than the compositor waits for its frame: the
// compositor submits the layer of the frame before once more for each of the runtime's frames that
// it misses. The panel keeps up with the application's frames, and once the application stops
// drawing, its last frame stays on the panel, not one of the older frames of its set.
TEST_F(HaldenDirectSystem, ALateApplicationsNewestFrameStaysOnThePanel) {
    UseNumberedEyes();
    ASSERT_NO_FATAL_FAILURE(StartFrames());
    const ScenePixelReader onPanel = PanelReader();

    // Each fourth frame comes well after the compositor has given up waiting for it. The frame
    // after a stall must not reach the panel before the application has finished drawing it:
    // its image then still holds the frame drawn there before, one the panel showed already.
    constexpr uint32_t k_unStallEvery = 4, k_unStalls = 4;
    m_app->Send("stall " + std::to_string(k_unStallEvery) + " 150");
    const uint32_t unFirst = m_app->GetStatus().unFrames;
    uint32_t unNewest = 0;
    std::vector<std::pair<uint32_t, uint32_t>> wentBack; ///< Newest shown, then the one after.
    ASSERT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        const std::optional<uint32_t> unNumber = ReadFrameNumber(picture, onPanel);
        if (!unNumber)
            return false;
        if (*unNumber < unNewest)
            wentBack.emplace_back(unNewest, *unNumber);
        unNewest = std::max(unNewest, *unNumber);
        return *unNumber >= unFirst + k_unStalls * k_unStallEvery;
    }));
    EXPECT_TRUE(wentBack.empty()) << "the panel went back from frame " << wentBack.front().first
                                  << " to " << wentBack.front().second << ", " << wentBack.size()
                                  << " times";

    // Paused between two frames, it leaves its last one on the panel.
    m_app->Send("pause");
    const uint32_t unLast = m_app->GetStatus().unFrames;
    ASSERT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return ReadFrameNumber(picture, onPanel) == unLast;
    })) << "the last frame was "
        << unLast;
    std::map<uint32_t, uint32_t> shownWhilePaused; ///< Frame number to pictures read.
    const uint32_t unRuntimeFrame = RuntimeFrames();
    ASSERT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        if (const std::optional<uint32_t> unNumber = ReadFrameNumber(picture, onPanel))
            ++shownWhilePaused[*unNumber];
        return RuntimeFrames() >= unRuntimeFrame + 30;
    }));
    const std::map<uint32_t, uint32_t> onlyTheLast{
        {unLast, std::max(shownWhilePaused[unLast], 1u)}};
    EXPECT_EQ(shownWhilePaused, onlyTheLast) << "frame number, pictures read";

    // Drawing again, its frames follow on.
    m_app->Send("resume");
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return ReadFrameNumber(picture, onPanel) > unLast + 5;
    }));
}

/// Who starts the compositor for a stock OpenXR program.
struct CompositorStart_t {
    const char* pchName;
    bool bByTheApplication; ///< At the application's start, as the default settings have it.
};

class HaldenHelloXr : public HaldenDirectSystem,
                      public testing::WithParamInterface<CompositorStart_t> {};

// A stock OpenXR program, unchanged, as `scripts/run --halden` runs it: its cubes reach the
// runtime's panel in both eyes, the right eye's further left, in frames numbered without a gap.
// A compositor that runs before the program is reached by its session, although the program's own
// start was not allowed to start one.
TEST_P(HaldenHelloXr, ShowsItsCubesOnTheRuntimesPanel) {
    SetSetting("lumetra", "startCompositorFromAppLaunch", GetParam().bByTheApplication);
    StartSystem();
    ASSERT_TRUE(WaitForServerLog("Device 0 is halden.HS0000000001"));
    std::optional<CChildProcess> compositor;
    if (!GetParam().bByTheApplication) {
        compositor.emplace(StartProgram({RuntimePath("bin/linux64/scenemixer")}));
        ASSERT_TRUE(WaitForLog("scenemixer.txt", "HMD is using legacy frame submission"));
    }
    CChildProcess program = StartStockProgram(
        {.arguments = {"hello_xr", "-g", "Vulkan2"},
         .environment = {{"XR_RUNTIME_JSON", RuntimePath("quarnxr_linux64.json")}}});
    const auto blueAhead = [](const HeadsetPicture_t& picture, int nEye) {
        std::optional<float> flLeftmost;
        for (uint32_t y = picture.unHeight * 2 / 5; y < picture.unHeight * 3 / 5; ++y) {
            for (uint32_t x = 0; x < picture.unWidth / 2; ++x) {
                if (picture.At(nEye * picture.unWidth / 2 + x, y).IsNear(k_blue, 40)) {
                    flLeftmost = std::min(flLeftmost.value_or(1.0f), 2.0f * x / picture.unWidth);
                    break;
                }
            }
        }
        return flLeftmost;
    };
    const std::optional<HeadsetPicture_t> picture = WaitForHeadsetPicture(
        [&](const HeadsetPicture_t& shown) { return blueAhead(shown, 0) && blueAhead(shown, 1); });
    if (!picture) {
        if (const std::optional<HeadsetPicture_t> last = GetHeadsetPicture())
            last->SavePng(LogPath("headset.png"));
    }
    ASSERT_TRUE(picture) << "the panel's last picture is in the logs";
    SavePicture(*picture, std::string("halden_hello_xr_") + GetParam().pchName);
    EXPECT_GT(*blueAhead(*picture, 0), *blueAhead(*picture, 1));
    EXPECT_GT(LiveSwapChains(), 0);
    Control([](const HaldenControl_t& control) {
        ASSERT_GT(control.frames.unCount, 0u);
        EXPECT_EQ(control.frames.Find(control.frames.unCount - 1)->nFrameIndex,
                  static_cast<int64_t>(control.frames.unCount - 1));
    });
}

INSTANTIATE_TEST_SUITE_P(Starts, HaldenHelloXr,
                         testing::Values(CompositorStart_t{"CompositorRunsFirst", false},
                                         CompositorStart_t{"ApplicationStartsCompositor", true}),
                         [](const auto& info) { return std::string(info.param.pchName); });

} // namespace
