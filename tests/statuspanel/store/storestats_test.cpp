// The status app's store connection and session statistics, with the server, the store client's
// library and another process that adds rows, each of them real.

#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/store/persistentstats.h"
#include "statuspanel/store/vrstatsfile.h"
#include "support/childprocess.h"
#include "support/logcapture.h"
#include "vrcore/json.h"
#include "vrcore/pathregistry.h"
#include "vrcore/version.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using namespace support;

constexpr int32_t k_nBuildId = 4711;

class StoreStatistics : public StatusPanelSystem {
protected:
    StoreStatistics() {
        SetVariable("QUARN_STORE_DIR", TempPath("store"));
        m_client = MakeCollectingStoreClient();
        m_client["buildIds"][std::to_string(GetRuntimeStoreAppId())] = k_nBuildId;
        WriteClient();
    }

    void TearDown() override { CQVRController::Instance()->Shutdown(true); }

    void WriteClient() { ASSERT_TRUE(Json_WriteFile(TempPath("store/client.json"), m_client)); }

    /// Connected, with a session of the store's statistics; the status window's pump is the
    /// test's here.
    [[nodiscard]] bool WaitForSession() {
        CQVRController* pController = CQVRController::Instance();
        return WaitWithEvents([&] {
            pController->GetStatsTracker().PumpMailbox();
            return pController->IsQuarnConnected() && pController->GetStatsTracker().HasSession();
        });
    }

    Json::Value ReadStats() const {
        Json::Value stats;
        Json_ReadFile(TempPath("store/gamestats.json"), stats);
        return stats;
    }

    std::vector<Json::Value> Rows(const std::string& sTable) const {
        return ReadStoreRows(TempPath("store"), sTable);
    }

    static PersistentStats_t ReadPersistent() {
        return ReadVrStatsFile(PathRegistry_GetConfigPath());
    }

    Json::Value m_client;
    CLogCapture m_log;
};

TEST_F(StoreStatistics, AnotherProcessesRowReachesTheStoreTypedAndTheRunEndsWithItsDetails) {
    StartSystem();
    Application();
    CQVRController* pController = CQVRController::Instance();
    ASSERT_TRUE(pController->Start({"statuspanel", "-nocompositor"}));
    ASSERT_TRUE(WaitForSession());
    EXPECT_TRUE(m_log.Contains("Quarn logging valid: true"));
    // What the warnings that are kept per account and per branch ask of the connection.
    EXPECT_EQ(pController->GetQuarnAccountId(), "7");
    EXPECT_TRUE(pController->IsNonDefaultQuarnBranch());
    EXPECT_EQ(pController->GetQuarnConnectAttempts().nFailedAttempts, 0);

    const std::string sRequest = R"({"type": "add_ogs_row", "table": "DriverRows",
        "session_id_field_name": "Session", "fields": {"Count": 3, "Big": 5000000000,
        "Ratio": 2.5, "Name": "Zoë", "Docked": true, "List": [1], "Nothing": null}})";
    CChildProcess sender = StartProgram({BuildPath("testbin/ogssender"), sRequest});
    ASSERT_EQ(sender.Wait(), 0);
    ASSERT_TRUE(WaitWithEvents([&] {
        pController->GetStatsTracker().PumpMailbox();
        return Rows("DriverRows").size() == 1;
    }));
    const Json::Value columns = Rows("DriverRows")[0]["columns"];
    const uint64_t ulSession = JsonGetUint64(Rows("DriverRows")[0], "session");
    const struct {
        const char* pchColumn;
        const char* pchType;
        Json::Value value;
    } k_expected[] = {
        {"Count", "int", 3},     {"Big", "int64", Json::Int64(5000000000)},
        {"Ratio", "float", 2.5}, {"Name", "string", "Zoë"},
        {"Docked", "int", 1},    {"Session", "int64", Json::UInt64(ulSession)},
    };
    for (const auto& expected : k_expected) {
        SCOPED_TRACE(expected.pchColumn);
        EXPECT_EQ(columns[expected.pchColumn]["type"].asString(), expected.pchType);
        EXPECT_EQ(Json_ToCompactString(columns[expected.pchColumn]["value"]),
                  Json_ToCompactString(expected.value));
    }
    EXPECT_FALSE(columns.isMember("List"));
    EXPECT_FALSE(columns.isMember("Nothing"));
    EXPECT_TRUE(m_log.Contains("Skipping add_ogs_row field List because we don't support"));

    // One controller's button goes down twice, and each press touches it too: the server counts
    // four components going down. The headset has no such button.
    ASSERT_NE(DebugRequest(0, "input /input/a/click 1"), "ok");
    vr::TrackedDeviceIndex_t unPressed = 1;
    while (unPressed < 8 && DebugRequest(unPressed, "input /input/a/click 1") != "ok")
        ++unPressed;
    ASSERT_LT(unPressed, 8u) << "no controller takes a button press";
    for (const char* pchPress : {"input /input/a/click 0", "input /input/a/click 1"})
        ASSERT_EQ(DebugRequest(unPressed, pchPress), "ok");

    pController->Shutdown(true);
    const std::vector<Json::Value> details = Rows("LumetraSessionDetails");
    ASSERT_EQ(details.size(), 1u);
    const Json::Value& detail = details[0]["columns"];
    EXPECT_EQ(JsonGetUint64(details[0], "session"), ulSession);
    EXPECT_EQ(detail["SessionID"]["value"].asUInt64(), ulSession);
    EXPECT_EQ(detail["BuildID"]["value"].asInt(), k_nBuildId);
    EXPECT_EQ(detail["BetaBranchName"]["value"].asString(), "beta_7");
    EXPECT_EQ(detail["StartupReason"]["value"].asInt(), 31);
    EXPECT_EQ(detail["SessionTime"]["type"].asString(), "float");
    EXPECT_EQ(detail["ModelNumberID"]["value"].asString(), "Simulated Headset");
    EXPECT_EQ(detail["ControllerButtonPresses"]["value"].asInt(), 4);
    EXPECT_EQ(detail["GamepadButtonPresses"]["value"].asInt(), 0);
    EXPECT_EQ(detail["ControllerModelId0"]["value"].asString(), "Simulated Controller");
    EXPECT_TRUE(ReadStats()["sessions"][std::to_string(ulSession)].isMember("ended"));

    const PersistentStats_t persistent = ReadPersistent();
    EXPECT_NE(persistent.unStartTime, 0u);
    EXPECT_EQ(persistent.sCheck, Md5OfWords(persistent));
}

