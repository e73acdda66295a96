// The streaming driver in a running server, the standalone headset program and the lossy relay,
// each a process of its own.

#include "support/tethra/tethrasystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace support;
using testing::MatchesRegex;

namespace {

class TethraMid : public TethraSystem {
protected:
    TethraMid() : TethraSystem("mid") {}
};

TEST_F(TethraMid, TheHeadsetReachesTheDriverThroughTheRelayAndIsAnswered) {
    StartTethra();
    EXPECT_THAT(ConnectionText(),
                MatchesRegex("~10400~[0-9]+~[01],[01],1~~~~MID0[A-Za-z0-9_-]{43}="));
    CProxyProgram proxy = StartProxy();
    ASSERT_NE(proxy.Port(), 0);
    ASSERT_EQ(proxy.Run("set up loss 20"), "ok");
    ASSERT_EQ(proxy.Run("set down loss 20"), "ok");
    CHeadsetProgram headset = StartHeadset({}, &proxy);
    ASSERT_TRUE(headset.Ready());
    ASSERT_EQ(headset.Run("statics"), "ok");
    ASSERT_EQ(headset.Run("rate 60"), "ok");
    // Tracking made the headset the driver's peer, which answers its echo requests; a request
    // or its answer may be lost on the way.
    ASSERT_TRUE(WaitUntilAnswered(headset));
    EXPECT_TRUE(headset.Received()["notices"].isNull());
    EXPECT_GT(proxy.Counters()["up"]["forwarded"].asInt(), 0);
}

TEST_F(TethraMid, TheHeadsetsFrameTimeReachesTheDriver) {
    StartTethra();
    CHeadsetProgram headset = StartHeadset();
    ASSERT_TRUE(headset.Ready());
    ASSERT_EQ(headset.Run("statics"), "ok");
    ASSERT_EQ(headset.Run("rate 60"), "ok");
    ASSERT_TRUE(WaitUntilAnswered(headset));
    ASSERT_EQ(headset.Run("frametime 33333"), "ok");
    EXPECT_TRUE(WaitForLog("trackhub.txt", "VTE_REQ_FRAMETIME_US = 33333"));
}

class TethraAes : public TethraSystem {
protected:
    TethraAes() : TethraSystem("aes") {}
};

TEST_F(TethraAes, AWrongKeyIsRefusedWithNotices) {
    StartTethra();
    EXPECT_THAT(ConnectionText(), MatchesRegex(".*~~~~AES0[A-Za-z0-9_-]{43}="));
    CHeadsetProgram headset = StartHeadset({"--wrong-key"});
    ASSERT_TRUE(headset.Ready());
    ASSERT_EQ(headset.Run("rate 500"), "ok");
    ASSERT_TRUE(WaitFor([&] { return headset.Received()["notices"].size() >= 2; }));
    const Json::Value received = headset.Received();
    for (const Json::Value& notice : received["notices"])
        EXPECT_THAT(notice.asUInt(), testing::AnyOf(16u, 17u));
}

} // namespace

namespace {

int CountNotices(const Json::Value& received, uint32_t unCode) {
    int nCount = 0;
    for (const Json::Value& notice : received["notices"])
        nCount += notice.asUInt() == unCode;
    return nCount;
}

TEST_F(TethraMid, ASecondHostIsToldTheLinkIsTakenUntilThePeerFallsSilent) {
    StartTethra();
    CHeadsetProgram peer = StartHeadset();
    ASSERT_TRUE(peer.Ready());
    ASSERT_EQ(peer.Run("rate 60"), "ok");
    ASSERT_TRUE(WaitUntilAnswered(peer));

    CHeadsetProgram second = StartHeadset({"--bind", "127.0.0.2"});
    ASSERT_TRUE(second.Ready());
    ASSERT_EQ(second.Run("rate 60"), "ok");
    // Once the peer has been accepted for 4 s, the second host is refused while it is active.
    ASSERT_TRUE(WaitFor([&] { return CountNotices(second.Received(), 19) > 0; }));
    const os::CDeadline measureFrom = std::chrono::hours(1);
    EXPECT_EQ(second.Received()["echo"].asInt(), 0); // answers go to the peer

    // Silent for 3 s, the peer loses the link to the host that keeps sending.
    ASSERT_EQ(peer.Run("silence on"), "ok");
    ASSERT_TRUE(WaitUntilAnswered(second));
    // At most one notice per 500 ms, however fast the second host sends.
    const auto elapsed = std::chrono::hours(1) - measureFrom.Remaining();
    const int nMost = static_cast<int>(elapsed / std::chrono::milliseconds(500)) + 2;
    EXPECT_LE(CountNotices(second.Received(), 19), nMost);
}

} // namespace
