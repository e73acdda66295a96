/*
 * Follows the status controller through the life of a runtime: devices appearing, tracking lost
 * and regained, checks suspended, a server that ends, and a store client that refuses. Each test
 * starts the server, brings up the status app and then changes the outside world by a debug
 * request, a signal to the server process or a file. The resulting state, signals, warnings or log
 * lines are awaited with events running, because the checks happen in the background. Where a test
 * calls the check itself, it compares directly afterwards.
 */
#include "statusappsystem.h"
#include "support/logcapture.h"
#include "tandril/tandril_api.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

namespace {

using namespace support;

// The setting is made during construction, before a test body starts the server, so the first
// status check already works with it.
class StatusControllerSystem : public StatusAppSystem {
protected:
    // Makes a headset without a pose a problem that the status shows.
    StatusControllerSystem() { SetSetting("lumetra", "forceFadeOnBadTracking", true); }
};

TEST_F(StatusControllerSystem, SeesTheHeadsetComeAndItsStateFollowTracking) {
    // The drivers load with the first client, which is the status app.
    StartServer();
    Application();
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    std::set<vr::TrackedDeviceIndex_t> activated;
    // The three recorders are connected before StartStatus, because signals sent during the start
    // would otherwise be missed.
    QObject::connect(pStatus, &CQVRStatusController::SIG_VREvent_TrackedDeviceActivated,
                     [&](vr::TrackedDeviceIndex_t unDevice) { activated.insert(unDevice); });
    std::vector<int> created;
    QObject::connect(pStatus, &CQVRStatusController::SIG_NewStatusObjectCreated,
                     [&](int nIndex) { created.push_back(nIndex); });
    std::vector<vr::EVRState> published;
    QObject::connect(pStatus, &CQVRStatusController::SIG_VREvent_StatusUpdate,
                     [&](vr::EVRState eState) { published.push_back(eState); });
    StartStatus();
    EXPECT_TRUE(pStatus->IsTrackingStateOpen());

    ASSERT_TRUE(WaitWithEvents([&] { return activated.contains(vr::k_unTrackedDeviceIndex_Hmd); }));
    ASSERT_TRUE(WaitWithEvents([&] { return pStatus->GetSystemState() == vr::VRState_Ready; }))
        << "state " << pStatus->GetSystemState() << " code "
        << pStatus->GetSystemStatus()->GetStateCode();
    // The headset and the two controllers, each once.
    EXPECT_TRUE(WaitWithEvents([&] { return created.size() >= 3; }));
    EXPECT_EQ(created, std::vector({0, 1, 2}));
    EXPECT_EQ(pStatus->GetTrackedObjectStatusCount(), 3);
    EXPECT_EQ(pStatus->GetDeviceClass(1), vr::TrackedDeviceClass_Controller);
    EXPECT_FALSE(pStatus->HasTrackedObject(64));
    EXPECT_EQ(pStatus->GetProcessCount("trackhub.exe", true), 1);
    EXPECT_EQ(pStatus->GetProcessCount("scenemixer.exe", false), 1);
    // With false passed, capitals matter: this spelling counts no process.
    EXPECT_EQ(pStatus->GetProcessCount("TrackHub.exe", false), 0);

    // Other processes see what the status app shows.
    EXPECT_TRUE(WaitWithEvents(
        [&] { return vr::VRControlPanel()->GetTrackingStateValue() == vr::VRState_Ready; }));

    ASSERT_EQ(DebugRequest(vr::k_unTrackedDeviceIndex_Hmd, "tracking off"), "ok");
    // Losing the pose leads to searching, not to an error state. The state code tells this reason
    // apart from others with the same state.
    ASSERT_TRUE(WaitWithEvents([&] { return pStatus->GetSystemState() == vr::VRState_Searching; }));
    EXPECT_EQ(pStatus->GetSystemStatus()->GetStateCode(), Error_HMDDoesNotTrack);
    ASSERT_EQ(DebugRequest(vr::k_unTrackedDeviceIndex_Hmd, "tracking on"), "ok");
    ASSERT_TRUE(WaitWithEvents([&] { return pStatus->GetSystemState() == vr::VRState_Ready; }));

    // Each change went to every process once, the status app's own included.
    const std::vector<vr::EVRState> expected = {vr::VRState_Ready, vr::VRState_Searching,
                                                vr::VRState_Ready};
    // States published on the way to the first Ready may precede, so only the last three entries
    // are compared; the size test keeps end() - 3 inside the vector. A repeated state would show:
    // Ready, Searching, Searching, Ready ends in Searching, Searching, Ready, which does not
    // match.
    EXPECT_TRUE(WaitWithEvents([&] {
        return published.size() >= expected.size() &&
               std::equal(expected.begin(), expected.end(), published.end() - 3);
    }));

    // After a restart the devices are found afresh.
    created.clear();
    pStatus->ResetAfterRestart();
    EXPECT_EQ(created, std::vector({0, 1, 2}));
}

TEST_F(StatusControllerSystem, SuspendedChecksKeepTheStateAndATestErrorOverridesIt) {
    StartSystem();
    CQVRStatusController* pStatus = StartStatus();
    ASSERT_TRUE(WaitWithEvents([&] { return pStatus->GetSystemState() == vr::VRState_Ready; }));

    pStatus->SuspendStatusChecks(true);
    ASSERT_EQ(DebugRequest(vr::k_unTrackedDeviceIndex_Hmd, "tracking off"), "ok");
    // Asks the runtime itself whether the pose is gone. Without this wait the state could still be
    // Ready merely because tracking had not stopped yet, and the suspension would be untested.
    ASSERT_TRUE(WaitFor([] {
        std::array<vr::TrackedDevicePose_t, 1> poses{};
        vr::VRSystem()->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0,
                                                        poses.data(), poses.size());
        return !poses[0].bPoseIsValid;
    }));
    // Even a check requested explicitly must leave the state alone while checks are suspended.
    pStatus->OnCheckStatusNow();
    EXPECT_EQ(pStatus->GetSystemState(), vr::VRState_Ready);

