#include "generated_proto/vr_device_messages.pb.h"
#include "generated_proto/vr_mailbox_messages.pb.h"
#include "generated_proto/vr_session_messages.pb.h"
#include "outside/servicemanager.h"
#include "support/paths/pathsystem.h"
#include "support/system/servicesupervisor.h"
#include "system/server/scriptedsystem.h"
#include "vrcommon/service/servicecontrol.h"
#include "vrcommon/sharedstate/webserverstate.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace support;
using namespace vr;
using testing::HasSubstr;

namespace {

class Session : public ScriptedSystem {
protected:
    static CVRMsg_ClientMailbox_RegisterMailboxResponse RegisterMailbox(CServerConnection& owner,
                                                                        const char* pchName) {
        CVRMsg_ClientMailbox_RegisterMailbox request;
        request.set_name(pchName);
        return owner.Request<VRMsg_ClientMailbox_RegisterMailbox>(request);
    }
};

TEST_F(Session, AConnectIsCheckedAndPublished) {
    SetSetting("lumetra", "debugProcessPipe", "game");
    StartServer();
    CServerConnection client;
    EXPECT_EQ(
        client.Connect(VRApplication_Overlay, [](auto& request) { request.set_process_id(1); }),
        VRInitError_Init_InvalidProcessId);

    CVRMsg_Connect request;
    request.set_process_id(os::GetCurrentProcessId());
    request.set_executable_path("/opt/game");
    request.set_app_key("my.game");
    request.set_init_info(R"({"startup_reason": "watchdog_hmd"})");
    request.set_runtime_dll_path("/elsewhere/bin/appcore_x64.so");
    const auto response = client.Request<VRMsg_Connect>(request);
    ASSERT_EQ(response.error(), 0);
    EXPECT_TRUE(response.debug_pipe());
    EXPECT_EQ(response.language(), "english");
    EXPECT_TRUE(WaitForServerLog("mismatches sRuntimePathFromClient = /elsewhere\n"));

    const PathClient_t view;
    EXPECT_EQ(view.paths.Get<int32_t>(k_ulRootPathContainer, "/startup_reason"), 12);
    EXPECT_EQ(view.paths.GetString(
                  MakeContainerHandle(ContainerKind_ClientConnection, os::GetCurrentProcessId()),
                  "/client_info/app_key"),
              "my.game");

    client.PostEvent({.eType = VREvent_FirmwareUpdateStarted});
    EXPECT_TRUE(WaitFor([&] {
        return client.Connect(VRApplication_Utility) == VRInitError_Init_FirmwareUpdateBusy;
    }));
}

TEST_F(Session, AProcessThatConnectsAgainLosesItsEarlierConnectionAndItsMailboxes) {
    StartServer();
    CServerConnection earlier;
    ASSERT_EQ(earlier.Connect(VRApplication_Utility), VRInitError_None);
    ASSERT_EQ(RegisterMailbox(earlier, "group/only").error(), 0u);

    CServerConnection later;
    ASSERT_EQ(later.Connect(VRApplication_Utility), VRInitError_None);
    EXPECT_EQ(RegisterMailbox(later, "group/only").error(), 0u);
    EXPECT_ANY_THROW(earlier.Request<VRMsg_GetDriverInfo>());
}

TEST_F(Session, OnlySomeChangesOfTypeAreAllowed) {
    StartServer();
    CServerConnection client;
    ASSERT_EQ(client.Connect(VRApplication_OpenXRInstance), VRInitError_None);
    const std::pair<EVRApplicationType, bool> k_steps[] = {
        {VRApplication_Scene, false},         {VRApplication_OpenXRScene, true},
        {VRApplication_OpenXROverlay, false}, {VRApplication_OpenXRInstance, true},
        {VRApplication_OpenXROverlay, true},  {VRApplication_StatusPanel, false},
    };
    for (const auto& [eType, bAllowed] : k_steps) {
        CVRMsg_ChangeAppType request;
        request.set_app_type(eType);
        EXPECT_EQ(client.Request<VRMsg_ChangeAppType>(request).error(),
                  bAllowed ? 0 : VRInitError_Init_IllegalTypeTransition)
            << eType;
    }
}

TEST_F(Session, TheWebInterfaceHasAFreshSecretAndTellsOfMailboxes) {
    const auto ReadSecret = [] {
        CReadOnlySharedBlock<WebServerState_t> state;
        return state.Init() ? state.Lock()->ulSecret : 0;
    };
    StartServer();
    const uint64_t ulFirstSecret = ReadSecret();
    EXPECT_NE(ulFirstSecret, 0u);
    ASSERT_EQ(StopServer(), 0);
    StartServer();
    EXPECT_NE(ReadSecret(), ulFirstSecret);

    CVRMsg_ClientMailbox_GetNextMessage fetch;
    fetch.set_handle(RegisterMailbox(Server(), "test/inbox").handle());
    CVRMsg_SendWebMessage message;
    message.set_destination("web_server_mailbox");
    message.set_message(R"({"type": "request_mailbox_registration_notification", "message_id": 7,
                            "mailbox_name": "test/late", "returnAddress": "test/inbox"})");
    SendOneWay<VRMsg_SendWebMessage>(Server().GetPipe(), message);
    RegisterMailbox(Server(), "test/late");
    std::string sNotice;
    EXPECT_TRUE(WaitFor([&] {
        sNotice = Server().Request<VRMsg_ClientMailbox_GetNextMessage>(fetch).message();
        return !sNotice.empty();
    }));
    EXPECT_THAT(sNotice, HasSubstr("mailbox_registered"));
}

