// The status app as a user runs it, with the store client running: rows that another process
// hands it reach the store, and its quit ends the store's session with the run's details and
// writes the usage file. A store application's frames reach the store as its performance row.

#include "desktopstatuspanel.h"

#include "statuspanel/store/vrstatsfile.h"
#include "support/sceneapp/sceneapp.h"
#include "vrcore/json.h"
#include "vrcore/version.h"

namespace {

using namespace support;

class StatusPanelWithStore : public StatusPanelOnADesktop {
protected:
    void SetUp() override {
        StatusPanelOnADesktop::SetUp();
        m_folders.SetVariable("QUARN_STORE_DIR", m_folders.TempPath("store"));
        m_client = MakeCollectingStoreClient();
        WriteClient();
    }

    void WriteClient() {
        ASSERT_TRUE(Json_WriteFile(m_folders.TempPath("store/client.json"), m_client));
    }

    std::vector<Json::Value> Rows(const std::string& sTable) const {
        return ReadStoreRows(m_folders.TempPath("store"), sTable);
    }

    Json::Value m_client;
};

TEST_F(StatusPanelWithStore, OtherProcessesRowsReachTheStoreWhichReconnectsAndQuitSendsTheDetails) {
    StartStatusPanel();
    ASSERT_TRUE(WaitForLog("[Quarn] Connected to Quarn in"));
    ASSERT_TRUE(WaitForLog("Quarn logging valid: true"));

    CChildProcess sender = StartProgram(
        {BuildPath("testbin/ogssender"),
         R"({"type": "add_ogs_row", "table": "DriverRows", "fields": {"Docked": false, "N": 2}})"});
    ASSERT_EQ(sender.Wait(), 0);
    ASSERT_TRUE(WaitFor([&] { return Rows("DriverRows").size() == 1; }))
        << "the status window's pump hands the row to the store";
    const Json::Value columns = Rows("DriverRows")[0]["columns"];
    EXPECT_EQ(Json_ToCompactString(columns["Docked"]), R"({"type":"int","value":0})");
    EXPECT_EQ(Json_ToCompactString(columns["N"]), R"({"type":"int","value":2})");

    // The store client closes and comes back: the status app lets it go on the next tick of its
    // callbacks, and its status check connects it again.
    m_client["running"] = false;
    WriteClient();
    ASSERT_TRUE(WaitForLog("[Quarn] Disconnected from Quarn"));
    ASSERT_TRUE(WaitForLog("[Quarn] The store client has stopped"));
    m_client["running"] = true;
    WriteClient();
    ASSERT_TRUE(WaitFor([&] { return CountInLog("Quarn logging valid: true") == 2; }));
    EXPECT_EQ(CountInLog("[Quarn] Connected to Quarn in"), 2u);

    m_statusPanel->Signal(os::ESignal::Terminate);
    EXPECT_EQ(m_statusPanel->Wait(), 0);
    const std::vector<Json::Value> details = Rows("LumetraSessionDetails");
    ASSERT_EQ(details.size(), 1u) << "the first session ended with its store client";
    EXPECT_EQ(JsonGetUint64(details[0], "session"), 2u);
    EXPECT_EQ(details[0]["columns"]["BetaBranchName"]["value"].asString(), "beta_7");
    EXPECT_EQ(details[0]["columns"]["LumetraVersion"]["value"].asString(),
              GetRuntimeVersionString());
    EXPECT_EQ(Json_ToCompactString(details[0]["columns"]["SafeMode"]),
              R"({"type":"int","value":0})")
        << "the status window tells the statistics what it knows";

    const PersistentStats_t persistent = ReadVrStatsFile(m_folders.ConfigPath());
    EXPECT_NE(persistent.unStartTime, 0u);
    EXPECT_EQ(persistent.sCheck, Md5OfWords(persistent));
}

TEST_F(StatusPanelWithStore, AStoreApplicationsFramesReachTheStoreAsItsPerformanceAverages) {
    StartStatusPanel();
    ASSERT_TRUE(WaitForLog("Quarn logging valid: true"));

    // The store's applications run under keys that carry their store app id.
    m_folders.SetVariable("LUMETRA_APPKEY", "quarn.app.4242");
    CSceneApp application({"api gpu", "size 160 180", "sleep 5"});
    ASSERT_TRUE(application.WaitForFrames(120));
    EXPECT_EQ(application.Quit(), 0);
    ASSERT_TRUE(WaitFor([&] { return Rows("LumetraPerformanceStats").size() == 1; }))
        << "the status app sent no performance row as the application's pipe closed";
    EXPECT_TRUE(WaitForLog("AppID: 4242"));

    const Json::Value columns = Rows("LumetraPerformanceStats")[0]["columns"];
    const auto Value = [&columns](const char* pchColumn) {
        return columns[pchColumn]["value"].asDouble();
    };
    EXPECT_EQ(columns["AppID"]["value"].asInt(), 4242);
    EXPECT_EQ(JsonGetUint64(columns["SessionID"], "value"),
              JsonGetUint64(Rows("LumetraPerformanceStats")[0], "session"));
    EXPECT_GT(Value("NumFramePresents"), 0);
    EXPECT_EQ(columns["NumFramePresents"]["type"].asString(), "int");
    // Each average is a float of the compositor's sums over the frames that it took.
    for (const char* pchAverage :
         {"AvgSubmitsPerFrame", "AvgCompositorCPUTimeMS", "AvgCompositorGPUTimeMS",
          "AvgApplicationCPUTimeMS", "AvgApplicationGPUTimeMS", "AvgTargetFPS"}) {
        SCOPED_TRACE(pchAverage);
        EXPECT_EQ(columns[pchAverage]["type"].asString(), "float");
        EXPECT_GT(Value(pchAverage), 0);
    }
    // The simulated headset shows 90 frames a second, and the application's frames are 5 ms of
    // its own sleep apart at least.
    EXPECT_NEAR(Value("AvgTargetFPS"), 90, 1);
    EXPECT_GE(Value("AvgApplicationCPUTimeMS"), 5);
    EXPECT_GT(Value("AppSeconds"), 0);
    EXPECT_TRUE(columns.isMember("GraphicsDriver"));
    EXPECT_EQ(columns["ModelNumberID"]["value"].asString(), "Simulated Headset");
}

} // namespace