TEST_F(StoreStatistics, RequestsThatCannotBeReadAddNoRowAndSayWhy) {
    StartSystem();
    Application();
    CQVRController* pController = CQVRController::Instance();
    ASSERT_TRUE(pController->Start({"statuspanel", "-nocompositor"}));
    ASSERT_TRUE(WaitForSession());
    const struct {
        const char* pchRequest;
        const char* pchLine;
    } k_cases[] = {
        {R"({"type": "add_ogs_row", "table": {"Bad": 1}, "fields": {"N": 1}})",
         "Failed to add OGS row because of parse errors"},
        {R"({"type": "add_ogs_row", "table": "Bad", "session_id_field_name": 5,
             "fields": {"N": 1}})",
         "Failed to add OGS row because of parse errors"},
        {R"({"type": "add_ogs_row", "table": "", "fields": {"N": 1}})",
         "Failed to add OGS row because request had no table field"},
        {R"({"type": "add_ogs_row", "table": "Bad", "fields": [1]})",
         "Failed to add OGS row because request's fields field was not an object"},
        {R"({"type": "session_ogs_row", "table": 7, "fields": {"N": 1}})",
         "Failed to add OGS session row because of parse errors"},
    };
    for (const auto& test : k_cases) {
        SCOPED_TRACE(test.pchRequest);
        const size_t unBefore = m_log.Count(test.pchLine);
        CChildProcess sender = StartProgram({BuildPath("testbin/ogssender"), test.pchRequest});
        ASSERT_EQ(sender.Wait(), 0);
        EXPECT_TRUE(WaitWithEvents([&] {
            pController->GetStatsTracker().PumpMailbox();
            return m_log.Count(test.pchLine) > unBefore;
        }));
    }
    EXPECT_TRUE(Rows("Bad").empty());

    // Kept session rows are sent as the run ends; the unreadable one is not among them.
    pController->Shutdown(true);
    EXPECT_TRUE(Rows("7").empty());
    EXPECT_EQ(Rows("LumetraSessionDetails").size(), 1u);
}

