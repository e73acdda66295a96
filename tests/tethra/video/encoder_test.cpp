/*
 * Checks the base encoder's sizes, settings, resets, throttling and bit rate, and then the monitor
 * that reports link bandwidth. The encoder tests write inputs such as frames in flight, ping and
 * wire bytes into the fake headset's session, call UpdateThrottle or UpdateBandwidth once per
 * simulated step, and read the outcome from the encoder and from the statistics it writes back.
 * The monitor tests move a clock by hand and read the reports from a mailbox and the driver's log.
 * Throttle waits alone run on real time, so those loops carry a deadline.
 */
#include "tethra/driver_tethra/video/videoenc.h"

#include "tethra/devices/devicetestkit.h"
#include "tethra/driver_tethra/video/trllinkbandwidthmonitor.h"
#include "tethra/video/encoderfakes.h"

#include "support/mailboxhere.h"
#include "support/paths/pathsystem.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/mailbox/vrmailboxserver.h"
#include "vrcore/json.h"
#include "vrcore/pathregistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

using encodertest::CEncoderSession;
using encodertest::CHeadset;

/// The base encoder with a maker that only records the sizes it is given.
class CRecordingEncoder final : public videoenc {
public:
    using videoenc::videoenc;

    EVendor GetVendor() override { return Vendor_Other; }
    bool Supports10Bit() override { return false; }
    int32_t GetFoveatedLayout() override { return TRLLayout_FourTilesInAColumn; }
    // Keeps only the latest size, which is how the layout test sees the frame computed from a
    // tile.
    void Resize(int32_t nWidth, int32_t nHeight) override { resized = {nWidth, nHeight}; }
    // Frames go nowhere, so no frame ever ends a reset here; the tests call NoteResetDone
    // themselves.
    void SubmitFrame(gpu::ITexture*, const TRLFrameDescription_t&, int32_t) override {}
    int32_t GetFramesInFlight() override { return 0; }
    using videoenc::NoteResetDone;
    using videoenc::RaiseResetLevel;
    using videoenc::TakePendingReset;

    std::pair<int32_t, int32_t> resized;
    bool bOpens = true;

protected:
    // Clearing bOpens makes the maker's part of the start fail, and Initialize has to pass that
    // failure on.
    bool InitVendorSpecific(int32_t, gpu::IDevice*, gpu::IContext*) override { return bOpens; }
};

class Encoder : public devicetest::DeviceTest {
protected:
    // The headset is declared first because the encoder is constructed from it and must be
    // destroyed before it.
    CHeadset m_headset{session};
    CRecordingEncoder m_encoder{m_headset};
};

TEST_F(Encoder, TilesBecomeFramesWithinTheLayoutsLimits) {
    struct Case_t {
        int32_t nMode;
        int32_t nTile;
        std::pair<int32_t, int32_t> frame;
        int32_t nTileAfter;
    };
    // A column is one tile wide and four high, two eyes are stacked one above the other, and a
    // grid is two by two. So a tile of 1000 in a grid gives 2000 x 2000, while 3600 for two eyes
    // is first cut to 3200 and then gives 3200 x 6400.
    const Case_t k_cases[] = {
        {TRLLayout_FourTilesInAColumn, 2000, {2000, 8000}, 2000},
        {TRLLayout_TwoEyes, 3600, {3200, 6400}, 3200},
        {TRLLayout_FourTilesInAGrid, 1000, {2000, 2000}, 1000},
        {TRLLayout_FourTilesInAColumn, 4000, {3200, 12800}, 3200},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.nTile);
        m_encoder.SetLayoutMode(test.nMode);
        // One encoder runs through all the cases, so the limits are applied again after each
        // change of layout.
        m_encoder.ApplyLayoutLimits();
        int32_t nWidth = test.nTile, nHeight = test.nTile;
        // Both sizes go in by reference and the width comes back as the tile really used, which
        // the last column of the table holds.
        m_encoder.SetEncodeSize(nWidth, nHeight);
        EXPECT_EQ(m_encoder.resized, test.frame);
        EXPECT_EQ(nWidth, test.nTileAfter);
    }
    EXPECT_EQ(m_encoder.GetSliceCount(), 4);
}

