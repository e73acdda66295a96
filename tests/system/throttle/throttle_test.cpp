#include "os/slowdown.h"
#include "support/sceneapp/frameloop.h"
#include "vrcore/strings.h"

#include <string>

using namespace support;

namespace {

TEST_F(FrameLoop, AnApplicationSlowOnTheGpuIsThrottledAndRecovers) {
    // The controller learns only from frames that the compositor presented on time, and lowers
    // the prediction again only once the application, with nothing to draw, is ready within a
    // vsync. A tiny panel at a slow rate leaves time for both beside the application's load. Under
    // the thread sanitizer neither fits 30 Hz: the compositor missed the vsync at more than half
    // of its presents, and most frames of the idle application were ready at the second vsync. A
    // build that any sanitizer slows takes 15 Hz.
    constexpr int k_nRefreshRate = os::k_nBuildSlowdown > 1 ? 15 : 30;
    SetSetting("driver_null", "displayWidth", 320);
    SetSetting("driver_null", "displayHeight", 180);
    SetSetting("lumetra", "preferredRefreshRate", k_nRefreshRate);
    StartApplication({"size 320 360"});

    // Each step needs twenty frames presented on time, which a busy machine makes rare.
    constexpr std::chrono::seconds k_adaptationPatience{90};
    const auto waitForLine = [&](std::string_view svLine, size_t unAfter = 0) {
        return WaitFor(
            [&] {
                return ReadFile(LogPath("scenemixer.txt")).find(svLine, unAfter) !=
                       std::string::npos;
            },
            k_adaptationPatience);
    };
    // The software GPU runs the application's draws as fast in a sanitizer build as in a plain
    // one, so the load grows with the period that it has to outlast.
    uint32_t unLoad = 2000 * 30 / k_nRefreshRate;
    constexpr uint32_t k_unMostLoad = 16 * 2000;
    m_app->Send("load " + std::to_string(unLoad));
    // On a busy machine, frames that the compositor drops as it starts, whose own time does not fit
    // a vsync either, are throttled and predicted together at once.
    const auto IsPredicted = [&] {
        const std::string sLog = ReadFile(LogPath("scenemixer.txt"));
        return sLog.find("[Compositor] Predict++: Predict=1") != std::string::npos ||
               sLog.find("[Compositor] Throttle++: Predict=1") != std::string::npos;
    };
    uint32_t unFramesAtLoad = m_app->GetStatus().unFrames;
    const auto growLoad = [&] {
        if (unLoad >= k_unMostLoad)
            return;
        unLoad = unLoad * 3 / 2;
        m_app->Send("load " + std::to_string(unLoad));
        unFramesAtLoad = m_app->GetStatus().unFrames;
    };
    // Sixty frames at one load without the change awaited mean that the machine's software GPU
    // draws it too fast: within the frame before the prediction, and after it, somewhere between
    // a frame that is sometimes late (which keeps the prediction) and the period and a half that
    // the throttle waits for.
    const auto settledTooLight = [&] { return m_app->GetStatus().unFrames > unFramesAtLoad + 60; };
    EXPECT_TRUE(WaitFor(
        [&] {
            if (IsPredicted())
                return true;
            if (settledTooLight())
                growLoad();
            return false;
        },
        k_adaptationPatience))
        << "at a load of " << unLoad;
    // Only a load that outlasts the frame of prediction is throttled. Where the machine's software
    // GPU draws this one within two periods, the prediction falls again, and the load grows.
    constexpr std::string_view k_svThrottled = "[Compositor] Throttle++: Predict=1 Throttle=1";
    constexpr std::string_view k_svUnpredicted = "[Compositor] Predict--: Predict=0 Throttle=0";
    size_t unLoadSetAt = ReadFile(LogPath("scenemixer.txt")).size();
    unFramesAtLoad = m_app->GetStatus().unFrames;
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string sLog = ReadFile(LogPath("scenemixer.txt"));
            if (sLog.find(k_svThrottled) != std::string::npos)
                return true;
            if (sLog.find(k_svUnpredicted, unLoadSetAt) != std::string::npos || settledTooLight()) {
                growLoad();
                unLoadSetAt = sLog.size();
            }
            return false;
        },
        k_adaptationPatience))
        << "at a load of " << unLoad;

    const size_t unThrottled = ReadFile(LogPath("scenemixer.txt")).size();
    m_app->Send("load 0");
    EXPECT_TRUE(waitForLine("[Compositor] Predict--: Predict=0 Throttle=0", unThrottled));
    EXPECT_TRUE(WaitForTiming([](const vr::FrameTiming_t& timing) {
        return timing.unReprojectionFlags == vr::ReprojectionFlag_Async;
    }));
    EXPECT_TRUE(WaitForFreshFrame());
}

} // namespace
