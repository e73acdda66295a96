// Malformed records from the streamed headset, sent over the real link while frames stream: the
// driver logs and drops each one, and the frames go on.

#include "streamedframes.h"

using namespace support;

namespace {

class BadInput : public StreamedFrames {
protected:
    /// Small tiles, so that pictures come often and encode fast.
    BadInput() {
        SetSetting("driver_tethra", "automaticStreamFormatWidth", false);
        SetSetting("driver_tethra", "streamFormatWidth", 256);
    }

    int LastFrame() { return JsonMember(Video(), "last").asInt(); }

    /// No line that the driver logged as fatal, which would have it restarted.
    void ExpectNoFatalLine() const {
        EXPECT_EQ(ReadFile(LogPath("driver_tethra.txt")).find("[Fatal]"), std::string::npos);
        EXPECT_EQ(CountInServerLog("encountered a fatal error"), 0u);
    }
};

struct BadRecord_t {
    const char* pchCommand;
    const char* pchLog; ///< The driver's own log file.
    const char* pchLine;
};

TEST_F(BadInput, ShortAcknowledgementsAndAudioRecordsOfWrongLengthsAreLoggedAndDropped) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    ASSERT_TRUE(WaitForDecoded(5));

    const BadRecord_t k_records[] = {
        {"record 4 15 0", "trackhub.txt", "dropped a frame acknowledgement of 0 bytes"},
        {"record 4 15 6", "trackhub.txt", "dropped a frame acknowledgement of 6 bytes"},
        {"record 12 16 7", "driver_tethra.txt", "[Audio] dropped a record of 7 bytes"},
        {"record 11 16 1023", "driver_tethra.txt", "[Audio] dropped a record of 1023 bytes"},
        {"record 6 8 0", "driver_tethra.txt", "[Audio] dropped a record of 0 bytes"},
    };
    for (const BadRecord_t& bad : k_records) {
        ASSERT_EQ(Headset().Run(bad.pchCommand), "ok") << bad.pchCommand;
        EXPECT_TRUE(WaitForLog(bad.pchLog, bad.pchLine)) << bad.pchCommand;
    }
    EXPECT_TRUE(WaitForDecoded(10)) << Json_ToCompactString(Video());
    ExpectNoFatalLine();
}

TEST_F(BadInput, RetransmitRequestsForUnknownFramesOrPacketIdsAreLoggedAndSkipped) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    ASSERT_TRUE(WaitForDecoded(5));

    // Far ahead of what was sent: its slot holds another frame, or none yet.
    const int nUnknown = (LastFrame() + 1000) & 0xFFFF;
    ASSERT_EQ(Headset().Run("rexmit " + std::to_string(nUnknown) + " 0 1 65535"), "ok");
    EXPECT_TRUE(WaitForServerLog("Warning: retransmit request for unknown message " +
                                 std::to_string(nUnknown) + " (frame number="));

    // Ids beyond every frame's packets, beside one that is there, for a frame still held: the
    // newest decoded, asked for again until the request meets it in its slot.
    EXPECT_TRUE(WaitFor([&] {
        const std::string sFrame = std::to_string(LastFrame());
        (void)Headset().Run("rexmit " + sFrame + " 4096 0 65534");
        return CountInServerLog("retransmit request for frame " + sFrame +
                                " named 2 packet ids above 4095, skipped") > 0;
    }));

    EXPECT_TRUE(WaitForDecoded(10)) << Json_ToCompactString(Video());
    ExpectNoFatalLine();
}

} // namespace