TEST_F(Encoder, InitializingLoadsTheBandwidthSettings) {
    m_headset.flTested = 150;
    session.settings.Set("driver_tethra", "foveationMode", 1);
    session.settings.Set("driver_tethra", "automaticBandwidth", true);
    EXPECT_TRUE(m_encoder.Initialize(0, nullptr, nullptr));
    // With automatic bandwidth the estimate starts from the headset's tested figure, 150.
    EXPECT_FLOAT_EQ(m_encoder.GetEstimatedBandwidth(), 150);
    EXPECT_FLOAT_EQ(m_encoder.GetQualitySharpeningThreshold(), 100);
    // The foveation mode picks the layout: 1 gives two eyes, and 2, set below, gives four tiles in
    // a column.
    EXPECT_EQ(m_encoder.GetPreferredLayoutMode(), TRLLayout_TwoEyes);

    // Automatic bandwidth was on: the estimate is kept for the next session.
    session.settings.Set("driver_tethra", "automaticBandwidth", false);
    session.settings.Set("driver_tethra", "targetBandwidth", 80.0f);
    session.settings.Set("driver_tethra", "foveationMode", 2);
    session.settings.Set("driver_tethra", "qualitySharpeningThresholdMbit", 60.0f);
    // The old estimate has to be stored before the new settings replace it, or 80 would be saved
    // in place of 150. With automatic bandwidth off, the estimate simply takes the target's value.
    m_encoder.LoadBandwidthSettings();
    EXPECT_FLOAT_EQ(
        m_paths.Get<float>(vr::k_ulRootPathContainer, "/driver_tethra/network_tested_bandwidth"),
        150);
    EXPECT_FALSE(m_encoder.IsAutomaticBandwidth());
    EXPECT_FLOAT_EQ(m_encoder.GetTargetBandwidth(), 80);
    EXPECT_FLOAT_EQ(m_encoder.GetEstimatedBandwidth(), 80);
    EXPECT_FLOAT_EQ(m_encoder.GetQualitySharpeningThreshold(), 60);
    EXPECT_EQ(m_encoder.GetPreferredLayoutMode(), TRLLayout_FourTilesInAColumn);

    m_encoder.bOpens = false;
    EXPECT_FALSE(m_encoder.Initialize(0, nullptr, nullptr));
}

TEST_F(Encoder, ResetsArePendingUntilTheStreamRuns) {
    // A new encoder counts as being reset until its first frame: requests change nothing.
    m_encoder.ResetVideoStream(1);
    EXPECT_EQ(m_encoder.GetPendingReset(), videoenc::ResetLevel_InProgress);
    // Taking a reset while one is in progress yields none and leaves the state as it is, which is
    // why the request above has no effect.
    EXPECT_EQ(m_encoder.TakePendingReset(), videoenc::ResetLevel_None);

    // The first frame out ends it; a request is then taken once, and tells the transport.
    m_encoder.NoteResetDone();
    EXPECT_EQ(m_encoder.GetPendingReset(), videoenc::ResetLevel_None);
    m_encoder.ResetVideoStream(1);
    EXPECT_EQ(m_headset.encoderSession.sender.nResets, 1);
    // Taking the request hands out its level once and moves the encoder to in progress, so the
    // next call finds nothing.
    EXPECT_EQ(m_encoder.TakePendingReset(), videoenc::ResetLevel_KeyFrame);
    EXPECT_EQ(m_encoder.TakePendingReset(), videoenc::ResetLevel_None);

    // A second request within 3 s of the first is skipped while the first is carried out.
    m_encoder.ResetVideoStream(1);
    EXPECT_TRUE(log.Contains("Warning: Skipping ResetVideoStream because we have one pending."));
    // The skipped request must not reach the transport either, so its count stays at 1.
    EXPECT_EQ(m_headset.encoderSession.sender.nResets, 1);
    // The session's form of the request reaches the same reset.
    m_encoder.NoteResetDone();
    static_cast<ITRLVideoEncoder&>(m_encoder).ResetVideoStream(2, 0, 0);
    EXPECT_EQ(m_encoder.TakePendingReset(), videoenc::ResetLevel_Reallocate);
}

