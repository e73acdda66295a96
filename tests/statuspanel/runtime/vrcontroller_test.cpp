#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "support/logcapture.h"
#include "tandril/tandril_api.h"
#include "vrcore/json.h"
#include "vrcore/pathregistry.h"
#include "vrcore/process.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

using namespace support;

/// Counts the connection's announcements.
struct InitSignals_t {
    explicit InitSignals_t(CQVRController* pController) {
        QObject::connect(pController, &CQVRController::SIG_VRInitSuccess, [this] { ++nSuccess; });
        QObject::connect(pController, &CQVRController::SIG_VRInitFail, [this] { ++nFail; });
    }
    int nSuccess = 0;
    int nFail = 0;
};

class StatusPanelConnection : public StatusPanelSystem {
protected:
    void TearDown() override { CQVRController::Instance()->Shutdown(true); }
};

TEST_F(StatusPanelConnection, ConnectsAsTheStatusAppStartsTheCompositorAndBecomesMaster) {
    StartSystem();
    Application();
    CQVRController* pController = CQVRController::Instance();
    const InitSignals_t announced(pController);

    ASSERT_TRUE(pController->Start({"statuspanel"}));
    EXPECT_EQ(announced.nSuccess, 1);
    EXPECT_EQ(announced.nFail, 0);
    EXPECT_EQ(pController->GetCurrentInitError(), vr::VRInitError_None);
    EXPECT_TRUE(pController->IsHmdPresent());
    EXPECT_TRUE(pController->GetCompositor());
    EXPECT_TRUE(WaitFor([] { return IsProcessRunningByName("scenemixer"); }));
    EXPECT_FALSE(pController->AnyKnownUsbDevicePresent());

    // Only the master process may announce that it restarts itself.
    ASSERT_TRUE(vr::VRControlPanel());
    EXPECT_FALSE(vr::VRControlPanel()->SetMasterProcessRestartHint());
    EXPECT_TRUE(pController->BecomeMasterProcess());
    EXPECT_TRUE(vr::VRControlPanel()->SetMasterProcessRestartHint());
}

TEST_F(StatusPanelConnection, AConnectionThatIsUpIsKeptAndNamesTheHeadsetsTrackingSystem) {
    StartSystem();
    Application();
    CQVRController* pController = CQVRController::Instance();
    const QString sNoDriver = pController->GetDriverText();
    const InitSignals_t announced(pController);
    ASSERT_TRUE(pController->Start({"statuspanel", "-nocompositor"}));
    EXPECT_EQ(pController->GetDriverText(), "null");
    EXPECT_NE(pController->GetDriverText(), sNoDriver);

    // Reconnecting to a server that has its headset changes nothing and announces nothing.
    const CLogCapture log;
    const uint32_t unToken = vr::VR_GetInitToken();
    EXPECT_TRUE(pController->ConnectToRuntime());
    EXPECT_TRUE(log.Contains("Try to connect to VR Runtime: VRSystem might not point to the "
                             "correct runtime."));
    EXPECT_EQ(vr::VR_GetInitToken(), unToken) << "the loader was initialised again";
    EXPECT_EQ(announced.nSuccess, 1);
    EXPECT_EQ(pController->GetDriverText(), "null");

    // A server that went away is reached anew: the stale loader is let go first.
    ASSERT_TRUE(StopServer().has_value());
    ASSERT_TRUE(WaitFor([] { return !IsProcessRunningByName("trackhub"); }));
    EXPECT_TRUE(pController->ConnectToRuntime());
    EXPECT_NE(vr::VR_GetInitToken(), unToken);
    EXPECT_EQ(announced.nSuccess, 2);
    EXPECT_TRUE(WaitFor([&] { return pController->IsHmdPresent(); }));
    // That server is the status app's own: it ends with its master process's going.
    EXPECT_TRUE(pController->BecomeMasterProcess());
    pController->Shutdown();
    EXPECT_FALSE(IsProcessRunningByName("trackhub"));
}

TEST_F(StatusPanelConnection, ALoaderThatAnotherPartInitialisedIsLeftAsItIs) {
    StartSystem();
    Application();
    vr::EVRInitError eError = vr::VRInitError_None;
    vr::VR_InitInternal2(&eError, vr::VRApplication_Utility, nullptr);
    ASSERT_EQ(eError, vr::VRInitError_None);
    CQVRController* pController = CQVRController::Instance();
    const QString sNoDriver = pController->GetDriverText();
    const InitSignals_t announced(pController);
    const CLogCapture log;

    EXPECT_TRUE(pController->ConnectToRuntime());
    EXPECT_TRUE(log.Contains("VRSystem might not point to the correct runtime."));
    EXPECT_FALSE(log.Contains("VR_Init successful"));
    EXPECT_EQ(announced.nSuccess + announced.nFail, 0);
    EXPECT_EQ(pController->GetCurrentInitError(), vr::VRInitError_None);
    EXPECT_EQ(pController->GetDriverText(), sNoDriver);
    EXPECT_FALSE(pController->IsConnected());
    vr::VR_ShutdownInternal();
}

TEST_F(StatusPanelConnection, NoMasterAndNoCompositorSwitchesAreObeyed) {
    StartSystem();
    Application();
    CQVRController* pController = CQVRController::Instance();

    ASSERT_TRUE(pController->Start({"statuspanel", "-nomaster", "-nocompositor"}));
    EXPECT_TRUE(pController->BecomeMasterProcess()) << "nothing to do is no failure";
    EXPECT_FALSE(vr::VRControlPanel()->SetMasterProcessRestartHint());
    EXPECT_FALSE(pController->GetCompositor());
}

