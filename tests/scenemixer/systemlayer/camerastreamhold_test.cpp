#include "scenemixer/systemlayer/camerastreamhold.h"

#include "scenemixer/systemlayer/countingcamera.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

namespace {

TEST(CameraStreamHold, AStreamIsAskedForOnceWhileItRunsAndLetGoOnce) {
    CCountingCamera camera(1);
    CCameraStreamHold hold(7);
    for (int nFrame = 0; nFrame < 3; ++nFrame)
        EXPECT_TRUE(hold.Want(&camera, true));
    for (int nFrame = 0; nFrame < 3; ++nFrame)
        EXPECT_FALSE(hold.Want(&camera, false));
    EXPECT_EQ(camera.m_nAsks, 1);
    EXPECT_EQ(camera.m_nReleases, 1);
    EXPECT_FALSE(hold.Want(nullptr, true)) << "without a camera there is no stream";
}

// A stream refused once, as when the server was too slow to answer, is asked for again while it
// is wanted, but not at every frame.
TEST(CameraStreamHold, ARefusedStreamIsAskedForAgainOnceASecondWhileWanted) {
    CCountingCamera camera(2);
    CCameraStreamHold hold(7);
    const os::CDeadline aSecond = CCameraStreamHold::k_askAgainAfter;
    EXPECT_FALSE(hold.Want(&camera, true));
    EXPECT_TRUE(support::WaitFor([&] { return hold.Want(&camera, true); }));
    EXPECT_TRUE(aSecond.HasPassed()) << "asked again before a second had passed";
    EXPECT_EQ(camera.m_nAsks, 2);

    // Wanted anew, a stream that was refused is asked for at once.
    CCountingCamera busy(2);
    CCameraStreamHold other(8);
    EXPECT_FALSE(other.Want(&busy, true));
    other.Want(&busy, false);
    EXPECT_TRUE(other.Want(&busy, true));
    EXPECT_EQ(busy.m_nReleases, 0) << "let go of a stream that it never had";
}

} // namespace
