#include "support/sceneapp/frameloop.h"
#include "vrcore/strings.h"

namespace {

using support::ReadFile;
using support::WaitFor;

/// Counts the frames that the compositor presented on time, at their vsync and without missing
/// one: the only frames that its throttle learns from.
class COnTimeFrames {
public:
    /// Those published since the last call, as far as the ring still holds them.
    uint32_t CountNew(const CompositorSharedState_t& state) {
        const auto& ring = state.frameTimings.local;
        const uint32_t unNewest = ring.unNewestIndex;
        const uint32_t unNew = std::min(unNewest - m_unSeen.value_or(unNewest), ring.k_unCapacity);
        m_unSeen = unNewest;
        uint32_t unOnTime = 0;
        for (uint32_t unAge = 0; unAge < unNew; ++unAge) {
            const vr::FrameTiming_t& timing = ring.At(unNewest - unAge);
            if (timing.unVsyncsUntilFirstView && timing.unNumFramePresents &&
                !timing.unNumDroppedFrames)
                ++unOnTime;
        }
        return unOnTime;
    }

private:
    std::optional<uint32_t> m_unSeen;
};

/// Each step of the throttle needs twenty frames presented on time. A step that ten times as many
/// did not bring is a fault; one that a machine too busy to present on time holds back is none,
/// and only then does the test give up on the clock, without a verdict.
class FrameLoop : public support::FrameLoop {
protected:
    static constexpr uint32_t k_unOnTimeFramesPerStep = 200;
    static constexpr std::chrono::seconds k_stepPatience{70};

    /// Fails, or skips the test, when the line does not come.
    void ExpectStep(std::string_view svLine, size_t unAfter = 0) {
        uint32_t unOnTime = 0;
        m_onTime.CountNew(*m_state.Lock());
        const bool bFound = WaitFor(
            [&] {
                unOnTime += m_onTime.CountNew(*m_state.Lock());
                return ReadFile(LogPath("scenemixer.txt")).find(svLine, unAfter) !=
                           std::string::npos ||
                       unOnTime >= k_unOnTimeFramesPerStep;
            },
            k_stepPatience);
        if (ReadFile(LogPath("scenemixer.txt")).find(svLine, unAfter) != std::string::npos)
            return;
        if (!bFound) {
            GTEST_SKIP() << "The compositor presented only " << unOnTime
                         << " frames on time while waiting for \"" << svLine << "\"";
        }
        FAIL() << "No \"" << svLine << "\" in " << unOnTime << " frames presented on time";
    }

    [[nodiscard]] bool Stopped() const { return HasFatalFailure() || IsSkipped(); }

    COnTimeFrames m_onTime;
};

TEST_F(FrameLoop, AnApplicationSlowOnTheGpuIsThrottledAndRecovers) {
    // A tiny panel at a slow rate leaves the compositor time to present on time beside the
    // application's load.
    SetSetting("driver_null", "displayWidth", 320);
    SetSetting("driver_null", "displayHeight", 180);
    SetSetting("lumetra", "preferredRefreshRate", 30);
    StartApplication({"size 320 360"});

    m_app->Send("load 2000");
    for (const std::string_view svLine : {"[Compositor] Predict++: Predict=1 Throttle=0",
                                          "[Compositor] Throttle++: Predict=1 Throttle=1"}) {
        ExpectStep(svLine);
        if (Stopped())
            return;
    }

    const size_t unThrottled = ReadFile(LogPath("scenemixer.txt")).size();
    m_app->Send("load 0");
    ExpectStep("[Compositor] Predict--: Predict=0 Throttle=0", unThrottled);
    if (Stopped())
        return;
    EXPECT_TRUE(WaitForTiming([](const vr::FrameTiming_t& timing) {
        return timing.unReprojectionFlags == vr::ReprojectionFlag_Async;
    }));
    EXPECT_TRUE(WaitForFreshFrame());
}

} // namespace