TEST_F(Encoder, OnlyASevereResetReplacesOneBeingCarriedOut) {
    m_encoder.NoteResetDone();
    m_encoder.ResetVideoStream(1);
    ASSERT_EQ(m_encoder.TakePendingReset(), videoenc::ResetLevel_KeyFrame);
    // The reset in progress gives a key frame anyway; a reallocation waits for it to end.
    for (const int32_t nLevel : {videoenc::ResetLevel_KeyFrame, videoenc::ResetLevel_Reallocate}) {
        // In progress outranks both of these levels, so raising to them leaves it standing.
        m_encoder.RaiseResetLevel(nLevel);
        EXPECT_EQ(m_encoder.GetPendingReset(), videoenc::ResetLevel_InProgress) << nLevel;
    }
    // A maker that finds the reset stuck starts its encoder anew.
    m_encoder.RaiseResetLevel(videoenc::ResetLevel_Severe);
    EXPECT_EQ(m_encoder.TakePendingReset(), videoenc::ResetLevel_Severe);
    // One reset came from the key frame request and one from the severe level; the two ignored
    // calls in between told the transport nothing.
    EXPECT_EQ(m_headset.encoderSession.sender.nResets, 2);
}

TEST_F(Encoder, AFullTransmitQueueThrottlesUntilItsTimeIsUp) {
    m_encoder.Initialize(0, nullptr, nullptr);
    CEncoderSession& encoderSession = m_headset.encoderSession;
    // At four frames the factor falls by one percent per frame, down to 0.08.
    encoderSession.sender.nInFlight = 4;
    // Each call counts as one frame, so three of them leave 0.99 cubed, about 0.970. Four in
    // flight slows the presentation but does not yet skip frames.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(m_encoder.UpdateThrottle());
    EXPECT_NEAR(m_encoder.GetPresentationThrottle(), 0.99 * 0.99 * 0.99, 1e-5);

    // Above four the frames are skipped from the first such frame, for at most 300 ms.
    encoderSession.sender.nInFlight = 5;
    // The cut made when the wait ends multiplies the current factor, so the value before it is
    // needed for the check.
    const float flBefore = m_encoder.GetPresentationThrottle();
    EXPECT_TRUE(m_encoder.UpdateThrottle());
    EXPECT_TRUE(encoderSession.bThrottled);
    // Bit 3 of the session's flags is raised together with bThrottled.
    EXPECT_TRUE(encoderSession.unFlags & (1u << 3));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The queue stays at five throughout, so only elapsed time can end this loop. The deadline
    // turns an endless wait into a failure.
    while (m_encoder.UpdateThrottle())
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    EXPECT_FALSE(encoderSession.bThrottled);
    EXPECT_TRUE(log.Contains("THROTTLE EVENT: "));
    // d is at least 300 ms: the factor is cut by 50000 / (d + 50000), 1/7 at most.
    const double flWaitMs = encoderSession.statistics["dbgTXWaitMS"];
    EXPECT_GE(flWaitMs, 300);
    // The same formula in milliseconds: a wait of exactly 300 gives 50 / 350, taking 0.970 down to
    // about 0.139. The measured wait is used because real time will overshoot 300 by some amount.
    EXPECT_NEAR(m_encoder.GetPresentationThrottle(), flBefore * 50.0 / (flWaitMs + 50.0), 1e-4);

    // With one frame in flight it recovers by 0.066 per frame (rate 2), up to 1.0.
    encoderSession.sender.nInFlight = 1;
    const float flLow = m_encoder.GetPresentationThrottle();
    EXPECT_FALSE(m_encoder.UpdateThrottle());
    EXPECT_NEAR(m_encoder.GetPresentationThrottle(), flLow + 0.066f, 1e-5);
    // Twenty more steps of 0.066 add up to 1.32, enough to reach 1.0 from any factor above zero,
    // so this also checks that the factor stops there.
    for (int i = 0; i < 20; ++i)
        m_encoder.UpdateThrottle();
    EXPECT_FLOAT_EQ(m_encoder.GetPresentationThrottle(), 1.0f);
    EXPECT_DOUBLE_EQ(encoderSession.statistics["dPresThr"], 1.0);
}

