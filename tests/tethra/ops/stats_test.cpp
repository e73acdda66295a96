#include "tethra/devices/fakes/fakeframestatshost.h"
#include "tethra/driver_tethra/session/trldriverfiles.h"
#include "tethra/driver_tethra/session/trldriverlog.h"
#include "tethra/driver_tethra/session/trlframelog.h"
#include "tethra/driver_tethra/session/trlframestats.h"
#include "tethra/driver_tethra/session/trlratemode.h"
#include "tethra/driver_tethra/session/trlsessionrow.h"
#include "tethra/driver_tethra/session/trlslidingwindow.h"
#include "tethra/driver_tethra/session/trlsoundmonitor.h"
#include "tethra/driver_tethra/session/trlstatstable.h"

#include "support/logcapture.h"
#include "support/mailboxhere.h"
#include "support/paths/pathsystem.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/mailbox/vrmailboxserver.h"
#include "vrcore/json.h"

#include <gmock/gmock.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

using testing::ElementsAre;

std::vector<std::string> Names(std::span<const TRLStatisticRecord_t> records) {
    std::vector<std::string> names;
    for (const TRLStatisticRecord_t& record : records)
        names.emplace_back(record.name, strnlen(record.name, sizeof(record.name)));
    return names;
}

TRLStatisticRecord_t Statistic(std::string_view svName, double flValue, int32_t nTime) {
    TRLStatisticRecord_t record{};
    std::memcpy(record.name, svName.data(), std::min(svName.size(), sizeof(record.name)));
    record.value = flValue;
    record.nUpdateTime = nTime;
    return record;
}

TEST(StatsTable, OnlyChangedValuesQueueForThePeerAfterTheRoundRobinName) {
    TRLStatsTable stats;
    stats.SetValue("aFirst", 0); // New at 0: no change.
    stats.SetValue("bSecond", 1);
    stats.SetValue("bSecond", 1);
    stats.SetValue("cThird", 2);
    stats.SetValue("dFourth", 3);
    std::array<TRLStatisticRecord_t, 4> records{};
    EXPECT_EQ(stats.FillStatistics(records), 4u);
    EXPECT_THAT(Names(records), ElementsAre("aFirst", "bSecond", "cThird", "dFourth"));
    EXPECT_EQ(records[3].value, 3);
    // Nothing changed since: every record follows the round robin.
    stats.FillStatistics(records);
    EXPECT_THAT(Names(records), ElementsAre("bSecond", "cThird", "dFourth", "aFirst"));
}

TEST(StatsTable, ALocalValueWinsAndReceivedNamesAreCutAtTwentyBytes) {
    TRLStatsTable stats;
    stats.SetValue("sPingMS", 4);
    const std::array<TRLStatisticRecord_t, 3> received{Statistic("sPingMS", 40, 100),
                                                       Statistic("cTwentyCharacterName", 7, 1000),
                                                       Statistic("", 1, 1)};
    stats.ReceiveStatistics(received, 500);
    EXPECT_EQ(stats.GetValue("sPingMS"), 4);
    EXPECT_EQ(stats.GetValue("cTwentyCharacterName"), 7);
    EXPECT_EQ(stats.GetUpdateTime("cTwentyCharacterName"), 1500);
    // Received values are not sent back.
    std::array<TRLStatisticRecord_t, 2> records{};
    stats.FillStatistics(records);
    EXPECT_THAT(Names(records), ElementsAre("cTwentyCharacterName", "sPingMS"));
}

TEST(StatsTable, TextStatisticsAreFoundByTheirPlainName) {
    TRLStatsTable stats;
    std::array<char, 8> text{'C', 'B', 'R'};
    const std::array<TRLStatisticRecord_t, 1> received{
        Statistic("\xc3odecSet", std::bit_cast<double>(text), 0)};
    stats.ReceiveStatistics(received, 0);
    EXPECT_TRUE(stats.HasStatistic("CodecSet"));
    EXPECT_EQ(stats.GetPeerText("CodecSet", "none"), "CBR");
    EXPECT_FALSE(stats.HasStatistic("CodecSetOVR"));
    EXPECT_EQ(stats.GetPeerText("CodecSetOVR", "none"), "none");
}

TEST(SessionUtilities, RateModesAreNamedExactly) {
    const std::map<std::string, int32_t> k_modes{{"Classic", 0}, {"CBR", 1}, {"VBR", 2},
                                                 {"TEST", 3},    {"cbr", 4}, {"", 4}};
    for (const auto& [sName, nMode] : k_modes)
        EXPECT_EQ(TRLRateModeFromName(sName), nMode) << sName;
    EXPECT_EQ(TRLGetFileWriteTime("/nonexistent/file"), -1);
    EXPECT_EQ(TRLFormatString("%s", std::string(20000, 'x').c_str()), "");
}

