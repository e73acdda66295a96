// The session server between the headset program and the server that runs the streaming driver,
// each a process.

#include "support/tethra/tethrasystem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace support;

namespace {

class StreamedSession : public TethraSystem {
protected:
    // Reads the whole log anew at each call, so a poll sees lines added since the last one. A file
    // that cannot be opened gives an empty string.
    std::string ServerLog() const {
        std::ifstream file(LogPath("trackhub.txt"));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    size_t CountInLog(std::string_view svText) const {
        const std::string sLog = ServerLog();
        size_t unCount = 0;
        for (size_t unAt = sLog.find(svText); unAt != std::string::npos;
             unAt = sLog.find(svText, unAt + 1))
            ++unCount;
        return unCount;
    }
    // The object that LockTracking returns lives until the end of the full expression, so the
    // sample is copied out before it is released.
    vr::PoseSample_t HeadsetSample() {
        return ReadShared(Server().LockTracking()->currentSamples[0]);
    }
    // "ok 2" gives 2. An answer without "ok " gives -1, which equals no count that a test waits
    // for, so a poll simply goes on.
    static int Heard(CHeadsetProgram& headset, int nId) {
        const std::string sAnswer = headset.Run("heard " + std::to_string(nId));
        return sAnswer.starts_with("ok ") ? std::stoi(sAnswer.substr(3)) : -1;
    }
};

// The same pose is tracked under version 9 and then version 10. The headset must be added under
// the first, but its pose may become valid only under the second.
TEST_F(StreamedSession, TrackingOfAnotherVersionAddsTheHeadsetOnceAndMovesNoPose) {
    StartTethra();
    CHeadsetProgram headset = StartHeadset();
    ASSERT_TRUE(headset.Ready());
    ASSERT_EQ(headset.Run("statics"), "ok");
    ASSERT_EQ(headset.Run("field version 9"), "ok");
    ASSERT_EQ(headset.Run("pose head 0.1 1.6 -0.3"), "ok");
    ASSERT_EQ(headset.Run("rate 90"), "ok");
    ASSERT_TRUE(WaitFor(
        [&] { return Server().LockTracking()->devices[0].eClass == vr::TrackedDeviceClass_HMD; }));

    // Records that the driver has read: it answered an echo sent after them.
    for (int n = 0; n < 3; ++n)
        ASSERT_EQ(headset.Run("track"), "ok");
    // Without this wait, the check below could pass merely because the records had not been read
    // yet.
    ASSERT_TRUE(WaitUntilAnswered(headset));
    EXPECT_FALSE(HeadsetSample().bPoseValid);

    ASSERT_EQ(headset.Run("field version 10"), "ok");
    ASSERT_TRUE(WaitFor([&] {
        const vr::PoseSample_t sample = HeadsetSample();
        return sample.bPoseValid && std::abs(sample.vPosition.v[0] - 0.1) < 0.001;
    }));
    // Counted at the end, so that an activation repeated by the change of version would show as 2.
    EXPECT_EQ(CountInLog("TRLDriver::ActivateHMDNow()"), 1u);
}

// Heard gives a running total, so the value must reach 1 after the first session and 2 after the
// second. The waits ask for equality: a value sent twice for one session could overshoot and fail.
TEST_F(StreamedSession, ANewHeadsetSessionGetsTheStateValuesAgain) {
    // The headset's shutdown time-out (value 39), which the driver pushes for each new session
    // and which does not change between them.
    constexpr int k_nStateValue = 39;
    StartTethra();
    CHeadsetProgram headset = StartHeadset();
    ASSERT_TRUE(headset.Ready());
    ASSERT_EQ(headset.Run("listen 39"), "ok");
    ASSERT_EQ(headset.Run("rate 30"), "ok");
    ASSERT_TRUE(WaitUntilAnswered(headset));

    ASSERT_EQ(headset.Run("session 4660"), "ok");
    ASSERT_TRUE(WaitForServerLog("New Session detected; Invalidating."));
    ASSERT_TRUE(WaitFor([&] { return Heard(headset, k_nStateValue) == 1; }));

    ASSERT_EQ(headset.Run("session 22136"), "ok");
    // The first session's line is still in the log, so only a count of 2 proves that the second
    // was noticed.
    ASSERT_TRUE(WaitFor([&] { return CountInLog("New Session detected; Invalidating.") == 2; }));
    ASSERT_TRUE(WaitFor([&] { return Heard(headset, k_nStateValue) == 2; }));
}

TEST_F(StreamedSession, AStreamedRunQuitsOnceTheHeadsetHasBeenSilentForTheTimeout) {
    // The variable and the setting are made before StartTethra, so that the processes it starts
    // find them.
    SetVariable("QuarnStreaming", "1");
    SetSetting("driver_tethra", "wirelessShutdownTimeout", 5);
    StartTethra();
    CHeadsetProgram headset = StartHeadset();
    ASSERT_TRUE(headset.Ready());
    ASSERT_EQ(headset.Run("statics"), "ok");
    ASSERT_EQ(headset.Run("rate 90"), "ok");
    // The connection has to be seen active before the silence begins, since the test is about the
    // change from active to inactive.
    ASSERT_TRUE(WaitForServerLog("Connection active at"));
    ASSERT_EQ(headset.Run("silence on"), "ok");
    ASSERT_TRUE(WaitForServerLog("Connection inactive at"));
    ASSERT_TRUE(WaitForServerLog("seconds. Sending quit event."));
    EXPECT_TRUE(WaitForServerExit());
}

} // namespace