TEST_F(Session, TheStoreClientIsServedWhenItsUserSignsInAndThePassKeyStaysOutOfDumps) {
    SetVariable("QUARN_STORE_DIR", TempPath());
    StartServer({"-waitformonitor"});
    CServerConnection client;
    ASSERT_EQ(client.Connect(VRApplication_Utility), VRInitError_None);
    const PathClient_t view;
    view.paths.SetString(k_ulRootPathContainer, "/quarn/vr_connection_ready", "open sesame");

    WriteFile(TempPath("client.json"),
              R"({"running": true, "userId": "7", "connectionToken": "open sesame"})");
    EXPECT_TRUE(WaitFor([&] {
        return ReadFile(TempPath("requests.txt")) == "VRConnectionReady accepted\nStartMenuShell\n";
    }));

    CVRMsg_ExchangeCapabilities capabilities;
    for (const uint32_t unCapability : {1, 20, 4000})
        capabilities.add_capabilities(unCapability);
    EXPECT_THAT(client.Request<VRMsg_ExchangeCapabilities>(capabilities).capabilities(),
                testing::ElementsAre(1));
    EXPECT_TRUE(client.LockTracking()->mutualCapabilities[1]);
    EXPECT_FALSE(client.LockTracking()->mutualCapabilities[20]);
    WriteFile(TempPath("client.json"), R"({"running": false})");
    EXPECT_TRUE(WaitFor([&] { return !client.LockTracking()->bCapabilitiesExchanged; }));

    CVRMsg_WritePropertyDataToFile dump;
    dump.set_file_path(TempPath("properties.json"));
    EXPECT_TRUE(client.Request<VRMsg_WritePropertyDataToFile>(dump).success());
    const std::string sDump = ReadFile(dump.file_path());
    EXPECT_THAT(sDump, HasSubstr(R"("Prop_SerialNumber_String" : "head")"));
    EXPECT_THAT(sDump, testing::Not(HasSubstr("sesame")));
}

/// Reads the ring through the handles that it is given, and answers requests for the dashboard.
CHILD_PROCESS(Service) {
    CServerConnection server;
    CVRMsg_ServiceConnect request;
    request.set_process_id(os::GetCurrentProcessId());
    const auto response = server.Request<VRMsg_ServiceConnect>(request);
    CReadOnlySharedBlock<EventRing_t> ring;
    if (!ring.InitFromHandles(server.GetPipe(),
                              {response.event_state_handle(), response.event_mutex_handle()}) ||
        !(*OpenServiceManager())
             ->ReportStatus(k_szHelperServiceName, {.eState = EServiceRunState::Running})) {
        return 1;
    }
    auto reader = CEventRingReader::AtSlot(ring, response.event_write_index());
    return !WaitFor([&] {
        const auto event = reader.Read(ring);
        if (!event || event->unTargetProcessId != os::GetCurrentProcessId())
            return false;
        CVRMsg_DashboardStarted report;
        report.set_error(VRInitError_Init_MenuShellCopyFailed);
        SendOneWay<VRMsg_DashboardStarted>(server.GetPipe(), report);
        return event->eType == VREvent_Quit;
    });
}

TEST_F(Session, OnlyTheRegisteredServiceIsTheServiceAndItEndsWithTheServer) {
    const CServiceSupervisor supervisor(*this);
    // A runtime without the service's program, whose server leaves the service to the test.
    UseRuntimeCopy();
    std::filesystem::remove(TempPath("runtime/bin/linux64/sysagent"));
    IServiceManager& manager = **OpenServiceManager();
    ASSERT_TRUE(manager.Install(k_szHelperServiceName, os::GetExecutablePath()));
    StartServer();
    const auto StartDashboard = [this] { return Server().Request<VRMsg_StartDashboard>().error(); };
    EXPECT_EQ(StartDashboard(), VRInitError_Init_MenuShellServiceStopped);

    ASSERT_TRUE(manager.Start(k_szHelperServiceName, {"--child", "Service"}));
    EXPECT_TRUE(WaitFor([&] { return StartDashboard() == VRInitError_Init_MenuShellCopyFailed; }));

    const uint32_t unService = manager.QueryStatus(k_szHelperServiceName)->unProcessId;
    CVRMsg_ServiceConnect impostor;
    impostor.set_process_id(unService);
    const auto refusal = Server().Request<VRMsg_ServiceConnect>(impostor);
    EXPECT_EQ(refusal.error(), VRInitError_Init_InvalidProcessId);
    EXPECT_FALSE(refusal.has_event_state_handle());

    EXPECT_EQ(WaitForServerExit(), 0);
    EXPECT_TRUE(WaitFor([&] { return !os::IsProcessRunning(unService); }));
}

} // namespace
