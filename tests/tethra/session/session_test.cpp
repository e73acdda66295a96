// The session server between a headset end of the link library and the provider in this process.

#include "sessionfixture.h"

#include "tethra/driver_tethra/devices/trldevicewire.h"
#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/session/trldebugpanel.h"
#include "tethra/driver_tethra/session/trlframelog.h"
#include "tethra/driver_tethra/session/trlsessionmailbox.h"
#include "tethra/driver_tethra/session/trlstatstable.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/pathregistry.h"

#include "vrcore/systeminfo.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <regex>

using namespace sessiontest;
using namespace support;

namespace {

// One row of the connection text test: a setting to change before the start, the wireless answer
// to give after it, and the parts of the text to expect. Where pchKey is null, value is not read.
struct ConnectionCase_t {
    const char* pchName;
    const char* pchKey; ///< of section "driver_tethra", or null for the defaults
    fakes::CSettings::Value_t value;
    bool bWireless;
    // The third flag as text, the reverse of the enableQoS setting: "0" goes with QoS switched on,
    // "1" with QoS off.
    const char* pchQoSOff;
    const char* pchKeyPattern;
};

class PublishedConnection : public DriverSession,
                            public testing::WithParamInterface<ConnectionCase_t> {};

// Matches the whole text against one pattern: a first port of 10400, the data link's own port,
// three flags, and after four tildes the mode tag with its key. With the workstation unlocked and
// QoS off, the flags and what follows can read "1,0,1~~~~MID0...".
TEST_P(PublishedConnection, NamesPortsFlagsAndKey) {
    const ConnectionCase_t& c = GetParam();
    if (c.pchKey)
        m_settings.Set("driver_tethra", c.pchKey, c.value);
    m_settings.Set("driver_tethra", "enableQoS", std::string(c.pchQoSOff) == "0" ? 1 : 0);
    ASSERT_TRUE(StartDriver());
    // The maintenance object exists once the driver has started, so the flag can't be set sooner.
    // The text may have been built before this line, which is why the pattern takes 0 or 1 for the
    // first flag.
    m_pComponents->pMaintenance->bWireless = c.bWireless;
    const std::string sText = ConnectionText();
    ASSERT_FALSE(sText.empty());

    const std::string sExpected =
        "~10400~" + std::to_string(Server().GetDataLinks().front()->GetPort()) + "~[01]," +
        (IsWorkstationLocked() ? "1" : "0") + "," + c.pchQoSOff + "~~~~" + c.pchKeyPattern;
    EXPECT_TRUE(std::regex_match(sText, std::regex(sExpected))) << sText << " / " << sExpected;
}

// 43 characters and one '=' are the base64 length of 32 bytes, so a key cut short fails its row,
// while the open row expects a tag with nothing behind it.
INSTANTIATE_TEST_SUITE_P(
    Settings, PublishedConnection,
    testing::Values(ConnectionCase_t{"Defaults", nullptr, false, false, "1",
                                     "MID0[A-Za-z0-9_-]{43}="},
                    ConnectionCase_t{"Encryption", "enableEncryption", true, false, "1",
                                     "AES0[A-Za-z0-9_-]{43}="},
                    ConnectionCase_t{"Open", "reqEncMode", std::string("open"), false, "1", "OPEN"},
                    ConnectionCase_t{"QoS", nullptr, false, false, "0", "MID0[A-Za-z0-9_-]{43}="}),
    [](const auto& info) { return std::string(info.param.pchName); });

// Publishes the text twice in one session. Comparing whole strings shows that the wireless flag
// changed and nothing else did.
TEST_F(DriverSession, TheWirelessFlagIsTheMaintenancesAndASecondTextKeepsPortsAndKey) {
    ASSERT_TRUE(StartDriver());
    const std::string sFirst = ConnectionText();
    m_pComponents->pMaintenance->bWireless = true;
    ASSERT_EQ(Server().CreateConnectionInfo(-1, -1, nullptr, nullptr, -1), 0);
    std::string sSecond = sFirst;
    // Searching from index 7 skips the tilde before the second port. In "~10400~5000~0," the
    // tildes stand at 0, 6 and 11, so the search gives 11 and the flag is at index 12.
    sSecond[sSecond.find("~", 7) + 1] = '1';
    EXPECT_EQ(ConnectionText(), sSecond);
}

// Records of version 9 must add the headset, once for all three, but must not reach the pose
// intake. bReady stays false, so it is the version and not readiness that leads to the adding.
TEST_F(DriverSession, TrackingOfAnotherVersionOnlyAddsTheHeadsetOnce) {
    ASSERT_TRUE(StartDriver());
    auto pHeadset = ConnectHeadset();
    ASSERT_TRUE(pHeadset);
    for (int n = 0; n < 3; ++n)
        pHeadset->Send(*TrackingRecord(9));
    ASSERT_TRUE(WaitFor([&] { return m_log.Contains("TRLDriver::ActivateHMDNow()"); }));
    // The test host does not activate what is added to it, so the test sets the state that lets
    // records through to the intake.
    m_pComponents->pHeadset->bActivated = true;
    const TRLRecordPtr pCurrent = TrackingRecord(10);
    ASSERT_TRUE(WaitFor([&] {
        pHeadset->Send(*pCurrent);
        return m_pComponents->pIntake->nRecords > 0;
    }));
    EXPECT_EQ(m_pComponents->pIntake->nOtherVersions, 0);
    const auto added = m_host.Added();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].sSerial, "TETHRA-TEST");
    EXPECT_EQ(added[0].eClass, vr::TrackedDeviceClass_HMD);
}

