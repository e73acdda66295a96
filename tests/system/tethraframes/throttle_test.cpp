// The streamed headset holds the driver's frames back: without its acknowledgements the frames in
// flight pile up and the encoder throttles, and when it takes no video at all the driver forces a
// new stream; a frame time too long to pace by is refused. The driver's statistics are read as the
// headset receives them.

#include "streamedframes.h"

#include "tandril/system.h"

#include <chrono>
#include <regex>
#include <vector>

using namespace support;

namespace {

using Clock = std::chrono::steady_clock;

/// How long the driver waits for another accepted video packet before it forces a new stream.
constexpr auto k_acceptTimeout = std::chrono::milliseconds(400);

constexpr std::string_view k_svTimedOut = "Timed out waiting for another accepted video packet, "
                                          "trying to force the stream reset";

class Throttle : public StreamedFrames {
protected:
    /// Small tiles, so that pictures come often and encode fast.
    Throttle() {
        SetSetting("driver_tethra", "automaticStreamFormatWidth", false);
        SetSetting("driver_tethra", "streamFormatWidth", 256);
    }

    /// The PC's values of the statistic as the headset received them, oldest first.
    std::vector<double> Statistic(const std::string& sName) {
        const std::string sReply = Headset().Run("history " + sName);
        Json::Value values;
        std::vector<double> history;
        if (sReply.starts_with("ok ") &&
            Json_ParseString(sReply.substr(3), values) == JsonResult_Ok)
            for (const Json::Value& value : values)
                history.push_back(value.asDouble());
        return history;
    }
    double Latest(const std::string& sName) {
        const std::vector<double> history = Statistic(sName);
        return history.empty() ? -1 : history.back();
    }

    /// The durations that the server's log gives for each throttle that ended, in microseconds.
    std::vector<int> ThrottleEvents() const {
        static const std::regex k_event("THROTTLE EVENT: (-?[0-9]+)");
        const std::string sLog = ReadFile(LogPath("trackhub.txt"));
        std::vector<int> durations;
        for (auto it = std::sregex_iterator(sLog.begin(), sLog.end(), k_event);
             it != std::sregex_iterator(); ++it)
            durations.push_back(std::stoi((*it)[1]));
        return durations;
    }

    unsigned Acknowledgements() { return JsonMember(Video(), "acks").asUInt(); }

    /// Withholds the headset's acknowledgements until a throttle has ended and the headset heard
    /// of a second with skipped frames (bSkipped); says whether a throttle ended, and
    /// unEventsBefore is then the count of throttles that ended before they were last withheld.
    /// To the driver a headset that acknowledges nothing is also one that takes no video: 400 ms
    /// after the last acknowledgement it forces a new stream, which has no frame in flight and so
    /// never throttles. Five frames go out within those 400 ms only while they come faster than
    /// one in 80 ms, which a busy machine's frames may not; a stream forced anew before any
    /// throttle is let recover with acknowledgements, and they are withheld again.
    /// A second's count of skipped frames stands for the next second only, and the headset hears
    /// it when the statistics' round robin, one step for each frame sent, comes to it: frames that
    /// come slowly may pass it by. A stream forced anew after a throttle is therefore withheld
    /// again at its first acknowledgement, so that frames go on being skipped until it is heard.
    bool WithholdAcknowledgementsUntilThrottled(size_t& unEventsBefore, bool& bSkipped) {
        const os::CDeadline deadline(k_patience);
        bSkipped = false;
        bool bThrottled = false;
        while (!deadline.HasPassed()) {
            unEventsBefore = ThrottleEvents().size();
            const size_t unTimeOutsBefore = CountInServerLog(k_svTimedOut);
            if (Headset().Run("acks off") != "ok")
                return false;
            if (!WaitFor(
                    [&] {
                        bSkipped = bSkipped || Latest("nFramesSkippedPS") > 0;
                        // A throttle that ends at the frame that forces the new stream is
                        // logged first.
                        const bool bForced = CountInServerLog(k_svTimedOut) > unTimeOutsBefore;
                        bThrottled = ThrottleEvents().size() > unEventsBefore;
                        return (bThrottled && bSkipped) || bForced;
                    },
                    deadline))
                return bThrottled;
            if (bThrottled && bSkipped)
                return true;
            const unsigned unAcks = Acknowledgements();
            if (Headset().Run("acks on") != "ok")
                return false;
            if (bThrottled ? !WaitFor([&] { return Acknowledgements() > unAcks; }, deadline)
                           : !WaitFor([&] { return Latest("dPresThr") == 1.0; }, deadline) ||
                                 !WaitForDecoded(5))
                return false;
        }
        return bThrottled;
    }
};

/// Whether a step from one value of the factor to the next is the fall that a throttle of d
/// microseconds brings, as the encoder computes it in single precision with its floor. When the
/// driver gives up on the headset at the same frame, that frame goes with the stream that it
/// drops, and the headset hears of the factor only after some frames of recovery with an empty
/// queue (rate 2), each of which the encoder adds the same way.
bool IsThrottleFall(double flBefore, double flAfter, int nMicroseconds) {
    constexpr float k_flRecoveryRate = 2.0f;
    constexpr int k_nMostRecoverySteps = 15;
    float flFactor = std::max(
        float(flBefore) * 50000.0f / (static_cast<float>(nMicroseconds) + 50000.0f), 0.004f);
    for (int nStep = 0; nStep <= k_nMostRecoverySteps && flFactor < 1.0f; ++nStep) {
        if (std::abs(flAfter - double(flFactor)) <= 1e-6)
            return true;
        flFactor += 0.02f * k_flRecoveryRate;
        flFactor += 0.01f * k_flRecoveryRate;
        flFactor += 0.003f * k_flRecoveryRate;
        flFactor = std::min(flFactor, 1.0f);
    }
    return false;
}

TEST_F(Throttle, WithheldAcknowledgementsThrottleTheFramesAndTheFactorFallsAndRecovers) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    ASSERT_TRUE(WaitForDecoded(5));
    ASSERT_TRUE(WaitFor([&] { return Latest("dPresThr") == 1.0; }))
        << testing::PrintToString(Statistic("dPresThr"));
    // A second in which no frame was skipped.
    ASSERT_TRUE(WaitFor([&] { return Latest("nFramesSkippedPS") == 0; }))
        << testing::PrintToString(Statistic("nFramesSkippedPS"));
    // More than four frames in flight throttle: the driver skips frames, and counts them per
    // second.
    size_t unEventsBefore = 0;
    bool bSkipped = false;
    ASSERT_TRUE(WithholdAcknowledgementsUntilThrottled(unEventsBefore, bSkipped))
        << "throttles of " << testing::PrintToString(ThrottleEvents()) << " us, "
        << CountInServerLog(k_svTimedOut) << " streams forced anew";
    EXPECT_TRUE(bSkipped) << testing::PrintToString(Statistic("nFramesSkippedPS"));

