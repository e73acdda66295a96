// The streamed headset paces the compositor: its driver tells the server when each vsync of the
// headset's frame grid comes, and the compositor's frame records carry what the driver reports
// of each frame, a frame that it skipped too.

#include "streamedframes.h"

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
        return WaitFor([&] {
            const auto pState = m_state.Lock();
            return condition(
                pState->frameTimings.local.Read(pState->frameTimings.local.unNewestIndex));
        });
    }

    /// The next vsyncs that the server is told of, in microseconds of the monotonic clock, as
    /// a client sees them once they have passed; fewer when they stop coming.
    static std::vector<int64_t> CollectVsyncs(size_t unCount) {
        std::vector<int64_t> vsyncs;
        uint64_t ulLastCounter = 0;
        (void)WaitFor([&] {
            float flSeconds = 0;
            uint64_t ulCounter = 0;
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            if (vr::VRSystem()->GetTimeSinceLastVsync(&flSeconds, &ulCounter) &&
                ulCounter != ulLastCounter) {
                ulLastCounter = ulCounter;
                vsyncs.push_back(
                    std::chrono::duration_cast<std::chrono::microseconds>(now).count() -
                    std::llround(double(flSeconds) * 1e6));
            }
            return vsyncs.size() >= unCount;
        });
        return vsyncs;
    }

    CReadOnlySharedBlock<CompositorSharedState_t> m_state;
};

TEST_F(HeadsetPacing, TheVsyncsLieOnTheHeadsetsGridAndTheCompositorsFramesFollowThem) {
    ASSERT_NO_FATAL_FAILURE(StartPacedStreaming());
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_Background), vr::VRInitError_None);

    // Each vsync the driver announced is a whole number of frame periods after the one before.
    // The first is the one that was last before; a vsync missed in between is a whole period too.
    const std::vector<int64_t> vsyncs = CollectVsyncs(12);
    ASSERT_EQ(vsyncs.size(), 12u);
    for (size_t i = 2; i < vsyncs.size(); ++i) {
        const double flPeriods = double(vsyncs[i] - vsyncs[i - 1]) / double(k_nFramePeriodUs);
        EXPECT_GT(flPeriods, 0.5) << "vsync " << i;
        // Read back through a float of seconds and two clocks: within 2 ms of the grid.
        EXPECT_LT(std::abs(flPeriods - std::round(flPeriods)) * double(k_nFramePeriodUs), 2000)
            << "vsync " << i << " is " << flPeriods << " periods after the one before";
    }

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
