#include "generated_proto/vr_session_messages.pb.h"
#include "support/system/runningsystem.h"
#include "vrcore/ipc/namedobjects.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/json.h"
#include "vrcore/timer.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace support;
using namespace vr;

namespace {

/// Connects as the status application and then does as it is told, one line at a time.
CHILD_PROCESS(Client) {
    CServerConnection server;
    TellParent(std::to_string(server.Connect(VRApplication_StatusPanel)));
    while (const auto sCommand = HearParent()) {
        if (sCommand == "master") {
            CVRMsg_SetMasterProcess request;
            request.set_process_id(os::GetCurrentProcessId());
            server.Request<VRMsg_SetMasterProcess>(request);
        } else if (sCommand == "hint") {
            CVRMsg_SetMasterProcessRestartHint request;
            request.set_process_id(os::GetCurrentProcessId());
            if (!server.Request<VRMsg_SetMasterProcessRestartHint>(request).accepted())
                return 1;
        } else if (sCommand == "obey") {
            return !server.WaitForEvent([](const VREventRecord_t& event) {
                return event.eType == VREvent_Quit && event.IsForProcess(os::GetCurrentProcessId());
            });
        }
        TellParent("done");
    }
    return 0;
}

class ServerLifetime : public StoppedSystem {
protected:
    static CChildProcess StartClient(std::initializer_list<const char*> commands = {}) {
        CChildProcess client = StartChild("Client");
        EXPECT_EQ(client.ReadLine(), "0");
        for (const char* pchCommand : commands) {
            client.WriteLine(pchCommand);
            EXPECT_EQ(client.ReadLine(), "done") << pchCommand;
        }
        return client;
    }

    bool Quit(uint32_t unProcessId, bool bForce = false) {
        CVRMsg_QuitProcessRequest request;
        request.set_process_id(unProcessId);
        request.set_force(bForce);
        return Server().Request<VRMsg_QuitProcessRequest>(request).success();
    }
};

constexpr int k_nKilled = 128 + 9;

TEST_F(ServerLifetime, ASecondServerExitsAtOnceAndTheIdleOneShutsDown) {
    StartSystem();
    EXPECT_EQ(StartProgram({RuntimePath("bin/linux64/trackhub")}).Wait(), 0);
    EXPECT_EQ(CServerConnection().Connect(VRApplication_Utility), VRInitError_None);

    EXPECT_EQ(WaitForServerExit(), 0);
    EXPECT_TRUE(WaitForServerLog("Shutting down because nobody is connected"));
    EXPECT_TRUE(WaitForServerLog("[trackhub] Graceful exit"));
}

TEST_F(ServerLifetime, AConfigFolderThatCannotBeMadeEndsTheStart) {
    WriteFile(TempPath("file"), "");
    SetVariable("VR_CONFIG_PATH", TempPath("file/config"));
    EXPECT_EQ(StartProgram({RuntimePath("bin/linux64/trackhub")}).Wait(),
              VRInitError_Init_UserConfigDirectoryInvalid);
}

TEST_F(ServerLifetime, AClientThatIsAskedToQuitDoesOrIsKilled) {
    StartServer();
    CChildProcess obedient = StartClient();
    CChildProcess deaf = StartClient();
    CChildProcess forced = StartClient();
    CChildProcess stranger = StartProgram({"cat"});
    obedient.WriteLine("obey");

    EXPECT_TRUE(Quit(obedient.Id()));
    EXPECT_TRUE(Quit(deaf.Id()));
    EXPECT_TRUE(Quit(forced.Id(), true));
    EXPECT_FALSE(Quit(stranger.Id(), true));

    EXPECT_EQ(obedient.Wait(), 0);
    EXPECT_EQ(forced.Wait(), k_nKilled);
    EXPECT_EQ(deaf.Wait(), k_nKilled);
    EXPECT_FALSE(stranger.HasExited());
    EXPECT_TRUE(Server().WaitForEvent([&](const VREventRecord_t& event) {
        return event.eType == VREvent_ProcessQuit && event.data.process.unPid == deaf.Id();
    }));
}

TEST_F(ServerLifetime, QuittingAllRefusesNewcomersAndWaitsForAClientThatAcknowledged) {
    StartServer();
    CServerConnection slow;
    ASSERT_EQ(slow.Connect(VRApplication_Utility), VRInitError_None);
    SendOneWay<VRMsg_AcknowledgeQuit_Exiting>(slow.GetPipe());
    ASSERT_TRUE(slow.WaitForEvent(VREvent_QuitAcknowledged));

    EXPECT_TRUE(Quit(0));
    EXPECT_TRUE(slow.WaitForEvent(VREvent_Quit));
    EXPECT_EQ(StartChild("Client").ReadLine(), std::to_string(VRInitError_Init_ShuttingDown));
    slow.GetPipe().Close();
    EXPECT_EQ(ServerProcess().Wait(), 0);
}

TEST_F(ServerLifetime, EverybodyQuitsWithTheMasterProcessUnlessItSaidThatItWillBeBack) {
    StartServer();
    CChildProcess other = StartClient();
    other.WriteLine("obey");
    EXPECT_FALSE(Server().Request<VRMsg_SetMasterProcessRestartHint>().accepted());

    StartClient({"master", "hint"}).Kill();
    ASSERT_TRUE(WaitForServerLog("due to restart hint. Quitting all in 10 seconds"));
    CChildProcess master = StartClient({"master"});
    EXPECT_FALSE(other.HasExited());

    // A master that died without quitting is started again as it was started, unless another of
    // its program runs already; none becomes the master here, so everybody quits in the end.
    master.Kill();
    EXPECT_TRUE(WaitForServerLog("for an unknown reason. Starting it again; quitting all in 10"));
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_EQ(ServerProcess().Wait(), 0);
    EXPECT_EQ(CountLogLines("trackhub.txt", "started it again"), 0u);
}

TEST_F(ServerLifetime, AMasterProcessThatDiedIsStartedAgainAsItWasStarted) {
    StartServer();
    CChildProcess master = StartClient({"master"});
    master.Kill();
    ASSERT_TRUE(WaitForServerLog("The master process had stopped: started it again, 1 of 10"));
    // The new one is this program's client again, which nobody tells to become the master.
    EXPECT_EQ(ServerProcess().Wait(), 0);
}

TEST_F(ServerLifetime, AProcessMayMakeOnlyItselfTheMaster) {
    StartServer();
    CChildProcess other = StartClient();
    other.WriteLine("obey");
    CVRMsg_SetMasterProcess request;
    request.set_process_id(other.Id());
    Server().Request<VRMsg_SetMasterProcess>(request);
    EXPECT_TRUE(WaitForServerLog("as the master process: it named another process"));
}

// Nobody reaches a killed server's objects again: the next server takes their files from the run
// folder, also of those that a client of the killed one still holds, which keeps their memory.
TEST_F(ServerLifetime, TheNextServerTakesAKilledServersObjectsFromTheRunFolder) {
    StartServer();
    ASSERT_TRUE(InitSharedResourceNamespaceClient());
    const std::string sEnded =
        GetSharedResourceNamespaceSuffix() + std::string(IPC::k_svWrapperSuffix);
    const auto pHeld = CreateNamespacedSharedMemory("held by a client", sizeof(uint32_t),
                                                    IPC::ESharedMemAccess::ReadWrite, nullptr);
    ASSERT_TRUE(pHeld);
    *static_cast<uint32_t*>(pHeld->GetPointer()) = 7;
    const auto namingTheEnded = [&] {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(RunPath())) {
            if (entry.path().filename().string().find(sEnded) != std::string::npos)
                files.push_back(entry.path().filename());
        }
        return files;
    };
    KillServer();
    ASSERT_THAT(namingTheEnded(), testing::Not(testing::IsEmpty()));