TEST_F(Encoder, ADroppedFrameReportThrottlesBriefly) {
    m_encoder.Initialize(0, nullptr, nullptr);
    CEncoderSession& encoderSession = m_headset.encoderSession;
    // The test leaves the number of frames in flight alone, so the report by itself must start the
    // skipping. The count reported shows up in the log after "TRR:".
    encoderSession.AddFramesToThrottle(1);
    EXPECT_TRUE(m_encoder.UpdateThrottle());
    EXPECT_TRUE(log.Contains("TRR: 1"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m_encoder.UpdateThrottle())
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    // The reported frames have to be used up once the throttle ends, or the same report would
    // throttle again.
    EXPECT_EQ(encoderSession.unToThrottle, 0u);
}

TEST_F(Encoder, PingAndQueueSetTheTargetBitRate) {
    struct Case_t {
        double flPing;
        int nInFlight;
        bool bAutomatic;
        float flPingThrottle;
        float flTarget;
    };
    // At 90 Hz a frame is 11.1 ms; four frames of slack allow 44.4 ms of ping, one 11.1 ms.
    const Case_t k_cases[] = {
        {40, 0, false, 1.0f, 80.0f},
        {40, 4, false, 0.2778f, 80.0f * 0.2778f},
        {0, 0, false, 1.0f, 80.0f},
        {1000, 4, false, 0.05f, 80.0f * 0.05f},
    };
    session.settings.Set("driver_tethra", "automaticBandwidth", false);
    session.settings.Set("driver_tethra", "targetBandwidth", 80.0f);
    m_encoder.Initialize(0, nullptr, nullptr);
    CEncoderSession& encoderSession = m_headset.encoderSession;
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.flPing);
        encoderSession.statistics["cPingAMS"] = test.flPing;
        encoderSession.sender.nInFlight = test.nInFlight;
        m_encoder.UpdateBandwidth();
        EXPECT_NEAR(m_encoder.GetPingThrottle(), test.flPingThrottle, 1e-3);
        EXPECT_NEAR(m_encoder.GetTargetBitrate(), std::max(test.flTarget, 1.0f), 0.05);
        // A link counts as bad once the ping factor drops below 0.98.
        EXPECT_EQ(m_encoder.IsBadLink(), test.flPingThrottle < 0.98f);
    }
}

TEST_F(Encoder, TheAutomaticEstimateFollowsTheLinkUpToItsCeiling) {
    session.settings.Set("driver_tethra", "automaticBandwidth", true);
    m_headset.flTested = 100;
    m_encoder.Initialize(0, nullptr, nullptr);
    CEncoderSession& encoderSession = m_headset.encoderSession;
    // 0.2 s of 1 MB is 40 Mbit/s. The estimate stays above 0.9 of its own history, so it moves
    // by 0.0004 of the difference per step: 40 + 60 x 0.9996^400.
    encoderSession.ulWireBytes = 1000000;
    // After these 400 steps the estimate is still near 91, although the link measures 40: it
    // drifts down slowly and does not jump to the measurement.
    for (int i = 0; i < 400; ++i)
        m_encoder.UpdateBandwidth();
    EXPECT_NEAR(encoderSession.statistics["dCurBW"], 40, 1e-3);
    EXPECT_NEAR(m_encoder.GetEstimatedBandwidth(), 40 + 60 * std::pow(0.9996, 400), 0.05);
    // A falling estimate alone does not make the link bad.
    EXPECT_FALSE(m_encoder.IsBadLink());

    // A thousand times the bytes is 40000 Mbit/s, far beyond what may be used. With bDongle set,
    // the estimate and the target both stop at exactly 232.
    encoderSession.ulWireBytes = 1000000000;
    encoderSession.bDongle = true;
    for (int i = 0; i < 400; ++i)
        m_encoder.UpdateBandwidth();
    EXPECT_FLOAT_EQ(m_encoder.GetEstimatedBandwidth(), 232);
    EXPECT_FLOAT_EQ(m_encoder.GetTargetBitrate(), 232);
}