TEST(SessionUtilities, AFileThatOpensButCannotBeReadIsLoggedAndEmpty) {
    const support::CLogCapture log;
    EXPECT_EQ(TRLReadWholeFile("/nonexistent/file"), "");
    EXPECT_FALSE(log.Contains("Bytes read invalid."));
    // A folder opens for reading, and every read of it fails.
    const std::string sFolder = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(TRLReadWholeFile(sFolder), "");
    EXPECT_TRUE(log.Contains("Error reading " + sFolder + ": Bytes read invalid."));
}

TEST(SoundMonitor, MonoSamplesAreKeptDoubled) {
    TRLStatsTable stats;
    TRLSoundMonitor monitor(stats);
    std::vector<int16_t> samples(200);
    for (size_t unSample = 0; unSample < samples.size(); ++unSample)
        samples[unSample] = static_cast<int16_t>(unSample);
    monitor.AddSamples(samples, samples.size(), 1);
    EXPECT_EQ(monitor.GetTotalSamples(), 200u);
    EXPECT_EQ(monitor.GetKeptFrameCount(), 128u);
    EXPECT_EQ(monitor.GetKeptFrame(127), (std::pair<int16_t, int16_t>(127, 127)));
    EXPECT_TRUE(monitor.Update());
    monitor.AddSamples(samples, samples.size(), 0);
    EXPECT_EQ(monitor.GetTotalSamples(), 200u);
}

/// The session as the frame statistics see it: a clock that is 1000 us ahead on the headset.
struct CFrameHost : fakes::CFrameStatsHost {
    CFrameHost() : CFrameStatsHost(11111) {
        unHeadsetAheadUs = 1000;
        nRoundTripUs = 3000;
    }
};

class FrameStats : public testing::Test {
protected:
    /// One frame sent at the time, with the ping in the statistics.
    void SendFrame(uint32_t unFrameId, uint32_t unTime, double flPingMs) {
        m_stats.SetValue("cPingAMS", flPingMs);
        m_frames.FrameStart(unFrameId, unTime - 3000, 0);
        m_frames.EncodeStart(unFrameId, unTime - 2500);
        m_frames.OnFrameSendStart(unFrameId, static_cast<uint16_t>(unFrameId), unTime);
    }

    TRLStatsTable m_stats;
    CFrameHost m_host;
    TRLFrameStats m_frames{m_host, m_stats};
};

TEST_F(FrameStats, PingsAreBinnedPerWindowLinearlyAndLogarithmically) {
    struct Case_t {
        double flPingMs;
        size_t unLinearBin;
        size_t unLogBin;
    };
    for (const Case_t& test : {Case_t{2.5, 2, 9}, Case_t{0.5, 0, 0}, Case_t{40, 40, 29}}) {
        SCOPED_TRACE(test.flPingMs);
        TRLFrameStats frames(m_host, m_stats);
        m_stats.SetValue("cPingAMS", test.flPingMs);
        frames.FrameStart(1, 1000, 0);
        frames.OnFrameSendStart(1, 1, 1000);
        // The next window's first send bins the window before it.
        frames.OnFrameSendStart(2, 2, 1000 + 50001);
        EXPECT_EQ(frames.m_pingHistogram[test.unLinearBin], 1u);
        EXPECT_EQ(frames.m_logPingHistogram[test.unLogBin], 1u);
    }
    EXPECT_FLOAT_EQ(m_host.paths["/transferlatencyms"], 40);
}

TEST_F(FrameStats, AFrameOverwrittenInTheRingOnlyCountsInTheWindows) {
    SendFrame(5, 100000, 1);
    EXPECT_EQ(m_frames.m_encodeToSendHistogram[5], 1u);
    EXPECT_EQ(m_frames.m_coarseEncodeToSendHistogram[1], 1u);
    for (uint32_t unFrame = 6; unFrame < 6 + TRLFrameStats::k_unRingSize; ++unFrame)
        m_frames.FrameStart(unFrame, 200000, 0);
    EXPECT_FALSE(m_frames.FindFrame(5));
    m_frames.OnFrameSendStart(5, 5, 400000);
    EXPECT_EQ(m_frames.m_encodeToSendHistogram[5], 1u);
    EXPECT_EQ(m_frames.m_pingHistogram[1], 2u);
}

