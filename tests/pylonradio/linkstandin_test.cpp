// The client over the link program's stand-in and the station simulator, each in its own
// process: second-generation commands reach the simulated stations and come back in the link's
// wire format.

#include "pylonradio/htcdezedozuclient.h"
#include "pylonradio/protocol/dezedozuerror.h"

#include "basestations/stationconfiguration.h"

#include "support/basestations/stationsimulator.h"
#include "support/childprocess.h"
#include "support/privatefolders.h"
#include "support/programcopy.h"

#include "vrcore/json.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace pylonradio;
namespace fs = std::filesystem;

// Joins every log text into one string, which the tests search to prove what was sent or refused.
// No lock guards it, so a test that runs the client on a thread of its own needs a locked listener
// instead.
class RecordingListener final : public IBaseStationWirelessListener {
public:
    void Log(int, const char* pchText) override { sLog += pchText; }
    void OnFirmwareUpdateProgress(EDFUProgress_t, int, int) override {}
    bool EnableBLERadioMode(const char*) override { return true; }
    void DisableBLERadioMode(const char*) override {}
    std::string GetLogFolder() override { return {}; }
    std::string sLog;
};

// Each test gets its own simulator and its own copy of the link program, but the client is one
// instance for the whole process. Whatever a test sets on it has to be undone in TearDown.
class LinkOverStations : public ::testing::Test, public support::CPrivateFolders {
protected:
    void SetUp() override {
        // The tests count on exactly these two stations, in this order: the scan expects six
        // lines, and BS_Scan two records.
        m_simulator.emplace(std::vector{support::k_nearStation, support::k_farStation},
                            ConfigPath("stations"), TempPath("stations"));
        // StartLink writes the settings next to the program, so a private copy keeps one test's
        // switches away from another's.
        support::CopyProgram(support::BuildPath("testbin/tools/farspire/bin/linux64/dezedozu"),
                             TempPath("link/dezedozu"));
        // Set before the link is started, so that the log of the set-up is recorded as well.
        CHTCDezeDozuClient::Instance().SetListener(&m_listener);
    }
    void TearDown() override {
        // The client lets go while the link still runs. It outlives the fixture, so the pointer to
        // m_listener is taken back before that member is destroyed.
        Client().Shutdown();
        Client().SetListener(nullptr);
        m_link.reset();
    }
    static CHTCDezeDozuClient& Client() { return CHTCDezeDozuClient::Instance(); }

    /// Starts the link with these switches and sets the client up over it.
    void StartLink(const Json::Value& settings = Json::objectValue) {
        // Written before the program starts, so the switches are there from its first command. The
        // default is an empty object, which sets none.
        support::WriteFile(TempPath("link/dezedozu-sim.json"), Json_ToStyledString(settings));
        m_link.emplace(support::StartProgram({TempPath("link/dezedozu"), "-start"}));
        // ASSERT_TRUE can only stand in a function that returns nothing, so StartLink cannot hand
        // back a result.
        ASSERT_TRUE(Client().InitLinkToService(TempPath("link")));
    }

    // Returns the reply's lines, and the outcome through pResult: the write's code if the command
    // could not be written, otherwise the code of the reply.
    std::vector<std::string> Scan(const std::string& sPrefix, int32_t* pResult) {
        std::vector<std::string> lines;
        *pResult = Client().VL2_WriteCommand("SCAN -NAME \"" + sPrefix + "\" -T 1", 0);
        // NextCommandTag gives the tag of the command to come, so the one just written has the tag
        // before it: if the next is 8, the scan went out as 7. This holds only while no other
        // command is written in between.
        if (*pResult == 0)
            *pResult = Client().VL2_HandleResponse(Client().NextCommandTag() - 1, &lines, 5.0f);
        return lines;
    }

    // Optional, so that a test can end these stations and put others in their place, as the one
    // for old radio firmware does.
    std::optional<support::CStationSimulator> m_simulator;
    // Optional, since a test starts the link itself and may do so several times with different
    // switches.
    std::optional<support::CChildProcess> m_link;
    RecordingListener m_listener;
};