// The greeting from ConnectHeadset has the current version too, so the empty list before bReady is
// set shows that such a record is not enough by itself.
TEST_F(DriverSession, AReadyHeadsetIsAddedByItsFirstTrackingRecord) {
    ASSERT_TRUE(StartDriver());
    auto pHeadset = ConnectHeadset();
    ASSERT_TRUE(pHeadset);
    EXPECT_TRUE(m_host.Added().empty());
    m_pComponents->pHeadset->bReady = true;
    const TRLRecordPtr pRecord = TrackingRecord();
    ASSERT_TRUE(WaitFor([&] {
        pHeadset->Send(*pRecord);
        return !m_host.Added().empty();
    }));
    EXPECT_EQ(m_pComponents->pIntake->nRecords, 0) << "not activated yet";
}

// A second client session id must make the PC resend the value set with SetVariableEx, but not the
// one set with SetVariable. Both are first brought to one arrival each, so that a later arrival
// points to the replay.
TEST_F(DriverSession, ANewHeadsetSessionReplaysStateValuesAndNoEvents) {
    // Ids that neither the link nor the session uses in this test.
    constexpr ValueTransportID k_unState = 30, k_unEvent = 29;
    ASSERT_TRUE(StartDriver());
    auto pHeadset = ConnectHeadset();
    ASSERT_TRUE(pHeadset);
    pHeadset->Listen(k_unState);
    pHeadset->Listen(k_unEvent);
    uint64_t unSession = 0x1111;
    pHeadset->Values().SetVariableEx(VTE_CLIENT_SESSION_ID, &unSession, 8, false);
    // Waits until the driver has taken in the first id; otherwise the second could be the first
    // one it sees.
    ASSERT_TRUE(RunFramesUntil(pHeadset.get(),
                               [&] { return m_pComponents->pHeadset->nSessionResets == 1; }));
    // The frame that noticed the session left its invalidation for the next one.
    m_driver.RunFrame();
    // On the sending side the listener is called with bReceived false once a value is delivered.
    // Both ids add to this count, so 2 means both arrived.
    std::atomic<int> nAcknowledged = 0;
    for (const ValueTransportID unId : {k_unState, k_unEvent})
        Server().Values().AddVariableListener(
            unId, [&](ValueTransportID, bool bReceived) { nAcknowledged += !bReceived; }, this);
    const uint32_t unValue = 77;
    Server().Values().SetVariableEx(k_unState, &unValue, sizeof(unValue), false);
    Server().Values().SetVariable(k_unEvent, &unValue, sizeof(unValue));
    // Both whole at the headset, and known there to the PC: nothing of them is in flight.
    ASSERT_TRUE(RunFramesUntil(pHeadset.get(), [&] { return nAcknowledged == 2; }));
    EXPECT_EQ(pHeadset->Heard(k_unState), 1);
    EXPECT_EQ(pHeadset->Heard(k_unEvent), 1);
    EXPECT_TRUE(m_log.Contains("New Session detected; Invalidating."));

    unSession = 0x2222;
    pHeadset->Values().SetVariableEx(VTE_CLIENT_SESSION_ID, &unSession, 8, false);
    ASSERT_TRUE(RunFramesUntil(pHeadset.get(), [&] { return pHeadset->Heard(k_unState) == 2; }));
    EXPECT_EQ(m_pComponents->pHeadset->nSessionResets, 2);
    EXPECT_EQ(pHeadset->Heard(k_unState), 2);
    // A replayed event would have come in the same record as the state value.
    EXPECT_EQ(pHeadset->Heard(k_unEvent), 1);
}

