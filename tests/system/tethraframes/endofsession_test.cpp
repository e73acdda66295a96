// The user quits the system while the streamed headset shows paced frames: the driver tells the
// headset that the session ends, again and again for a short while so that one gets through a
// lossy link, and then stops its session.

#include "streamedframes.h"

#include "os/slowdown.h"

#include "tandril/controlpanel.h"

using namespace support;

namespace {

/// One end-of-session record a millisecond for 100 ms. A loaded machine's sending thread sleeps
/// longer than its millisecond, a sanitizer build's many times over: there the end need only
/// be repeated.
constexpr int k_nFewestEnds = os::k_nBuildSlowdown > 1 ? 2 : 20;
constexpr int k_nMostEnds = 110;

class EndOfSession : public StreamedFrames {};

TEST_F(EndOfSession, QuittingTheSystemRepeatsTheEndOfTheSessionForItsLastFramesThenStopsIt) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    ASSERT_TRUE(WaitForDecoded(5));
    EXPECT_EQ(Headset().Received()["endofsession"].asInt(), 0);

    // As the status application's exit does: a client asks for every process to quit.
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_Background), vr::VRInitError_None);
    ASSERT_TRUE(vr::VRControlPanel()->QuitProcess(0));
    vr::VR_ShutdownInternal();
    ASSERT_EQ(WaitForServerExit(), 0);

    const int nEnds = Headset().Received()["endofsession"].asInt();
    EXPECT_GE(nEnds, k_nFewestEnds);
    EXPECT_LE(nEnds, k_nMostEnds);
    // The repeats end, and then the session itself stops.
    const std::string sLog = ReadFile(LogPath("trackhub.txt"));
    const size_t unShutdown = sLog.find("TRLServer::Shutdown()");
    ASSERT_NE(unShutdown, std::string::npos);
    const size_t unRootStopped = sLog.find("TRLRoot::Shutdown() complete", unShutdown);
    EXPECT_NE(unRootStopped, std::string::npos);
}

} // namespace