TEST_F(LinkOverStations, ScansAndConnectionsReachTheStations) {
    StartLink();
    // Starts as a failure, so a result that was left unset cannot pass for success.
    int32_t nResult = -1;
    const auto lines = Scan("FSX-", &nResult);
    ASSERT_EQ(nResult, 0);
    // Two stations times three gives six. This is an ASSERT because the lines are indexed below.
    ASSERT_EQ(lines.size(), 6u) << "each station is heard three times";
    EXPECT_NE(lines[0].find("ADDR:C0FFEE000012 NAME:\"FSX-1A2B3C4D\" RSSI:-60"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("ADDR:C0FFEE0000FF NAME:\"FSX-00C0FFEE\" RSSI:-80"), std::string::npos)
        << lines[1];

    EXPECT_EQ(Client().VL2_Read(0x0010, nullptr), DezeDozuError_GATT_WRONG_STATE)
        << "nothing connected";
    // The same argument takes an address or a name; both forms reach the same station here.
    EXPECT_EQ(Client().VL2_Connect("C0FFEE000012", 2, false, 5), 0);
    EXPECT_EQ(Client().VL2_Disconnect(), 0);
    EXPECT_EQ(Client().VL2_Connect("FSX-1A2B3C4D", 2, false, 5), 0) << "by name";
    EXPECT_EQ(Client().VL2_Disconnect(), 0);
    EXPECT_EQ(Client().VL2_Disconnect(), DezeDozuError_GATT_WRONG_STATE) << "already gone";
    // The address has the right form but belongs to no station, so the connection itself has to
    // time out.
    EXPECT_EQ(Client().VL2_Connect("0123456789AB", 2, false, 0), DezeDozuError_CONNECT_TIMEOUT)
        << "a station that is not there";
}

TEST_F(LinkOverStations, AHungStationEndsTheScanWithAnError) {
    StartLink();
    Json::Value faults;
    faults["hang"] = true;
    // The stations are made to hang only after the client is set up, so it is the scan that meets
    // the fault.
    m_simulator->SetFaults(faults);
    int32_t nResult = -1;
    EXPECT_TRUE(Scan("FSX-", &nResult).empty());
    // Either half of Scan may report the failure, so any code but 0 will do.
    EXPECT_NE(nResult, 0);
}

TEST_F(LinkOverStations, StrayAndDroppedLinesAreTheLinksOwnFaults) {
    // One switch of the link, what a connection then returns, and a text that the log must hold.
    struct Case_t {
        const char* pchSwitch;
        int32_t nExpected;
        const char* pchLogged;
    };
    // A stray line is logged as rejected and the connection still succeeds. Return lines that are
    // dropped, or replies that hang, end in a time-out and the general error.
    const Case_t cases[] = {
        {"strayLines", 0, "Rejected"},
        {"dropReturnLines", DezeDozuError_Error, "Timeout."},
        {"hangReplies", DezeDozuError_Error, "Timeout."},
    };
    for (const Case_t& testCase : cases) {
        Json::Value settings;
        settings[testCase.pchSwitch] = true;
        // The switches are written before the program starts, so each case needs a link process of
        // its own.
        StartLink(settings);
        // Cleared after the set-up, so that only the connection can supply the text looked for.
        m_listener.sLog.clear();
        // A time-out of 0 lets each line take 1 s.
        EXPECT_EQ(Client().VL2_Connect("FSX-1A2B3C4D", 2, false, 0), testCase.nExpected)
            << testCase.pchSwitch;
        EXPECT_NE(m_listener.sLog.find(testCase.pchLogged), std::string::npos)
            << testCase.pchSwitch;
        Client().Shutdown();
        m_link->Signal(os::ESignal::Terminate);
        // The old process must have ended before the next round starts the same program in the
        // same folder.
        EXPECT_TRUE(m_link->Wait().has_value());
        m_link.reset();
    }
}

TEST_F(LinkOverStations, AStationThatShowsNoServicesIsConnectedToAgainWithThemExplored) {
    StartLink();
    Json::Value faults;
    faults["unexplored_services"] = true;
    m_simulator->SetFaults(faults);
    m_listener.sLog.clear();
    EXPECT_EQ(Client().BS2_Identify(support::k_nearStation.sAddress).eError,
              BaseStationWireless_Success);
    // The option appears in the log because the client connects a second time when the first
    // connection shows no services.
    EXPECT_NE(m_listener.sLog.find("-ADDR C0FFEE000012 -SERVICE_EXPLORE"), std::string::npos)
        << m_listener.sLog;
    // The retry repeats the connection, not the identify, so the station counts one.
    EXPECT_EQ(JsonGetInt32(m_simulator->GetStation("FSX-1A2B3C4D"), "identify_count"), 1);

    m_listener.sLog.clear();
    const auto missing = Client().BS2_SetSyncOnBeamChannel("0123456789AB", 3);
    // eError carries the general outcome and nDetail the link's own code, which tells a time-out
    // from other failures.
    EXPECT_EQ(missing.eError, BaseStationWireless_Error);
    EXPECT_EQ(missing.nDetail, DezeDozuError_CONNECT_TIMEOUT);
    EXPECT_EQ(m_listener.sLog.find("DISCONNECT"), std::string::npos)
        << "nothing to close after a failed connection";
}

TEST_F(LinkOverStations, AStationsFirmwareVersionIsReadOnceAndKept) {
    StartLink();
    const std::string& sAddress = support::k_farStation.sAddress;
    // M: 1.1.0 knows no standby: it is sent as a wake-up and off.
    ASSERT_EQ(Client().BS2_SetPowerState(sAddress, PowerState_Standby).eError,
              BaseStationWireless_Success);
    // The version that decided how standby is sent stays cached under the station's address.
    EXPECT_EQ(Client().FindCachedFirmwareVersion(sAddress), 3001u);
    EXPECT_EQ(JsonGetInt32(m_simulator->GetStation("FSX-00C0FFEE"), "power_state"), 0);
    // Without this, the read made for the first command would be found by the search below.
    m_listener.sLog.clear();
    ASSERT_EQ(Client().BS2_SetPowerState(sAddress, PowerState_On).eError,
              BaseStationWireless_Success);
    // 180A is Bluetooth's Device Information service, so a new read of the revision would have to
    // ask for it.
    EXPECT_EQ(m_listener.sLog.find("SERVICES -U16 180A"), std::string::npos)
        << "the revision is not read again";
    // Shows that the second command did reach the station, and that the missing read is not just a
    // command that was skipped.
    EXPECT_EQ(JsonGetInt32(m_simulator->GetStation("FSX-00C0FFEE"), "power_state"), 1);
}

TEST_F(LinkOverStations, OldRadioFirmwareIsWokenBeforeItsStateIsRead) {
    basestations::StationConfiguration_t sleepy = support::k_nearStation;
    sleepy.ulRadioVersion = 256; // R: 1.0.0
    m_simulator.reset();
    // The changed station gets folders of its own, since a simulator keeps state on disk that the
    // next one could take up.
    m_simulator.emplace(std::vector{sleepy}, ConfigPath("sleepy"), TempPath("sleepy"));
    StartLink();
    Json::Value properties;
    // A key that was there before shows that the results are added to the caller's object and do
    // not replace it.
    properties["kept"] = true;
    ASSERT_EQ(Client().BS_ReadProperties(2, sleepy.sAddress, 0, 0x6000, false, &properties).eError,
              BaseStationWireless_Success);
    // The mask 0x6000 is 0x2000 plus 0x4000, hence the keys 8192 and 16384. Key 256 comes along
    // unasked, with the radio version set above as its value. Keys are sorted as text, so "16384"
    // is first.
    EXPECT_EQ(Json_ToCompactString(properties), R"({"16384":5,"256":256,"8192":1,"kept":true})");
    // Although only reads were asked for, the station received two writes, the wake-up first.
    EXPECT_EQ(
        Json_ToCompactString(JsonGetArray(m_simulator->GetStation(sleepy.sName), "gatt_writes")),
        R"(["power_state 01","channel FF"])");

    // 0x0010 is refused for generation 1 and 0x0008 for generation 2. 0x000F contains 0x0008, so a
    // mask that mixes it with other bits is refused too.
    for (const auto& [nGeneration, unMask] :
         {std::pair{1, 0x0010u}, std::pair{2, 0x0008u}, std::pair{2, 0x000Fu}}) {
        EXPECT_EQ(
            Client()
                .BS_ReadProperties(nGeneration, sleepy.sAddress, 0, unMask, false, &properties)
                .eError,
            BaseStationWireless_InvalidPropertyQuery)
            << unMask;
    }
    // Having nowhere to put the results is reported as a bad argument, not as a bad query.
    EXPECT_EQ(Client().BS_ReadProperties(2, sleepy.sAddress, 0, 0x10, false, nullptr).eError,
              BaseStationWireless_InvalidArgument);
    Json::Value none;
    EXPECT_EQ(Client().BS_ReadProperties(2, sleepy.sAddress, 0, 0, false, &none).eError,
              BaseStationWireless_Success);
    EXPECT_TRUE(none.isNull()) << "a mask of 0 connects and reads nothing";
}

TEST_F(LinkOverStations, WrongNoncesLockPairingOutAcrossRestarts) {
    StartLink();
    const int nNonce = basestations::GetStationNonce(support::k_nearStation);
    // One below the right nonce, except that 1 becomes 2, so the wrong nonce does not drop to 0:
    // 500 gives 499, 1 gives 2.
    const int nWrong = nNonce == 1 ? 2 : nNonce - 1;
    ASSERT_EQ(Client().VL2_Connect(support::k_nearStation.sAddress, 2, false, 5), 0);
    // The right nonce is accepted first, so its later refusal can only come from the wrong tries
    // in between.
    EXPECT_EQ(Client().VL2_Pair(nNonce), 0);
    for (int nTry = 0; nTry < 3; ++nTry)
        EXPECT_EQ(Client().VL2_Pair(nWrong), DezeDozuError_AUTH_SMP_PAIR_AUTH_FAIL) << nTry;
    EXPECT_EQ(Client().VL2_Pair(nNonce), DezeDozuError_AUTH_SMP_REPEATED_ATTEMPT);
    EXPECT_EQ(Client().VL2_Disconnect(), 0);

    // Only the simulator restarts. The link and the client stay as they are and connect to the
    // stations again.
    m_simulator->Restart();
    ASSERT_EQ(Client().VL2_Connect(support::k_nearStation.sAddress, 2, false, 5), 0);
    EXPECT_EQ(Client().VL2_Pair(nNonce), DezeDozuError_AUTH_SMP_REPEATED_ATTEMPT)
        << "the station keeps its count";
    Json::Value lifted;
    lifted["pairing_lockout"] = false;
    m_simulator->SetFaults(lifted);
    EXPECT_EQ(Client().VL2_Pair(nNonce), 0);
    EXPECT_EQ(Client().VL2_Disconnect(), 0);
    // The log was not cleared during this test, so the search covers accepted and refused pairings
    // alike.
    EXPECT_EQ(m_listener.sLog.find(std::to_string(nNonce)), std::string::npos)
        << "no nonce in the log";
}

TEST_F(LinkOverStations, AScanFilterCannotCarryOptions) {
    StartLink();
    m_listener.sLog.clear();
    std::vector<BaseStationScanRecord> records;
    // The quote inside the filter would close the -NAME text, and the rest would be read as an
    // option of the command.
    EXPECT_EQ(Client().BS_Scan("FSX-\" -T FFFF", {}, 0, 1, &records).eError,
              BaseStationWireless_InvalidArgument);
    // The filter is refused before a command is written, not by the link.
    EXPECT_EQ(m_listener.sLog.find("VL2_WriteCommand"), std::string::npos);
    EXPECT_EQ(Client().BS_Scan("FSX-", {}, 0, 1, &records).eError, BaseStationWireless_Success);
    // Each station is heard three times but gives one record.
    EXPECT_EQ(records.size(), 2u);
}

/// What is no command, a keyword that is not upper case or a line with a break in it, gets no
/// reply, and the command after it is answered as ever.
TEST_F(LinkOverStations, WhatIsNoCommandIsIgnored) {
    StartLink();
    // In turn: a lower-case keyword, an option without a keyword, a line feed at the end, and a
    // carriage return after an option.
    for (const std::string& sCommand : {std::string("reset"), std::string("-H 0001"),
                                        std::string("RESET\n"), std::string("RESET -T 1\r")}) {
        m_listener.sLog.clear();
        // Success here means only that the line was written; ignoring it is up to the link.
        ASSERT_EQ(Client().VL2_WriteCommand(sCommand, 0), DezeDozuError_Success);
        ASSERT_EQ(Client().VL2_WriteCommand("RESET", 0), DezeDozuError_Success);
        // The tag before the next one belongs to the good RESET, so nothing waits on the ignored
        // command.
        EXPECT_EQ(Client().VL2_HandleResponse(Client().NextCommandTag() - 1, nullptr, 5.0f),
                  DezeDozuError_Success)
            << sCommand;
        // A reply to the ignored command would be a stray line for the client, which logs such
        // lines as rejected.
        EXPECT_EQ(m_listener.sLog.find("Rejected"), std::string::npos) << sCommand;
    }
}

TEST_F(LinkOverStations, OperationsWithoutALinkSendNothing) {
    StartLink();
    // The client was set up once and then shut down, while the link process still runs.
    Client().Shutdown();
    m_listener.sLog.clear();
    std::vector<BaseStationScanRecord> records(1);
    const auto scan = Client().BS_Scan("FSX-", {}, 0, 1, &records);
    EXPECT_EQ(scan.eError, BaseStationWireless_Error);
    // The scan stops at its own check and has no code from the link to pass on, unlike the
    // identify below.
    EXPECT_EQ(scan.nDetail, 0);
    EXPECT_NE(m_listener.sLog.find("BS_Scan: System Not Initialized."), std::string::npos);
    const auto identify = Client().BS2_Identify(support::k_nearStation.sAddress);
    EXPECT_EQ(identify.eError, BaseStationWireless_Error);
    EXPECT_EQ(identify.nDetail, DezeDozuError_Error);
    EXPECT_EQ(Client().BS1_Identify("00A0C9D2AB5C", 0).eError, BaseStationWireless_Error)
        << "no nonce";
    // Even without a link this is a bad argument and not a link error, so the power state is
    // checked first.
    EXPECT_EQ(Client().BS1_PowerManagement("00A0C9D2AB5C", 1, static_cast<EPowerState_t>(3)).eError,
              BaseStationWireless_InvalidArgument);
    EXPECT_EQ(m_listener.sLog.find("VL2_WriteCommand"), std::string::npos);
}

} // namespace