TEST_F(StatusPanelConnection, TheAppsOwnBluetoothSwitchMovesToTheRuntimeAndTheDriverIsNamed) {
    StartSystem();
    Application();
    QSettings().setValue("settings/bluetoothlink2", true);
    CLogCapture log;
    CQVRController* pController = CQVRController::Instance();
    ASSERT_TRUE(pController->Start({"statuspanel", "-nocompositor"}));
    EXPECT_TRUE(vr::VRSettings()->GetBool("driver_farspire", "enableBluetooth"));
    EXPECT_FALSE(QSettings().contains("settings/bluetoothlink2")) << "moved, not copied";

    EXPECT_FALSE(pController->CheckHmdDriverName()) << "the simulated headset is not streamed";
    EXPECT_TRUE(log.Contains("CQVRController::CheckHmdDriverName: ActualTrackingSystemName: "));
}

TEST_F(StatusPanelConnection, AHeadsetThatIsMissingIsAnInitFailureThatMayStillCome) {
    SetSetting("driver_null", "enable", false);
    StartSystem();
    Application();
    CQVRController* pController = CQVRController::Instance();
    const InitSignals_t announced(pController);

    EXPECT_FALSE(pController->Start({"statuspanel"}));
    EXPECT_EQ(announced.nFail, 1);
    EXPECT_EQ(announced.nSuccess, 0);
    EXPECT_EQ(pController->GetCurrentInitError(), vr::VRInitError_Init_HmdNotFound);
    EXPECT_TRUE(pController->IsConnected());
    EXPECT_FALSE(pController->IsHmdPresent());
    EXPECT_FALSE(pController->GetCompositor());
    EXPECT_TRUE(pController->IsReconnectionAllowed());
    EXPECT_FALSE(pController->ExpectWirelessHeadset());
}

TEST_F(StatusPanelConnection, WithoutAnInstalledServerTheInitFailsAndNothingRuns) {
    Json::Value registry;
    Json_ReadFile(PathRegistry_GetFilePath(), registry);
    registry["runtime"] = Json::Value(Json::arrayValue);
    registry["runtime"].append(TempPath("removed"));
    Json_WriteFile(PathRegistry_GetFilePath(), registry);
    Application();
    const CLogCapture log;
    CQVRController* pController = CQVRController::Instance();
    const InitSignals_t announced(pController);

    EXPECT_FALSE(pController->Start({"statuspanel"}));
    EXPECT_EQ(announced.nFail, 1);
    EXPECT_EQ(announced.nSuccess, 0);
    EXPECT_FALSE(pController->IsConnected());
    EXPECT_EQ(pController->GetCurrentInitError(), vr::VRInitError_Init_InstallationNotFound);
    EXPECT_TRUE(log.Contains("VR_Init failed with VRInitError_Init_InstallationNotFound"));
    EXPECT_EQ(pController->GetDriverText(), "VRController_NoDriver")
        << "the test application has no translations";
    EXPECT_FALSE(pController->GetCompositor());
    EXPECT_FALSE(pController->BecomeMasterProcess());
    EXPECT_FALSE(IsProcessRunningByName("trackhub"));
}

TEST_F(StatusPanelConnection, ShutdownWaitsWhileTheServerStillRuns) {
    StartSystem();
    Application();
    CQVRController* pController = CQVRController::Instance();
    ASSERT_TRUE(pController->Start({"statuspanel", "-nocompositor"}));

    // The server is asked to end only once the status app has let go of it, so Shutdown
    // returns with the server gone only when it waited for that.
    const uint32_t unConnectedToken = vr::VR_GetInitToken();
    std::optional<int> nServerExit;
    std::thread stopper([&] {
        if (WaitFor([&] { return vr::VR_GetInitToken() != unConnectedToken; }))
            nServerExit = StopServer();
    });
    pController->Shutdown();
    const bool bServerRan = IsProcessRunningByName("trackhub");
    stopper.join();

    EXPECT_FALSE(pController->IsConnected());
    EXPECT_FALSE(bServerRan);
    EXPECT_TRUE(nServerExit.has_value());
}

} // namespace

namespace {

TEST(StatusPanelRecentApplications, TheLastThreeSceneApplicationsAreKeptMostRecentLast) {
    CQVRController* pController = CQVRController::Instance();
    struct Step_t {
        const char* pchKey;
        QStringList expected;
    };
    const Step_t k_steps[] = {
        {"tandril.app.a", {"tandril.app.a"}},
        {"", {"tandril.app.a"}},
        {"tandril.app.b", {"tandril.app.a", "tandril.app.b"}},
        {"tandril.app.a", {"tandril.app.b", "tandril.app.a"}},
        {"tandril.app.c", {"tandril.app.b", "tandril.app.a", "tandril.app.c"}},
        {"tandril.app.d", {"tandril.app.a", "tandril.app.c", "tandril.app.d"}},
    };
    for (const Step_t& step : k_steps) {
        SCOPED_TRACE(step.pchKey);
        pController->AddRecentSceneApplication(step.pchKey);
        EXPECT_EQ(pController->GetRecentSceneApplications(), step.expected);
    }
}

} // namespace