// The closing record must carry the headset's own id as eight raw bytes. Each byte of the id
// differs from the others, so cut or reordered bytes would show.
TEST_F(DriverSession, ADisconnectRequestEndsTheSessionWithItsId) {
    ASSERT_TRUE(StartDriver());
    auto pHeadset = ConnectHeadset();
    ASSERT_TRUE(pHeadset);
    const uint64_t unSession = 0xABCDEF0123456789;
    pHeadset->Values().SetVariableEx(VTE_CLIENT_SESSION_ID, &unSession, 8, false);
    ASSERT_TRUE(RunFramesUntil(pHeadset.get(),
                               [&] { return m_pComponents->pHeadset->nSessionResets == 1; }));
    m_host.QueueEvent(vr::VREvent_RequestDisconnectWirelessHMD);
    ASSERT_TRUE(RunFramesUntil(pHeadset.get(), [&] {
        for (const auto& message : pHeadset->Messages()) {
            if (message.unType == TRLServer::RecordType_EndOfSession)
                return true;
        }
        return false;
    }));
    for (const auto& message : pHeadset->Messages()) {
        if (message.unType != TRLServer::RecordType_EndOfSession)
            continue;
        // Stops the test here on a wrong size, because the copy below reads eight bytes.
        ASSERT_EQ(message.payload.size(), 8u);
        uint64_t unSent = 0;
        std::memcpy(&unSent, message.payload.data(), 8);
        EXPECT_EQ(unSent, unSession);
    }
}

// Two activations are queued, yet the shutdown must be logged once. No headset end takes part, so
// RunFramesUntil gets null and sends no values.
TEST_F(DriverSession, AnotherHeadsetAtIndexZeroShutsTheSessionDownOnce) {
    ASSERT_TRUE(StartDriver());
    m_host.QueueEvent(vr::VREvent_TrackedDeviceActivated, 0);
    m_host.QueueEvent(vr::VREvent_TrackedDeviceActivated, 0);
    ASSERT_TRUE(RunFramesUntil(nullptr, [&] { return m_log.Contains("Performing shutdown."); }));
    // The wait above ends at the first shutdown; these frames give a second one time to appear.
    for (int n = 0; n < 20; ++n)
        m_driver.RunFrame();
    const std::string sLog = m_log.Text();
    // Equal first and last positions mean a single occurrence, as the wait above has ruled out
    // npos.
    EXPECT_EQ(sLog.find("Performing shutdown."), sLog.rfind("Performing shutdown."));
}

// Follows a report request from the host event to the stored file, with a real debug panel that
// reads the test's own statistics.
TEST_F(DriverSession, ASystemReportStoresTheVerboseLogInTheLogFolder) {
    TRLStatsTable stats;
    TRLFrameLog frameLog{stats};
    std::atomic<TRLServer*> pServer = nullptr;
    // Has to be set before StartDriver, because without a maker the components hand the session
    // empty parts.
    m_pComponents->makeSessionParts = [&](TRLServer& server) {
        pServer = &server;
        TRLSessionParts_t parts;
        parts.pMailbox = std::make_unique<TRLSessionMailbox>(server);
        parts.makeDebugPanel = [&](ITRLDebugPanelHost& host) {
            return std::make_unique<TRLDebugPanel>(
                TRLDebugPanelSources_t{.host = host, .stats = stats, .frameLog = frameLog});
        };
        return parts;
    };
    ASSERT_TRUE(StartDriver());
    const std::string sPath = PathRegistry_GetLogPath() + "/tethra_debug.json";
    ASSERT_FALSE(PathRegistry_GetLogPath().empty());
    auto pHeadset = ConnectHeadset();
    ASSERT_TRUE(pHeadset);
    for (int n = 0; n < 3; ++n)
        pHeadset->Send(*TrackingRecord(9));
    // The panel is made once the headset has been activated, on the session's own thread; a
    // report that comes before it has no verbose log to store.
    ASSERT_TRUE(WaitFor([&] { return pServer && pServer.load()->DebugPanel(); }));
    stats.SetValue("dEstLinkBW", 180);
    m_host.QueueEvent(vr::VREvent_SystemReport_Started);
    std::string sText;
    ASSERT_TRUE(RunFramesUntil(pHeadset.get(), [&] {
        // A file that is not there yet reads as empty text, and waiting for the closing "}\n"
        // keeps a half-written file from being taken for the result.
        sText = TryReadTextFile(sPath).value_or("");
        return sText.ends_with("}\n");
    })) << sPath;
    EXPECT_TRUE(sText.starts_with("{\n\t\"logVersion\" : 1,\n")) << sText.substr(0, 200);
    EXPECT_NE(sText.find("\"dEstLinkBW\",180.000000]"), std::string::npos);
}