TEST_F(FrameStats, ATenByteAcknowledgementUsesItsFirstTwoPairs) {
    SendFrame(1, 100000, 1);
    SendFrame(2, 110000, 1);
    m_frames.EncodeEnd(2, 108000);
    std::array<std::byte, 32> ack{};
    const auto put = [&ack](size_t unOffset, auto value) {
        std::memcpy(ack.data() + unOffset, &value, sizeof(value));
    };
    put(4, uint16_t{10});
    put(2, uint16_t{1});       // pair 1: frame 1 shown
    put(8, uint32_t{121000});  // at 120000 on our clock
    put(6, uint16_t{2});       // pair 2: frame 2 acknowledged
    put(12, uint32_t{115000}); // at 114000
    put(16, uint16_t{2});      // pair 3, beyond the length
    put(20, uint32_t{999999});
    m_frames.OnFrameAck(ack);

    EXPECT_EQ(m_frames.FindFrame(1)->unDisplayTime2, 120000u);
    EXPECT_EQ(m_frames.FindFrame(2)->unAckTime2, 114000u);
    EXPECT_EQ(m_frames.FindFrame(2)->unDisplayTime1, 0u);
    EXPECT_EQ(m_frames.m_ackLatencyHistogram[6], 1u);
    EXPECT_EQ(m_frames.GetDeadlineOffsetCount(), 0u) << "the target time lies far behind";
    EXPECT_NEAR(m_frames.GetLastPhase(), ((4000 + 120000) % 11111) / 11111.0, 1e-6);

    // A record cut short is not read past its end.
    m_frames.OnFrameAck(std::span(ack).first(12));
}

