// The compositor's frames through the outside maker's headset driver and its runtime's
// compositor, each in a process of its own.

#include "haldensystem.h"
#include "support/sceneapp/sceneapp.h"

#include <gtest/gtest.h>

using namespace support;

namespace {

class HaldenDirectSystem : public HaldenSystem {
protected:
    HaldenDirectSystem() {
        Control([](HaldenControl_t& control) { control.hmdDesc.resolution = {320, 160}; });
        PlugIn(k_usRiftProduct);
    }

    int32_t LiveSwapChains() {
        int32_t nLive = 0;
        Control([&](const HaldenControl_t& control) { nLive = control.nLiveSwapChains; });
        return nLive;
    }
};

// The compositor starts only on a headset that reports its panel (display frequency, render target
// size and projection), which the headset device writes at its activation.
TEST_F(HaldenDirectSystem, ALostDisplayTakesTheRuntimesChainsAndFramesComeBackWithIt) {
    StartSystem();
    ASSERT_TRUE(WaitForServerLog("Device 0 is halden.HS0000000001"));
    CChildProcess compositor = StartProgram({RuntimePath("bin/linux64/scenemixer")});
    ASSERT_TRUE(WaitForLog("scenemixer.txt", "Compositor render thread started"));
    CSceneApp app({"api vulkan"});
    ASSERT_TRUE(WaitForEyes(k_red, k_green));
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
    app.Send("colors 0 0 255 255 255 0");
    EXPECT_TRUE(WaitForEyes({0, 0, 255, 255}, {255, 255, 0, 255}));
}

} // namespace