// Runs with the plug-in's own pose intake, so m_pComponents->pIntake stays null and arrivals are
// judged by the rings, first directly and then through the panel's JSON.
TEST_F(DriverSession, TrackingRecordsFillTheTimingRingsThatTheVerboseLogShows) {
    TRLStatsTable stats;
    TRLFrameLog frameLog{stats};
    std::atomic<TRLServer*> pServer = nullptr;
    m_pComponents->bRealPoseIntake = true;
    m_pComponents->makeSessionParts = [&](TRLServer& server) {
        pServer = &server;
        TRLSessionParts_t parts;
        parts.makeDebugPanel = [&](ITRLDebugPanelHost& host) {
            return std::make_unique<TRLDebugPanel>(
                TRLDebugPanelSources_t{.host = host,
                                       .stats = stats,
                                       .frameLog = frameLog,
                                       .pTimingRings = &server.TimingRings()});
        };
        return parts;
    };
    ASSERT_TRUE(StartDriver());
    auto pHeadset = ConnectHeadset();
    ASSERT_TRUE(pHeadset);
    // A record of another version adds the headset, whose activation makes the panel.
    pHeadset->Send(*TrackingRecord(9));
    ASSERT_TRUE(
        RunFramesUntil(pHeadset.get(), [&] { return pServer && pServer.load()->DebugPanel(); }));
    // The greeting and the version 9 record must have left no entry, or the 5 awaited below would
    // be off.
    EXPECT_EQ(pServer.load()->TimingRings().Read(1).unWritten, 0u);
    m_pComponents->pHeadset->bActivated = true;
    // Frames 1 to 5, sent on a headset clock that is the PC's.
    for (uint32_t unFrame = 1; unFrame <= 5; ++unFrame) {
        TRLRecordPtr pRecord = TrackingRecord();
        auto* const pBytes = reinterpret_cast<std::byte*>(pRecord.get());
        const uint32_t unSendTime = TRLGetMicroseconds32();
        std::memcpy(pBytes + offsetof(TRLTrackingRecord_t, unFrameId), &unFrame, 4);
        std::memcpy(pBytes + offsetof(TRLTrackingRecord_t, unSendTime), &unSendTime, 4);
        pHeadset->Send(*pRecord);
    }
    ASSERT_TRUE(RunFramesUntil(pHeadset.get(), [&] {
        return pServer.load()->TimingRings().Read(1).unWritten == 5;
    })) << pServer.load()->TimingRings().Read(1).unWritten;
    std::string sText;
    pServer.load()->DebugPanel()->WriteVerboseLog(sText);
    Json::Value log;
    ASSERT_EQ(Json_ParseString(sText, log), JsonResult_Ok) << sText.substr(0, 2000);
    const Json::Value& timing = log["deltaTimingLog"];
    ASSERT_EQ(timing.size(), 4u);
    // Four gaps between the five records in each tracking ring, then slots never written.
    for (const int nRing : {0, 1}) {
        // The gaps come from a running clock, so their size can't be foreseen and just the sign is
        // checked.
        for (int i = 0; i < 4; ++i)
            EXPECT_GE(timing[nRing][i].asInt(), 0) << nRing << ", " << i;
        EXPECT_EQ(timing[nRing][4].asInt(), 0) << nRing;
    }
    EXPECT_EQ(pServer.load()->TimingRings().Read(0).unWritten, 5u);
    EXPECT_EQ(pServer.load()->TimingRings().Read(1).newestFirst[0].unKind, 5);
    EXPECT_EQ(pServer.load()->TimingRings().Read(2).unWritten, 0u);
}

} // namespace
