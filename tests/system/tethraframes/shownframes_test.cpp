// What the streamed headset has shown, as the rest of the system learns it: a process that wants
// to know whether the headset shows what the compositor presented, such as the run of a program
// that saves the headset's last picture, reads the present time of the newest frame that the
// headset acknowledged. A headset that has decoded a frame but not acknowledged it is a stream
// that runs behind, as on a busy machine: the frame counts as not shown yet.

#include "streamedframes.h"

#include "os/clock.h"
#include "tandril/propertyaccessor.h"

using namespace support;

namespace {

class ShownFrames : public StreamedFrames {
protected:
    /// The performance counter at which the compositor presented the newest frame that the
    /// headset has shown; 0 before the first.
    static int64_t ShownPresentTicks() {
        return static_cast<int64_t>(
            vr::CPathAccessor(vr::VRPaths())
                .Get<uint64_t>(vr::k_ulRootPathContainer, "/link_stream_shown_present_time"));
    }
};

TEST_F(ShownFrames, AFrameCountsAsShownOnlyOnceTheHeadsetHasAcknowledgedIt) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_Utility), vr::VRInitError_None);
    ASSERT_TRUE(WaitForDecoded(3)) << Json_ToCompactString(Video());

    // Every acknowledgement from now on is of a frame decoded, and so presented, before now; the
    // frames that come meanwhile are decoded, and the stream is reset for want of answers.
    ASSERT_EQ(Headset().Run("acks off"), "ok");
    const int64_t nHeld = os::GetTicks();
    EXPECT_TRUE(WaitForDecoded(6)) << Json_ToCompactString(Video());
    EXPECT_GT(ShownPresentTicks(), 0);
    EXPECT_LT(ShownPresentTicks(), nHeld);

    // A frame that the compositor presents from now on is shown once it has come through.
    ASSERT_EQ(Headset().Run("acks on"), "ok");
    const int64_t nAnswering = os::GetTicks();
    EXPECT_TRUE(WaitFor([&] { return ShownPresentTicks() >= nAnswering; }))
        << Json_ToCompactString(Video());
    EXPECT_LT(ShownPresentTicks(), os::GetTicks());
}

} // namespace
