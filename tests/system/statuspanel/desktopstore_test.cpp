// The status app as a user runs it, with the store client running: rows that another process
// hands it reach the store, and its quit ends the store's session with the run's details and
// writes the usage file. The runtime stopped and started again under it is a run of its own, for
// the store and for the file. A store application's frames reach the store as its performance row.

#include "desktopstatuspanel.h"

#include "statuspanel/store/vrstatsfile.h"
#include "support/sceneapp/sceneapp.h"
#include "vrcore/json.h"
#include "vrcore/version.h"

#include <cstdio>
#include <ctime>

namespace {

using namespace support;

class StatusPanelWithStore : public StatusPanelOnADesktop {
protected:
    void SetUp() override {
        StatusPanelOnADesktop::SetUp();
        if (IsSkipped())
            return;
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

    /// How often the store client counted the status app connecting and letting it go.
    std::pair<uint32_t, uint32_t> StoreConnections() const {
        Json::Value counts;
        Json_ReadFile(m_folders.TempPath("store/connections/" +
                                         std::to_string(m_statusPanel->Id()) + ".json"),
                      counts);
        return {JsonGetUint32(counts, "connects"), JsonGetUint32(counts, "disconnects")};
    }

    /// The headset's whole seconds of each run, as the file was given them, oldest first.
    std::vector<uint32_t> HeadsetSecondsOfEachRun() const {
        constexpr std::string_view k_svLine = "Headset Active Accum: ";
        const std::string sLog = ReadFile(m_folders.LogPath("statuspanel.txt"));
        std::vector<uint32_t> runs;
        for (size_t unAt = sLog.find(k_svLine); unAt != std::string::npos;
             unAt = sLog.find(k_svLine, unAt + 1)) {
            unsigned int unSum = 0, unRun = 0;
            if (std::sscanf(sLog.c_str() + unAt + k_svLine.size(), "%u (%u)", &unSum, &unRun) == 2)
                runs.push_back(unRun);
        }
        return runs;
    }

    /// Lets whole seconds of the worn headset pass.
    static void WearTheHeadset() {
        const std::time_t start = std::time(nullptr);
        ASSERT_TRUE(WaitFor([&] { return std::time(nullptr) >= start + 3; }));
    }

    Json::Value m_client;
};

TEST_F(StatusPanelWithStore, AfterTheRuntimeRestartsUnderItTheStoreReconnectsAndEachRunCountsOnce) {
    StartStatusPanel();
    ASSERT_TRUE(WaitForLog("Quarn logging valid: true"));
    const std::optional<uint32_t> firstServer = FindServer();
    ASSERT_TRUE(firstServer.has_value());
    WearTheHeadset();
    const auto [unWindow, ready] = WaitForWindow("Lumetra Status");
    ASSERT_NE(unWindow, 0u);
    SavePicture(ready, "statuspanel_before_restart");

    // Stopped, the runtime's run ends: once, for the store and for the file, and the store client
    // is let go.
    ASSERT_TRUE(SendLink("statuspanel://lumetra/stop"));
    ASSERT_TRUE(WaitForLog("to 'LumetraSystemState_Paused'."));
    EXPECT_TRUE(WaitFor([] { return !FindServer().has_value(); }))
        << "the server did not end with its master process's going";
    ASSERT_EQ(Rows("LumetraSessionDetails").size(), 1u);
    EXPECT_EQ(StoreConnections(), std::make_pair(1u, 1u));
    const PersistentStats_t first = ReadVrStatsFile(m_folders.ConfigPath());
    ASSERT_EQ(HeadsetSecondsOfEachRun().size(), 1u);
    EXPECT_GE(HeadsetSecondsOfEachRun()[0], 2u);
    EXPECT_EQ(first.unHeadsetActiveSeconds, HeadsetSecondsOfEachRun()[0]);

    // Started again, a new server runs the next run, and the store comes back with a session of
    // its own.
    ASSERT_TRUE(SendLink("statuspanel://lumetra/start"));
    ASSERT_TRUE(WaitFor([&] { return CountInLog("to 'LumetraSystemState_Ready'.") == 2; }))
        << "the status app did not follow the system back to Ready";
    ASSERT_TRUE(WaitFor([&] { return CountInLog("Quarn logging valid: true") == 2; }))
        << "the store did not reconnect";
    const std::optional<uint32_t> secondServer = FindServer();
    ASSERT_TRUE(secondServer.has_value());
    EXPECT_NE(*secondServer, *firstServer);
    EXPECT_EQ(StoreConnections(), std::make_pair(2u, 1u));
    EXPECT_EQ(HeadsetSecondsOfEachRun().size(), 1u) << "the stopped run was ended again";
    // The window shows the devices of the new run as it showed those of the first: the blue of
    // their icons.
    const auto IconBlue = [](const Picture_t& window) {
        constexpr Rgba_t k_iconBlue{0x3d, 0x8f, 0xd9, 255};
        return CountInRows(window, k_iconBlue, window.unHeight);
    };
    ASSERT_GT(IconBlue(ready), 100u);
    Picture_t restarted;
    EXPECT_TRUE(WaitFor([&] {
        restarted = m_desktop->Grab(unWindow);
        return IconBlue(restarted) == IconBlue(ready);
    })) << "the status window does not show the devices again";
    SavePicture(restarted, "statuspanel_after_restart");
    WearTheHeadset();

    Quit();
    const std::vector<Json::Value> details = Rows("LumetraSessionDetails");
    ASSERT_EQ(details.size(), 2u);
    EXPECT_NE(JsonGetUint64(details[0], "session"), JsonGetUint64(details[1], "session"));
    Json::Value stats;
    ASSERT_EQ(Json_ReadFile(m_folders.TempPath("store/gamestats.json"), stats), JsonResult_Ok);
    const Json::Value& sessions = stats["sessions"];
    double flHeadsetSecondsSent = 0;
    for (const Json::Value& detail : details) {
        const std::string sSession = std::to_string(JsonGetUint64(detail, "session"));
        EXPECT_TRUE(sessions[sSession].isMember("ended")) << "session " << sSession;
        flHeadsetSecondsSent += detail["columns"]["HeadsetActiveTime"]["value"].asDouble();
    }
    EXPECT_EQ(StoreConnections(), std::make_pair(2u, 2u)) << "the quit let the store client go";

    const std::vector<uint32_t> runs = HeadsetSecondsOfEachRun();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_GE(runs[1], 2u);
    const PersistentStats_t last = ReadVrStatsFile(m_folders.ConfigPath());
    EXPECT_EQ(last.unStartTime, first.unStartTime);
    EXPECT_EQ(last.unHeadsetActiveSeconds, runs[0] + runs[1]);
    // Each run's whole seconds of the time that its row gives, however long the row took.
    EXPECT_LE(last.unHeadsetActiveSeconds, flHeadsetSecondsSent);
    EXPECT_GT(last.unHeadsetActiveSeconds, flHeadsetSecondsSent - 2);
    EXPECT_EQ(last.sCheck, Md5OfWords(last));
}

TEST_F(StatusPanelWithStore, AStartWhileTheStoreClientClosesStillBringsTheSystemBack) {
    StartStatusPanel();
    ASSERT_TRUE(WaitForLog("Quarn logging valid: true"));
    // The store client restarts: it announces its closing and is let go, and it is not connected
    // again while nothing says that it came back.
    m_client["restarts"] = 1;
    WriteClient();
    ASSERT_TRUE(WaitForLog("[Quarn] Disconnected from Quarn"));

    ASSERT_TRUE(SendLink("statuspanel://lumetra/stop"));
    ASSERT_TRUE(WaitForLog("to 'LumetraSystemState_Paused'."));
    ASSERT_TRUE(SendLink("statuspanel://lumetra/start"));
    EXPECT_TRUE(WaitForLog("does not restart while the store client closes"));
    EXPECT_TRUE(WaitFor([&] { return CountInLog("to 'LumetraSystemState_Ready'.") == 2; }))
        << "the status app did not follow the system back to Ready";
    EXPECT_TRUE(FindServer().has_value());
}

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