    pStatus->SuspendStatusChecks(false);
    // The same call now sees the lost pose, which shows that the suspension alone had held the
    // state at Ready.
    pStatus->OnCheckStatusNow();
    EXPECT_EQ(pStatus->GetSystemState(), vr::VRState_Searching);

    // A test error wins over what the checks find, until it is cleared.
    pStatus->SetTestError(Error_NoHMDAvailable, vr::VRInitError_Init_HmdNotFound);
    pStatus->OnCheckStatusNow();
    EXPECT_EQ(pStatus->GetSystemState(), vr::VRState_NotReady);
    EXPECT_EQ(pStatus->GetSystemStatus()->GetStateDetail(), vr::VRInitError_Init_HmdNotFound);
    // Two zeros clear the test error. Tracking is still off, so the next check falls back to
    // Searching and not to Ready.
    pStatus->SetTestError(0, 0);
    pStatus->OnCheckStatusNow();
    EXPECT_EQ(pStatus->GetSystemState(), vr::VRState_Searching);
}

TEST_F(StatusControllerSystem, ARuntimeThatQuitsOrDiesIsTold) {
    struct Case_t {
        const char* pchHow;
        bool bConnectionLost;
    };
    for (const Case_t test : {Case_t{"stopped", false}, Case_t{"killed", true}}) {
        SCOPED_TRACE(test.pchHow);
        StartSystem();
        CQVRStatusController* pStatus = StartStatus();
        // Starts without a value, so that a quit signal carrying false can be told from no signal
        // at all.
        std::optional<bool> bConnectionLost;
        const QMetaObject::Connection connection =
            QObject::connect(pStatus, &CQVRStatusController::SIG_VREvent_Quit,
                             [&](bool bLost, bool) { bConnectionLost = bLost; });

        // A killed server cannot announce its end, so the loss must be noticed from the
        // connection. One asked to terminate can still say that it quits, and the flag stays
        // false.
        if (test.bConnectionLost) {
            KillServer();
        } else {
            ServerProcess().Signal(os::ESignal::Terminate);
        }
        EXPECT_TRUE(WaitWithEvents([&] { return bConnectionLost.has_value(); }));
        EXPECT_EQ(bConnectionLost, test.bConnectionLost);
        QObject::disconnect(connection);
        // Both controllers are shut down within the loop because the next pass starts a new system
        // and connects again.
        pStatus->Shutdown();
        CQVRController::Instance()->Shutdown(true);
        if (!test.bConnectionLost)
            WaitForServerExit();
    }
}

TEST_F(StatusControllerSystem, AStoreClientThatRefusesIsShownAndTriedAgainOnlyAfterAPause) {
    // The store folder and its client file are prepared before the system starts, so the first
    // attempt to connect already meets the refusal.
    SetVariable("QUARN_STORE_DIR", TempPath("store"));
    Json::Value client;
    client["running"] = true;
    client["initError"] = 3;
    ASSERT_TRUE(Json_WriteFile(TempPath("store/client.json"), client));
    // Capturing begins before the start, so that lines logged by the first attempt are included.
    CLogCapture log;
    StartSystem();
    CQVRStatusController* pStatus = StartStatus();
    const CQVRSystemStatus* pSystem = pStatus->GetSystemStatus();
    // True while the warning that no store is available is raised, not when warnings are absent.
    const auto HasNoStoreWarning = [&] {
        return (pSystem->GetWarnings() & StatusWarning_System_NoQuarnAvailable) != 0;
    };
    ASSERT_TRUE(WaitWithEvents(HasNoStoreWarning)) << "a refused connection raised no warning";
    EXPECT_TRUE(log.Contains("[Quarn] Connect to Quarn finished: check for dismissable warnings"));
    // The checks that follow at once leave the store client alone, and say so once.
    ASSERT_TRUE(WaitWithEvents([&] {
        return log.Contains("[Quarn] Do not try to connect to Quarn: Last attempt was too recent");
    }));
    // Checks that were turned away for coming too early do not count as attempts, so the number
    // stays at one.
    EXPECT_EQ(CQVRController::Instance()->GetQuarnConnectAttempts().nFailedAttempts, 1);

    // Without the error the client accepts. Nothing here asks for a new attempt: the wait below
    // relies on the controller trying again by itself once its pause is over.
    client.removeMember("initError");
    ASSERT_TRUE(Json_WriteFile(TempPath("store/client.json"), client));
    ASSERT_TRUE(WaitWithEvents([&] { return CQVRController::Instance()->IsQuarnConnected(); }));
    // The warning may go only with a check after the connection, hence a wait of its own.
    EXPECT_TRUE(WaitWithEvents([&] { return !HasNoStoreWarning(); }));
    // A successful connection sets the count of failures back to zero.
    EXPECT_EQ(CQVRController::Instance()->GetQuarnConnectAttempts().nFailedAttempts, 0);
}

} // namespace
