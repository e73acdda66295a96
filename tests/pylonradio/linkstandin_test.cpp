// The client over the link program's stand-in and the station simulator, each in its own
// process: second-generation commands reach the simulated stations and come back in the link's
// wire format.

#include "pylonradio/dezedozuclient.h"
#include "pylonradio/protocol/dezedozuerror.h"

#include "support/basestations/stationsimulator.h"
#include "support/childprocess.h"
#include "support/privatefolders.h"

#include "vrcore/json.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace pylonradio;
namespace fs = std::filesystem;

class RecordingListener final : public IBaseStationWirelessListener {
public:
    void Log(int, const char* pchText) override { sLog += pchText; }
    void OnFirmwareUpdateProgress(EDFUProgress_t, int, int) override {}
    bool EnableBLERadioMode(const char*) override { return true; }
    void DisableBLERadioMode(const char*) override {}
    std::string GetLogFolder() override { return {}; }
    std::string sLog;
};

class LinkOverStations : public ::testing::Test, public support::CPrivateFolders {
protected:
    void SetUp() override {
        m_simulator.emplace(std::vector{support::k_nearStation, support::k_farStation},
                            ConfigPath("stations"), TempPath("stations"));
        fs::create_directories(TempPath("link"));
        fs::copy_file(support::BuildPath("testbin/tools/farspire/bin/linux64/dezedozu"),
                      TempPath("link/dezedozu"));
        CDezeDozuClient::Instance().SetListener(&m_listener);
    }
    void TearDown() override {
        Client().Shutdown();
        Client().SetListener(nullptr);
        m_link.reset();
    }
    static CDezeDozuClient& Client() { return CDezeDozuClient::Instance(); }

    /// Starts the link with these switches and sets the client up over it.
    void StartLink(const Json::Value& settings = Json::objectValue) {
        support::WriteFile(TempPath("link/dezedozu-sim.json"), Json_ToStyledString(settings));
        m_link.emplace(support::StartProgram({TempPath("link/dezedozu"), "-start"}));
        ASSERT_TRUE(Client().InitLinkToService(TempPath("link")));
    }

    std::vector<std::string> Scan(const std::string& sPrefix, int32_t* pResult) {
        std::vector<std::string> lines;
        *pResult = Client().VL2_WriteCommand("SCAN -NAME \"" + sPrefix + "\" -T 1", 0);
        if (*pResult == 0)
            *pResult = Client().VL2_HandleResponse(Client().NextCommandTag() - 1, &lines, 5.0f);
        return lines;
    }

    std::optional<support::CStationSimulator> m_simulator;
    std::optional<support::CChildProcess> m_link;
    RecordingListener m_listener;
};

TEST_F(LinkOverStations, ScansAndConnectionsReachTheStations) {
    StartLink();
    int32_t nResult = -1;
    const auto lines = Scan("FSX-", &nResult);
    ASSERT_EQ(nResult, 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("ADDR:C0FFEE000012 NAME:\"FSX-1A2B3C4D\" RSSI:-60"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("ADDR:C0FFEE0000FF NAME:\"FSX-00C0FFEE\" RSSI:-80"), std::string::npos)
        << lines[1];

    EXPECT_EQ(Client().VL2_Read(0x0010, nullptr), DezeDozuError_GATT_WRONG_STATE)
        << "nothing connected";
    EXPECT_EQ(Client().VL2_Connect("C0FFEE000012", 2, false, 5), 0);
    EXPECT_EQ(Client().VL2_Disconnect(), 0);
    EXPECT_EQ(Client().VL2_Connect("FSX-1A2B3C4D", 2, false, 5), 0) << "by name";
    EXPECT_EQ(Client().VL2_Disconnect(), 0);
    EXPECT_EQ(Client().VL2_Disconnect(), DezeDozuError_GATT_WRONG_STATE) << "already gone";
    EXPECT_EQ(Client().VL2_Connect("0123456789AB", 2, false, 0), DezeDozuError_CONNECT_TIMEOUT)
        << "a station that is not there";
}

TEST_F(LinkOverStations, AHungStationEndsTheScanWithAnError) {
    StartLink();
    Json::Value faults;
    faults["hang"] = true;
    m_simulator->SetFaults(faults);
    int32_t nResult = -1;
    EXPECT_TRUE(Scan("FSX-", &nResult).empty());
    EXPECT_NE(nResult, 0);
}

TEST_F(LinkOverStations, StrayAndDroppedLinesAreTheLinksOwnFaults) {
    struct Case_t {
        const char* pchSwitch;
        int32_t nExpected;
        const char* pchLogged;
    };
    const Case_t cases[] = {
        {"strayLines", 0, "Rejected"},
        {"dropReturnLines", DezeDozuError_Error, "Timeout."},
        {"hangReplies", DezeDozuError_Error, "Timeout."},
    };
    for (const Case_t& testCase : cases) {
        Json::Value settings;
        settings[testCase.pchSwitch] = true;
        StartLink(settings);
        m_listener.sLog.clear();
        // A time-out of 0 lets each line take 1 s.
        EXPECT_EQ(Client().VL2_Connect("FSX-1A2B3C4D", 2, false, 0), testCase.nExpected)
            << testCase.pchSwitch;
        EXPECT_NE(m_listener.sLog.find(testCase.pchLogged), std::string::npos)
            << testCase.pchSwitch;
        Client().Shutdown();
        m_link->Signal(os::ESignal::Terminate);
        EXPECT_TRUE(m_link->Wait().has_value());
        m_link.reset();
    }
}

} // namespace