    // After 300 ms a throttle ends with its duration logged, and the factor falls by
    // 50000 / (d + 50000) from the value that it held throughout the throttle.
    std::vector<int> events;
    std::vector<double> factors;
    const auto fallen = [&] {
        for (size_t i = 1; i < factors.size(); ++i)
            for (size_t unEvent = unEventsBefore; unEvent < events.size(); ++unEvent)
                if (IsThrottleFall(factors[i - 1], factors[i], events[unEvent]))
                    return true;
        return false;
    };
    EXPECT_TRUE(WaitFor([&] {
        events = ThrottleEvents();
        factors = Statistic("dPresThr");
        return fallen();
    })) << "throttles of "
        << testing::PrintToString(events) << " us, factors " << testing::PrintToString(factors);
    for (size_t unEvent = unEventsBefore; unEvent < events.size(); ++unEvent)
        EXPECT_GE(events[unEvent], 300'000);

    // With acknowledgements again the queue empties and the factor climbs back to 1.
    ASSERT_EQ(Headset().Run("acks on"), "ok");
    EXPECT_TRUE(WaitFor([&] { return Latest("dPresThr") == 1.0; }))
        << testing::PrintToString(Statistic("dPresThr"));
    EXPECT_TRUE(WaitForDecoded(5));
    EXPECT_EQ(JsonMember(Video(), "errors").asUInt(), 0u);
}

TEST_F(Throttle, AHeadsetThatTakesNoVideoIsGivenANewStreamAfter400Milliseconds) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    ASSERT_TRUE(WaitForDecoded(5));
    // The first pictures may come slowly enough to time out once.
    const size_t unTimeOutsBefore = CountInServerLog(k_svTimedOut);

    ASSERT_EQ(Headset().Run("accept off"), "ok");
    // The driver counts from the last acknowledgement that it received, which the headset sent
    // after the last moment at which it had sent fewer.
    unsigned unAcks = Acknowledgements();
    Clock::time_point fewerSeen = Clock::now();
    ASSERT_TRUE(WaitFor([&] {
        const Clock::time_point asked = Clock::now();
        if (const unsigned unNow = Acknowledgements(); unNow != unAcks) {
            unAcks = unNow;
            fewerSeen = asked;
        }
        return CountInServerLog(k_svTimedOut) > unTimeOutsBefore;
    }));
    EXPECT_GE(Clock::now() - fewerSeen, k_acceptTimeout);

    // Once the headset takes video again, the new stream starts. Frames that it dropped may come
    // again first, while the driver still holds them; the headset decodes those only in order,
    // as the old stream's end, and passes over the rest until the new stream's first picture.
    const Json::Value before = Video();
    ASSERT_EQ(Headset().Run("accept on"), "ok");
    ASSERT_TRUE(WaitForKeyFrame(JsonMember(before, "keys").asUInt()))
        << Json_ToCompactString(Video());
    const Json::Value after = Video();
    EXPECT_EQ(JsonMember(after, "outoforder").asUInt(), JsonMember(before, "outoforder").asUInt())
        << "before " << Json_ToCompactString(before) << ", after " << Json_ToCompactString(after);
    ASSERT_TRUE(WaitForDecoded(5));
    EXPECT_EQ(JsonMember(Video(), "errors").asUInt(), JsonMember(before, "errors").asUInt());
}

TEST_F(Throttle, AFrameTimeLongerThanASecondIsRefusedAndFramesGoOnAtTheLastOne) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    ASSERT_TRUE(WaitForDecoded(5));
    // The pacing divides by the frames of a few seconds, of which there would be none.
    ASSERT_EQ(Headset().Run("frametime 2000000"), "ok");
    EXPECT_TRUE(WaitForServerLog("a frame period of 2000000 us is refused; it stays 13889 us"));
    EXPECT_TRUE(WaitForDecoded(30)) << Json_ToCompactString(Video());
    EXPECT_EQ(JsonMember(Video(), "errors").asUInt(), 0u);
    // The headset's display runs at the frame time kept.
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_Background), vr::VRInitError_None);
    EXPECT_NEAR(vr::VRSystem()->GetFloatTrackedDeviceProperty(vr::k_unTrackedDeviceIndex_Hmd,
                                                              vr::Prop_DisplayFrequency_Float),
                1e6 / 13'889, 0.01);
}

} // namespace