TEST_F(StoreStatistics, AfterARestartTheStoreReconnectsAndEachRunIsCountedOnce) {
    StartSystem();
    Application();
    CQVRController* pController = CQVRController::Instance();
    ASSERT_TRUE(pController->Start({"statuspanel", "-nocompositor"}));
    ASSERT_TRUE(WaitForSession());
    // The headset is worn from the start: whole seconds of it go into the file.
    const std::time_t worn = std::time(nullptr);
    ASSERT_TRUE(WaitWithEvents([&] { return std::time(nullptr) >= worn + 3; }));
    pController->Shutdown(true);
    const PersistentStats_t first = ReadPersistent();
    ASSERT_GE(first.unHeadsetActiveSeconds, 2u);

    const std::time_t reconnected = std::time(nullptr);
    ASSERT_TRUE(pController->ConnectToRuntime());
    ASSERT_TRUE(WaitForSession()) << "the store client is connected again";
    // The store client goes away, and the next end of the runtime's connection has no session.
    m_client["running"] = false;
    WriteClient();
    ASSERT_TRUE(WaitWithEvents([&] { return !pController->IsQuarnConnected(); }))
        << "a closing store client is noticed on the next tick";
    EXPECT_TRUE(WaitWithEvents([&] { return m_log.Contains("[Quarn] Disconnected from Quarn"); }));
    pController->Shutdown(true);
    const uint32_t unSecondRun = static_cast<uint32_t>(std::time(nullptr) - reconnected) + 1;

    const PersistentStats_t second = ReadPersistent();
    EXPECT_EQ(second.unStartTime, first.unStartTime);
    EXPECT_LE(second.unHeadsetActiveSeconds, first.unHeadsetActiveSeconds + unSecondRun)
        << "the first run's seconds are not counted again";
    EXPECT_EQ(second.sCheck, Md5OfWords(second));
    EXPECT_EQ(Rows("LumetraSessionDetails").size(), 1u) << "only the run with a session sends one";

    ASSERT_TRUE(pController->ConnectToRuntime());
    pController->Shutdown(true);
    EXPECT_EQ(ReadPersistent().unHeadsetActiveSeconds, second.unHeadsetActiveSeconds)
        << "a run without a store client or a worn headset adds nothing";
}

TEST_F(StoreStatistics, ARestartWaitsWhileTheStoreClientClosesThenEndsTheRunAndConnectsAgain) {
    StartSystem();
    Application();
    CQVRController* pController = CQVRController::Instance();
    ASSERT_TRUE(pController->Start({"statuspanel", "-nocompositor"}));
    ASSERT_TRUE(WaitForSession());
    QObject receiver;
    int nRestarts = 0;
    QObject::connect(pController, &CQVRController::SIG_RuntimeRestarted, &receiver,
                     [&] { ++nRestarts; });

    // The store client restarts: while it announces its closing, the connection stays as it is.
    m_client["restarts"] = 1;
    WriteClient();
    ASSERT_TRUE(WaitWithEvents([&] { return !pController->IsQuarnConnected(); }));
    EXPECT_FALSE(pController->OnRestart());
    EXPECT_TRUE(pController->IsConnected());
    EXPECT_EQ(nRestarts, 0);
    EXPECT_FALSE(m_log.Contains("Persistent statistics (")) << "the run was ended";

    // Seen running again, it may be connected: the restart ends the run once and connects both.
    pController->MarkQuarnStartRequested();
    ASSERT_TRUE(pController->OnRestart());
    EXPECT_EQ(nRestarts, 1);
    EXPECT_TRUE(pController->IsConnected());
    EXPECT_EQ(m_log.Count("Persistent statistics ("), 1u);
    ASSERT_TRUE(WaitForSession()) << "the store client was not connected again";
    EXPECT_TRUE(ReadStats()["sessions"].isMember("2"));
}

TEST_F(StoreStatistics, AConnectionThatEndsBeforeTheStoreAnswersLeavesNoSessionBehind) {
    StartSystem();
    Application();
    CQVRController* pController = CQVRController::Instance();
    ASSERT_TRUE(pController->Start({"statuspanel", "-nocompositor"}));
    // The worker's answer is still on its way when the runtime's connection ends.
    pController->Shutdown(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(pController->IsQuarnConnected());
    EXPECT_FALSE(ReadStats().isMember("sessions")) << "no statistics session was asked for";

    ASSERT_TRUE(pController->ConnectToRuntime());
    EXPECT_TRUE(WaitForSession()) << "the next connection makes one";
}

TEST_F(StoreStatistics, ATamperedFileStartsTheCountAnew) {
    const struct {
        const char* pchName;
        const char* pchFile;
    } k_cases[] = {
        {"check does not match", R"({"0":"00","1":100,"2":200,"3":5000,"4":0,"5":0})"},
        {"no start", R"({"0":"","1":0,"2":200,"3":5000,"4":0,"5":0})"},
        {"not JSON", "{3: 5000"},
    };
    for (const auto& test : k_cases) {
        SCOPED_TRACE(test.pchName);
        WriteFile(PathRegistry_GetConfigPath() + "/lumetra.vrstats", test.pchFile);
        const uint32_t unNow = static_cast<uint32_t>(std::time(nullptr));
        const PersistentStats_t stats =
            UpdatePersistentStats(PathRegistry_GetConfigPath(), {.unHeadsetActive = 2}, unNow);
        EXPECT_EQ(stats.unStartTime, unNow);
        EXPECT_EQ(stats.unHeadsetActiveSeconds, 2u);
        EXPECT_EQ(ReadPersistent().sCheck, Md5OfWords(ReadPersistent()));
        EXPECT_TRUE(m_log.Contains("Persistent statistics invalid. Resetting."));
    }
}

} // namespace