TEST(LinkBandwidthMonitor, CountsMeasurementsInFiveMegabitBins) {
    // The bin is the measurement divided by 5 and rounded down, so 349.9 falls in 69 and 5.0
    // already in 1. Bin 70 takes everything from 350 up, and negative values land in bin 0.
    const std::pair<float, size_t> k_cases[] = {
        {4.99f, 0}, {5.0f, 1}, {349.9f, 69}, {350.0f, 70}, {10000.0f, 70}, {-3.0f, 0},
    };
    TRLLinkBandwidthMonitor monitor;
    for (const auto& [flMeasured, unBin] : k_cases) {
        EXPECT_EQ(TRLLinkBandwidthMonitor::BinOf(flMeasured), unBin) << flMeasured;
        monitor.AddSample(100, flMeasured, true);
    }
    // 350 and 10000 share the last bin, as 4.99 and -3 share the first.
    EXPECT_EQ(monitor.Histogram()[70], 2u);
    EXPECT_EQ(monitor.Histogram()[0], 2u);

    Json::Value row;
    ASSERT_EQ(Json_ParseString(monitor.BuildRow(), row), JsonResult_Ok);
    EXPECT_EQ(row["type"].asString(), "add_ogs_row");
    EXPECT_EQ(row["table"].asString(), "LumetraDriverTethraBwStats");
    const Json::Value& fields = row["fields"];
    EXPECT_EQ(fields["Version"].asInt(), 2);
    // No row has been sent yet, so the sequence starts at 0.
    EXPECT_EQ(fields["Seq"].asInt(), 0);
    EXPECT_TRUE(fields["Auto"].asBool());
    // The histogram is a compact JSON text in a string, not an array.
    ASSERT_TRUE(fields["hist"].isString());
    EXPECT_EQ(fields["hist"].asString().rfind("[2,1,", 0), 0u);
    EXPECT_EQ(fields["hist"].asString().back(), '\n');
}

/// The clock of the monitors below, which their tests move.
uint32_t g_unMonitorNow = 0;
// The monitor takes a plain function pointer, so the time has to live in a global. It is in
// microseconds, and the fixture sets it back for each test.
uint32_t MonitorNow() {
    return g_unMonitorNow;
}