TEST_F(FrameStats, TheHostHearsWhenEachFrameThatTheHeadsetShowedWasSubmitted) {
    // Frames 1 to 3 submitted at 100000, 110000 and 120000; frame 4 was sent without a submit.
    for (uint32_t unFrame = 1; unFrame <= 3; ++unFrame) {
        SendFrame(unFrame, 90'000 + 10'000 * unFrame, 1);
        m_frames.FrameSubmitted(unFrame, 90'000 + 10'000 * unFrame, 0);
    }
    SendFrame(4, 130'000, 1);
    struct Case_t {
        const char* pchWhat;
        uint16_t usShown; ///< The frame that the acknowledgement's first pair names.
        std::vector<uint32_t> heard;
    };
    const Case_t k_cases[] = {
        {"the first", 2, {110'000}},
        {"late: older than the one shown before", 1, {110'000, 100'000}},
        {"a newer one", 3, {110'000, 100'000, 120'000}},
        {"one never submitted", 4, {110'000, 100'000, 120'000}},
        {"one never sent", 77, {110'000, 100'000, 120'000}},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.pchWhat);
        std::array<std::byte, 16> ack{};
        const auto put = [&ack](size_t unOffset, auto value) {
            std::memcpy(ack.data() + unOffset, &value, sizeof(value));
        };
        put(4, uint16_t{8});
        put(2, test.usShown);
        put(6, test.usShown);
        m_frames.OnFrameAck(ack);
        EXPECT_EQ(m_host.shownSubmitTimes, test.heard);
    }
}

TEST_F(FrameStats, DeadlineOffsetsBeyondHalfAPeriodCountAsEarlyOrLate) {
    // How much earlier than its target each frame was shown (negative: later); the host's
    // period is 11111 us, so half of it is 5555.
    const int32_t offsets[] = {8000, -8000, 0, 3000, 9000};
    uint32_t unFrame = 1;
    for (const int32_t nOffset : offsets) {
        const uint32_t unTime = 100'000 * unFrame;
        const uint32_t unShown = unTime + 20'000;
        SendFrame(unFrame, unTime, 1);
        m_frames.FrameSubmitted(unFrame, unTime, unShown + static_cast<uint32_t>(nOffset));
        // The headset's clock is 1000 us ahead: pair 1 acknowledges the frame, pair 3 says
        // when it was shown.
        std::array<std::byte, 24> ack{};
        const auto put = [&ack](size_t unOffset, auto value) {
            std::memcpy(ack.data() + unOffset, &value, sizeof(value));
        };
        put(4, uint16_t{12});
        put(2, static_cast<uint16_t>(unFrame));
        put(8, unTime + 11'000);
        put(16, static_cast<uint16_t>(unFrame));
        put(20, unShown + 1000);
        m_frames.OnFrameAck(ack);
        ++unFrame;
    }
    ASSERT_EQ(m_frames.GetDeadlineOffsetCount(), std::size(offsets));
    EXPECT_EQ(m_frames.CountDeadlineOffsetsBeyond(5555, 64), (std::pair<size_t, size_t>{2, 1}));
    // The newest two only: 3000 and 9000.
    EXPECT_EQ(m_frames.CountDeadlineOffsetsBeyond(5555, 2), (std::pair<size_t, size_t>{1, 0}));
}

TEST_F(FrameStats, PacketPassesAreBinnedEveryTwoSeconds) {
    m_frames.UpdatePacketPass(2000001, 100, 95.4);
    m_frames.UpdatePacketPass(2000002, 50, 50); // Within two seconds: not binned.
    EXPECT_EQ(m_frames.m_clientFailHistogram[0], 1u);
    EXPECT_EQ(m_frames.m_serverFailHistogram[10], 1u);
    EXPECT_EQ(m_frames.m_serverFailHistogram.ToText(10),
              R"({"data":[0,0,0,0,0,0,0,0,0,0],"version":1})");
}

class CRowSource final : public ITRLSessionRowSource {
public:
    bool IsHeadsetActive() const override { return bActive; }
    bool IsWirelessHost() const override { return true; }
    std::string GetHostMacPrefix() const override { return "AA:BB:CC"; }
    std::string GetRouterMacPrefix() const override { return "11:22:33"; }
    std::string GetRequestedEncryptionMode() const override { return "mid"; }
    int32_t GetEncoderQueueOverflows() const override { return 2; }
    std::optional<bool> GetLinkQoS() const override { return std::nullopt; }
    int32_t GetControllerClicks() const override { return 3; }
    int32_t GetHandTrackingClicks() const override { return 4; }
    int32_t GetHeadsetButtonChanges() const override { return 5; }

    bool bActive = false;
};

/// The server's mailboxes, with a switch that has every send refused, as a mailbox service
/// that is gone does.
class CRefusingMailboxes final : public vr::IVRMailbox {
public:
    explicit CRefusingMailboxes(vr::IVRPaths& paths) : m_server(paths) {}

    vr::EVRMailboxError RegisterMailbox(const char* pchName, vr::MailboxHandle_t* pulHandle,
                                        char* pchUniqueName, uint32_t unUniqueNameSize) override {
        return m_server.RegisterMailbox(pchName, pulHandle, pchUniqueName, unUniqueNameSize);
    }
    vr::EVRMailboxError UnregisterMailbox(vr::MailboxHandle_t ulHandle) override {
        return m_server.UnregisterMailbox(ulHandle);
    }
    vr::EVRMailboxError SendMailboxMessage(vr::MailboxHandle_t ulFrom, const char* pchTo,
                                           const char* pchText) override {
        return bRefuse ? vr::VRMailboxError_InternalFailure
                       : m_server.SendMailboxMessage(ulFrom, pchTo, pchText);
    }
    vr::EVRMailboxError GetNextMessage(vr::MailboxHandle_t ulHandle, char* pchBuffer,
                                       uint32_t unBufferSize, uint32_t* punNeededSize) override {
        return m_server.GetNextMessage(ulHandle, pchBuffer, unBufferSize, punNeededSize);
    }

    bool bRefuse = false;

private:
    CVRMailboxServer m_server;
};

class SessionRow : public support::PathSystem {
protected:
    SessionRow() {
        support::ServeMailboxHere(m_mailboxes);
        EXPECT_EQ(m_driver.Register("trl/driver"), vr::VRMailboxError_None);
    }
    ~SessionRow() override {
        m_driver.Unregister();
        m_collector.Unregister();
        ClearInterfaceContext();
    }

    size_t Rows() {
        size_t unRows = 0;
        for (Json::Value message; m_collector.GetNextMessage(message) == vr::VRMailboxError_None;) {
            m_lastRow = message;
            ++unRows;
        }
        return unRows;
    }

    CRefusingMailboxes m_mailboxes{m_pathManager};
    CVRMailbox m_driver;
    CVRMailbox m_collector;
    Json::Value m_lastRow;
    TRLStatsTable m_stats;
    CFrameHost m_host;
    TRLFrameStats m_frames{m_host, m_stats};
    CRowSource m_source;
    TRLSessionRow m_row;
    support::CLogCapture m_log;
};

TEST_F(SessionRow, RowsGoEveryTenSecondsOnceTheHeadsetIsActive) {
    ASSERT_EQ(m_collector.Register("ogs"), vr::VRMailboxError_None);
    EXPECT_FALSE(m_row.Update(30, m_source, m_frames, m_driver));
    m_source.bActive = true;
    for (double flSeconds : {31.0, 35.0, 40.9, 41.0, 45.0, 51.5})
        m_row.Update(flSeconds, m_source, m_frames, m_driver);
    EXPECT_EQ(Rows(), 3u);

    EXPECT_EQ(JsonGetString(m_lastRow, "type"), "session_ogs_row");
    EXPECT_EQ(JsonGetString(m_lastRow, "table"), "LumetraDriverTethra");
    EXPECT_EQ(JsonGetString(m_lastRow, "session_id_field_name"), "SessionID");
    const Json::Value& fields = JsonGetObject(m_lastRow, "fields");
    EXPECT_EQ(JsonGetString(fields, "ReqEncMode"), "mid_abw3");
    EXPECT_FALSE(JsonGetBool(fields, "WiredSession", true));
    EXPECT_TRUE(JsonGetBool(fields, "WirelessHost"));
    EXPECT_EQ(JsonGetString(fields, "RouterMacPrefix"), "11:22:33");
    EXPECT_FALSE(JsonHasMember(fields, "QoSEnabled"));
    EXPECT_EQ(JsonGetInt32(fields, "CtrlFClk"), 5);
    Json::Value histogram;
    ASSERT_EQ(Json_ParseString(JsonGetString(fields, "EncTimeHist"), histogram), JsonResult_Ok);
    EXPECT_EQ(JsonGetArray(histogram, "data").size(), 12u);
}

TEST_F(SessionRow, AFailedSendLogsOnceAndEndsTheRows) {
    ASSERT_EQ(m_collector.Register("ogs"), vr::VRMailboxError_None);
    m_source.bActive = true;
    m_mailboxes.bRefuse = true;
    EXPECT_FALSE(m_row.Update(10, m_source, m_frames, m_driver));
    EXPECT_TRUE(m_row.IsSwitchedOff());
    m_mailboxes.bRefuse = false;
    EXPECT_FALSE(m_row.Update(20, m_source, m_frames, m_driver));
    EXPECT_EQ(Rows(), 0u);
    const std::string sLog = m_log.Text();
    EXPECT_EQ(sLog.find("Failed to send OGS row update"),
              sLog.rfind("Failed to send OGS row update"));
    EXPECT_NE(sLog.find("Failed to send OGS row update"), std::string::npos);
}

class FrameLog : public support::PrivateSystem {};

TEST_F(FrameLog, TheDumpHoldsClosedRecordsOldestFirst) {
    TRLStatsTable stats;
    stats.SetValue("sChannel", 149);
    stats.SetValue("sRFTXRate", 0x2a);
    TRLFrameLog log(stats);
    log.AddBytes(TRLTraffic_Wire, 1400);
    log.AddBytes(TRLTraffic_Encode, 1000);
    log.SetFlag(3);
    log.Advance(
        {.unEstimatedPing = 2500, .unFramesToThrottle = 1, .headPose = {0, 0, 0, 1, 1, 2, 3}});
    log.AddBytes(TRLTraffic_Wire, 600);
    log.Advance({});
    EXPECT_EQ(log.BytesInWindow(1), 2000u);

    const std::string sFolder = TRLGetDiagnosticsFolder();
    EXPECT_EQ(sFolder.rfind(HomePath(), 0), 0u) << "the state folder is the test's";
    ASSERT_TRUE(log.Dump(sFolder));
    std::string sText;
    for (const auto& entry : std::filesystem::directory_iterator(sFolder))
        sText = support::ReadFile(entry.path());
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> split;
        std::istringstream stream(sText);
        for (std::string sLine; std::getline(stream, sLine);)
            split.push_back(sLine);
        return split;
    }();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Channel: 149");
    EXPECT_THAT(lines[1], testing::StartsWith("tsFrameTimeAbsolute\tWire\tEncode\t"));
    EXPECT_THAT(lines[2], testing::HasSubstr("\t1400\t1000\t0\t0\t0\t0\t0\t0\t8\t2a\t"));
    EXPECT_THAT(lines[2], testing::HasSubstr("\t2.500\t"));
    EXPECT_THAT(lines[2], testing::EndsWith("\t1.000\t2.000\t3.000\t0.000\t1\t0.000\t0.000"));
    EXPECT_THAT(lines[3], testing::HasSubstr("\t600\t0\t"));
}

TEST(SlidingWindow, OnceFullEachPushGivesBackTheOldestValue) {
    TRLSlidingWindow<int, 3> window;
    std::vector<std::optional<int>> replaced;
    for (int nValue = 1; nValue <= 7; ++nValue)
        replaced.push_back(window.Push(nValue));
    EXPECT_THAT(replaced, ElementsAre(std::nullopt, std::nullopt, std::nullopt, 1, 2, 3, 4));
    EXPECT_EQ(window.Count(), 3u);
}

} // namespace
