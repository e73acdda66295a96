// The streamed headset asks for a new stream, and a frame too big to send asks for one itself:
// each brings a picture that starts a stream, while requests that come too close are skipped.

#include "streamedframes.h"

#include "vendorcontrol/vendorcontrol.h"

using namespace support;

namespace {

class StreamReset : public StreamedFrames {
protected:
    /// Small tiles, so that pictures come often and encode fast.
    StreamReset() {
        SetSetting("driver_tethra", "automaticStreamFormatWidth", false);
        SetSetting("driver_tethra", "streamFormatWidth", 256);
    }

    /// A new stream starts once the encoder's threads have stopped for it, which they do at
    /// once: a thread of theirs that waited for the compositor's present thread, which waits for
    /// them, would hold the stream up for 10 s.
    void ExpectTheEncodersThreadsStoppedForEachStream() const {
        EXPECT_EQ(CountInServerLog("[EOS] Threads never reset."), 0u);
    }
};

TEST_F(StreamReset, AChangedResetCounterBringsAKeyFrameAndASecondRequestSoonAfterIsSkipped) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    ASSERT_TRUE(WaitForDecoded(5));
    const std::optional<CVendorControl> control = CVendorControl::Open();
    ASSERT_TRUE(control);
    const Json::Value before = Video();
    const unsigned unKeys = JsonMember(before, "keys").asUInt();

    // A fast encoder takes a reset up with its next picture and may be done with it before a
    // second request sent right behind the first arrives. While its engine is paused no picture
    // comes out: the driver stops handing pictures over once its few are in flight, so the reset
    // that the first request raises stays pending, or in progress if a picture took it up, until
    // the engine goes on. The second request comes well within the encoder's window of 3 s.
    (*control)->bVideoEncPaused = 1;
    ASSERT_TRUE(WaitFor([&] { return (*control)->unVideoEncWaitingJobs > 0; }));
    for (const char* pchCounter : {"1", "2"}) {
        ASSERT_EQ(Headset().Run(std::string("field reset ") + pchCounter), "ok");
        ASSERT_EQ(Headset().Run("track"), "ok");
    }
    ASSERT_TRUE(WaitForServerLog("[wgpReset:2 != lastReset:1]"));
    EXPECT_TRUE(WaitForServerLog("Skipping ResetVideoStream because we have one pending."));
    (*control)->bVideoEncPaused = 0;

    const std::optional<int> key = WaitForKeyFrame(unKeys);
    ASSERT_TRUE(key) << Json_ToCompactString(Video());
    // Only the pictures under way when the engine paused came before it.
    EXPECT_LE(*key - JsonMember(before, "last").asInt(), 8) << Json_ToCompactString(Video());
    // Pictures go on after the new stream, each one decoded.
    ASSERT_TRUE(WaitForDecoded(5));
    EXPECT_EQ(JsonMember(Video(), "errors").asUInt(), 0u);
    ExpectTheEncodersThreadsStoppedForEachStream();
}

TEST_F(StreamReset, EveryFrameTooBigToSendBringsAKeyFrame) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    ASSERT_TRUE(WaitForDecoded(5));
    const std::optional<CVendorControl> control = CVendorControl::Open();
    ASSERT_TRUE(control);
    // Each time once the stream that the last one brought goes on: a picture made while the
    // link still resets is dropped with the old stream, too big or not.
    for (size_t unTime = 1; unTime <= 2; ++unTime) {
        ASSERT_TRUE(WaitForDecoded(5)) << "time " << unTime;
        const unsigned unKeys = JsonMember(Video(), "keys").asUInt();
        (*control)->unVideoEncOversizedPictures = 1;
        EXPECT_TRUE(WaitFor([&] {
            return CountInServerLog("HandleUnrecoverableError( -22 )") >= unTime;
        })) << "time "
            << unTime;
        EXPECT_TRUE(WaitForKeyFrame(unKeys)) << "time " << unTime;
    }
    EXPECT_GE(CountInServerLog("FAULT: Packet too big!!! Can't send!!! Dropping"), 2u);
    EXPECT_EQ(JsonMember(Video(), "errors").asUInt(), 0u);
    ExpectTheEncodersThreadsStoppedForEachStream();
}

} // namespace
