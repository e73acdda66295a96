// The streamed headset asks for a new stream, and a frame too big to send asks for one itself:
// each brings a picture that starts a stream, while requests that come too close are skipped.

#include "streamedframes.h"

#include "vendorcontrol/vendorcontrol.h"

using namespace support;

namespace {

class StreamReset : public StreamedFrames {
protected:
    /// Small tiles, so that pictures come often enough for requests to meet pending resets.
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
    const Json::Value before = Video();
    const unsigned unKeys = JsonMember(before, "keys").asUInt();

    // Two requests, one tracking record each, sent back to back: the second reaches the driver
    // well within the encoder's window of 3 s, and before the stream that the first asked for
    // has begun.
    for (const char* pchCounter : {"1", "2"}) {
        ASSERT_EQ(Headset().Run(std::string("field reset ") + pchCounter), "ok");
        ASSERT_EQ(Headset().Run("track"), "ok");
    }
    ASSERT_TRUE(WaitForServerLog("[wgpReset:2 != lastReset:1]"));
    const std::optional<int> key = WaitForKeyFrame(unKeys);
    ASSERT_TRUE(key) << Json_ToCompactString(Video());
    // The next pictures that the encoder started: at most its six slots were under way.
    EXPECT_LE(*key - JsonMember(before, "last").asInt(), 8) << Json_ToCompactString(Video());
    EXPECT_TRUE(WaitForServerLog("Skipping ResetVideoStream because we have one pending."));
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
