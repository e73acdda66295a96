// The streamed headset paces the compositor: its driver tells the server when each vsync of the
// headset's frame grid comes, and the compositor's frame records carry what the driver reports
// of each frame, a frame that it skipped too.

#include "streamedframes.h"

#include "support/sceneapp/frametimings.h"

#include "os/slowdown.h"

#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcore/ipc/sharedblock.h"

#include "tandril/system.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace support;

namespace {

using namespace std::chrono_literals;

/// The frame time that the headset asks for, which a loaded machine holds with x265.
constexpr int64_t k_nFramePeriodUs = 33'333;
/// The count that the server's own vsync mark carries, made while no frame comes.
constexpr uint64_t k_ulIdleVsyncCounter = 0;

class HeadsetPacing : public StreamedFrames {
protected:
    /// A headset that paces on its grid: feature level 9 and its frame time.
    void StartPacedStreaming() {
        ASSERT_NO_FATAL_FAILURE(
            StartStreaming({"field feature 9", "frametime " + std::to_string(k_nFramePeriodUs)}));
        ASSERT_TRUE(WaitForDecoded(3));
        ASSERT_TRUE(m_state.Init());
    }

    /// Until the compositor publishes a frame record that the condition holds for.
    template <class Condition>
    [[nodiscard]] bool WaitForTiming(Condition condition) {
        return WaitForFrameTiming(m_state, condition);
    }

    /// The next vsyncs that the driver tells the server of, in microseconds of the monotonic
    /// clock, as a client sees them once they have passed; fewer when they stop coming.
    static std::vector<int64_t> CollectVsyncs(size_t unCount) {
        std::vector<int64_t> vsyncs;
        uint64_t ulLastCounter = 0;
        (void)WaitFor([&] {
            float flSeconds = 0;
            uint64_t ulCounter = 0;
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            if (!vr::VRSystem()->GetTimeSinceLastVsync(&flSeconds, &ulCounter) ||
                ulCounter == ulLastCounter)
                return false;
            ulLastCounter = ulCounter;
            // When the compositor's next frame is more than 100 ms away, as on a slow GPU, the
            // server marks a vsync of its own at that moment and restarts the count at 0; that
            // one lies wherever the wait ended.
            if (ulCounter != k_ulIdleVsyncCounter)
                vsyncs.push_back(
                    std::chrono::duration_cast<std::chrono::microseconds>(now).count() -
                    std::llround(double(flSeconds) * 1e6));
            return vsyncs.size() >= unCount;
        });
        return vsyncs;
    }

    CReadOnlySharedBlock<CompositorSharedState_t> m_state;
};

TEST_F(HeadsetPacing, TheVsyncsLieOnTheHeadsetsGridAndTheCompositorsFramesFollowThem) {
    // The grid holds only while the driver's present thread keeps its own time; a sanitizer
    // build holds it up by whole frames.
    if (os::k_nBuildSlowdown > 1)
        GTEST_SKIP() << "a slowed build cannot keep the headset's frame grid";
    ASSERT_NO_FATAL_FAILURE(StartPacedStreaming());
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_Background), vr::VRInitError_None);

    // Each vsync the driver announced is a whole number of frame periods after the one before.
    // The first is the one that was last before; a vsync missed in between is a whole period
    // too. Each is told as an offset from when the driver sent it, so a driver thread that the
    // machine held up between its clock and its call moves that one: on a busy machine a quarter
    // of the steps may be off. Vsyncs at random would lie within 3 ms of the grid one time in
    // five, so that more than a quarter of 22 steps lay on it would happen less than once in a
    // thousand runs.
    constexpr size_t k_unVsyncs = 24;
    const std::vector<int64_t> vsyncs = CollectVsyncs(k_unVsyncs);
    ASSERT_EQ(vsyncs.size(), k_unVsyncs);
    std::vector<double> offGrid;
    for (size_t i = 2; i < vsyncs.size(); ++i) {
        const double flPeriods = double(vsyncs[i] - vsyncs[i - 1]) / double(k_nFramePeriodUs);
        EXPECT_GT(flPeriods, 0.5) << "vsync " << i;
        if (std::abs(flPeriods - std::round(flPeriods)) * double(k_nFramePeriodUs) >= 3000)
            offGrid.push_back(flPeriods);
    }
    EXPECT_LE(offGrid.size(), (k_unVsyncs - 2) / 4)
        << "steps of " << testing::PrintToString(offGrid) << " periods";

    // The compositor's records carry the driver's paced timing: asynchronous, with the extra
    // frames it predicts, one present a frame and none dropped.
    EXPECT_TRUE(WaitForTiming([](const vr::FrameTiming_t& timing) {
        return (timing.unReprojectionFlags & vr::ReprojectionFlag_Async) &&
               (timing.unReprojectionFlags & vr::ReprojectionFlag_PredictedFramesMask) != 0 &&
               timing.unNumFramePresents == 1 && timing.unNumDroppedFrames == 0;
    }));
}

TEST_F(HeadsetPacing, AFrameThatTheDriverSkipsIsReportedAsDropped) {
    ASSERT_NO_FATAL_FAILURE(StartPacedStreaming());
    EXPECT_TRUE(WaitForTiming(
        [](const vr::FrameTiming_t& timing) { return timing.unNumDroppedFrames == 0; }));
    // Without acknowledgements the frames in flight pile up, and the driver skips frames.
    ASSERT_EQ(Headset().Run("acks off"), "ok");
    EXPECT_TRUE(WaitForTiming([](const vr::FrameTiming_t& timing) {
        return timing.unNumFramePresents == 1 && timing.unNumDroppedFrames == 1;
    }));
    ASSERT_EQ(Headset().Run("acks on"), "ok");
    EXPECT_TRUE(WaitForTiming(
        [](const vr::FrameTiming_t& timing) { return timing.unNumDroppedFrames == 0; }));
}

} // namespace