    StartServer();
    EXPECT_THAT(namingTheEnded(), testing::IsEmpty());
    EXPECT_EQ(*static_cast<uint32_t*>(pHeld->GetPointer()), 7u);
}

class SafeMode : public StoppedSystem {
protected:
    SafeMode() {
        // It has no library, which makes no difference to being blocked.
        WriteFile(TempPath("risky/driver.vrdrivermanifest"),
                  R"({"name": "risky", "resourceOnly": false})");
        AddExternalDriver(TempPath("risky"));
    }

    bool IsDriverBlocked() {
        Json::Value settings;
        Json_ReadFile(ConfigPath("lumetra.vrsettings"), settings);
        return JsonGetBool(JsonMember(settings, "driver_risky"), "blocked_by_safe_mode");
    }

    const std::string m_sRecord = ConfigPath("trackhub_crash_timestamp.txt");
};

TEST_F(SafeMode, FollowsACrashSoonAfterTheStart) {
    StartSystem();
    EXPECT_FALSE(IsDriverBlocked());
    StartProgram({"sh", "-c", "kill -SEGV $0", std::to_string(ServerProcess().Id())}).Wait();
    EXPECT_NE(WaitForServerExit(), 0);
    EXPECT_THAT(ReadFile(m_sRecord), testing::MatchesRegex("[0-9]{10} 1 [0-9]+\n"));

    StartSystem();
    EXPECT_TRUE(IsDriverBlocked());
    EXPECT_EQ(ReadFile(m_sRecord), "");
}

TEST_F(SafeMode, HasItsReasons) {
    const auto Record = [](int nSecondsAgo, const char* pchRest) {
        return std::to_string(GetUnixTime() - nSecondsAgo) + pchRest;
    };
    const struct {
        std::string sRecord;
        Arguments arguments;
        const char* pchSettings;
        bool bSafe;
    } k_cases[] = {
        {Record(5000, " 3 1\n"), {}, "{}", false},
        {Record(-5000, " 3 1\n"), {}, "{}", false},
        {Record(5, " 1 4000\n"), {}, "{}", false},
        {Record(5, " 2 4000\n"), {}, "{}", true},
        {"rubbish", {}, "{}", false},
        {"", {"--safe"}, "{}", true},
        {"", {}, R"({"lumetra": {"enableSafeMode": true}})", true},
    };
    for (const auto& test : k_cases) {
        WriteFile(m_sRecord, test.sRecord);
        WriteFile(ConfigPath("lumetra.vrsettings"), test.pchSettings);
        StartServer(test.arguments);
        EXPECT_EQ(StopServer(), 0);
        EXPECT_EQ(IsDriverBlocked(), test.bSafe) << test.sRecord << test.pchSettings;
        EXPECT_THAT(ReadFile(ConfigPath("lumetra.vrsettings")),
                    testing::Not(testing::HasSubstr("enableSafeMode")));
    }
}

} // namespace