/// The driver's own log file as it stands.
std::string DriverLogText() {
    std::string sLogFolder;
    if (!PathRegistry_GetPaths(nullptr, nullptr, &sLogFolder))
        return {};
    // A file that can't be opened gives an empty text, so the searches in the tests fail and
    // nothing crashes.
    std::ifstream file(sLogFolder + "/driver_tethra.txt");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

/// The usage statistics' mailbox "ogs" in this process.
class LinkBandwidthReports : public support::PathSystem {
protected:
    LinkBandwidthReports() {
        g_unMonitorNow = 1000;
        // The server has to run in this process before a mailbox can register with it. EXPECT is
        // used next because googletest's ASSERT macros can't be used in a constructor.
        support::ServeMailboxHere(m_mailboxes);
        EXPECT_EQ(m_statistics.Register("ogs"), vr::VRMailboxError_None);
    }
    ~LinkBandwidthReports() override {
        m_statistics.Unregister();
        ClearInterfaceContext();
    }

    // Reading removes the messages, so each call returns only the rows that arrived since the last
    // one.
    std::vector<Json::Value> Rows() {
        std::vector<Json::Value> rows;
        for (Json::Value message; m_statistics.GetNextMessage(message) == vr::VRMailboxError_None;)
            rows.push_back(message);
        return rows;
    }

    // Declared before the mailbox so that the server outlives it.
    CVRMailboxServer m_mailboxes{m_pathManager};
    CVRMailbox m_statistics;
};

TEST_F(LinkBandwidthReports, EachThirtySecondsEndWithARowAndALogSummaryOfThatPeriodAlone) {
    TRLLinkBandwidthMonitor monitor(&MonitorNow);
    monitor.AddSample(80, 12, true);
    // The limit must be exceeded, not just met: at exactly 30 s the sample is counted but nothing
    // is sent. One microsecond more, and the next sample triggers the report.
    g_unMonitorNow += 30'000'000;
    monitor.AddSample(90, 12, false);
    EXPECT_TRUE(Rows().empty()) << "exactly 30 s after the period began";

    g_unMonitorNow += 1;
    // The sample that triggers the report still belongs to it: 12, 12 and 27 make two in bin 2 and
    // one in bin 5. The estimate and the auto flag in the row are those of this last sample.
    monitor.AddSample(95, 27, true);
    std::vector<Json::Value> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    const Json::Value& fields = rows[0]["fields"];
    EXPECT_EQ(fields["Seq"].asInt(), 0);
    EXPECT_FLOAT_EQ(fields["EstBW"].asFloat(), 95);
    EXPECT_TRUE(fields["Auto"].asBool());
    EXPECT_EQ(fields["hist"].asString().rfind("[0,0,2,0,0,1,0,", 0), 0u);
    const std::string sLog = DriverLogText();
    EXPECT_NE(sLog.find("Link BW: Est 95.0 Mbit/s (auto: 1)\n"), std::string::npos) << sLog;
    EXPECT_NE(sLog.find("Link BW hist: w 5.000000  0,0,2,0,0,1,0,"), std::string::npos);
    // The histogram is emptied once reported, so no sample is counted in two rows.
    EXPECT_EQ(monitor.Histogram()[2], 0u);

    // The next period runs from that report and counts its own samples.
    g_unMonitorNow += 30'000'000;
    monitor.AddSample(10, 1, false);
    EXPECT_TRUE(Rows().empty());
    g_unMonitorNow += 1;
    monitor.AddSample(10, 1, false);
    rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    // The sequence number goes on across periods while the counts start again, with both samples
    // of 1 Mbit/s in bin 0.
    EXPECT_EQ(rows[0]["fields"]["Seq"].asInt(), 1);
    EXPECT_EQ(rows[0]["fields"]["hist"].asString().rfind("[2,0,", 0), 0u);
    EXPECT_FALSE(rows[0]["fields"]["Auto"].asBool());
}

TEST_F(LinkBandwidthReports, ABadLinkEpisodeIsLoggedWithItsLargestPingAndItsThrottledSteps) {
    TRLLinkBandwidthMonitor monitor(&MonitorNow);
    monitor.BeginBadLink(120, true);
    // Of the three steps, the log keeps the largest ping, 40, though it came first, and counts the
    // two throttled ones as the holdoff.
    for (const auto& [flPing, bThrottled] :
         {std::pair{40.0, false}, std::pair{25.0, true}, std::pair{10.0, true}})
        monitor.UpdateBadLink(flPing, bThrottled);
    // 2500 microseconds on the clock are the 2.5 ms of the logged duration.
    g_unMonitorNow += 2500;
    monitor.EndBadLink(60);
    EXPECT_NE(DriverLogText().find("Bad link event: d=2.5 ms 120.0 mbit/s -> 60.0 mbit/s, ping "
                                   "40.0 ms, holdoff 2, auto 1\n"),
              std::string::npos)
        << DriverLogText();

    // A second episode with no steps must show zeros, so the ping and the holdoff of the first may
    // not carry over.
    monitor.BeginBadLink(60, false);
    monitor.EndBadLink(60);
    EXPECT_NE(DriverLogText().find("ping 0.0 ms, holdoff 0, auto 0\n"), std::string::npos);
}

} // namespace
