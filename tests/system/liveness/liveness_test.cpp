// A process counts as running only when it answers: a server or compositor that is stopped, that
// lost the file of its socket, or that was left from an earlier run folder at the same path must
// neither hold up a new client for long nor keep a new one from starting.

#include "os/process.h"
#include "os/runfolder.h"
#include "support/logcapture.h"
#include "support/system/runningsystem.h"
#include "tandril/containerhandles.h"
#include "tandril/tandril_api.h"
#include "vrcommon/properties/propertymanager.h"
#include "vrcore/ipc/ipcpipe.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <gmock/gmock.h>

#include <csignal>
#include <filesystem>

#include <unistd.h>

using namespace support;
using namespace vr;
using testing::HasSubstr;
using testing::Not;
namespace fs = std::filesystem;

namespace {

/// Connects as the type that it is given, and tells the result.
CHILD_PROCESS(Init) {
    const auto eType = static_cast<EVRApplicationType>(std::stoi(arguments.at(0)));
    TellParent(std::to_string(VR_Init(eType)));
    VR_ShutdownInternal();
    return 0;
}

/// Takes the write lock that every process's writers of the system paths share, as a writer in
/// the middle of its write does, and keeps it until it is killed.
CHILD_PROCESS(HoldSystemPathWriters) {
    const auto pWriters =
        InitSharedResourceNamespaceClient()
            ? OpenNamespacedMutex(CPropertyManager::SharedContainerName(k_ulRootPathContainer))
            : nullptr;
    if (!pWriters || !pWriters->Wait(0))
        return 1;
    TellParent("held");
    for (;;)
        pause();
}

/// The system paths' container, opened as every client opens it.
std::unique_ptr<CPropertyContainer> OpenSystemPaths() {
    return InitSharedResourceNamespaceClient()
               ? CPropertyContainer::Create(
                     CPropertyManager::SharedContainerName(k_ulRootPathContainer),
                     EContainerOpenMode::Open)
               : nullptr;
}

/// Stops itself in the middle of a write of the system paths, after the write has been marked:
/// readers and writers of every process find it so.
CHILD_PROCESS(StopInAWriteOfTheSystemPaths) {
    const auto pContainer = OpenSystemPaths();
    if (!pContainer || !pContainer->BeginWrite())
        return 1;
    TellParent("writing");
    raise(SIGSTOP);
    for (;;)
        pause();
}

/// Writes the system paths, and tells whether it found a write to finish.
CHILD_PROCESS(WriteTheSystemPaths) {
    const CLogCapture log;
    const auto pContainer = OpenSystemPaths();
    if (!pContainer || !pContainer->BeginWrite())
        return 1;
    pContainer->EndWrite();
    TellParent(log.Contains("found and recovered a locked container") ? "recovered" : "clean");
    return 0;
}

/// What VR_Init gives a new client process of that type.
std::optional<int> InitInNewProcess(EVRApplicationType eType) {
    CChildProcess client = StartChild("Init", {std::to_string(eType)});
    const std::optional<std::string> sResult = client.ReadLine();
    return sResult ? std::optional(std::stoi(*sResult)) : std::nullopt;
}

/// Runs it to its end, which must come within the test's patience, and returns what it printed.
std::string HubCtl(Arguments arguments, int nExpectedExitCode = 0) {
    arguments.insert(arguments.begin(), RuntimePath("bin/linux64/hubctl"));
    CChildProcess tool = StartProgram(std::move(arguments));
    const std::string sOutput = tool.ReadAll();
    EXPECT_EQ(tool.Wait(), nExpectedExitCode) << sOutput;
    return sOutput;
}

constexpr int k_nHubCtlNoConnection = 255;
constexpr EVRApplicationType k_clientTypes[] = {VRApplication_Background, VRApplication_Utility};

class Liveness : public StoppedSystem {
protected:
    std::string SocketPath(const std::string& sPipeName) const {
        return RunPath(os::RunFileName(sPipeName, ".socket"));
    }
    std::string ServerPipeName() {
        return k_pchServerPipeName + ("_" + std::to_string(ServerProcess().Id()));
    }
    [[nodiscard]] bool HasClientStartedAServer() const {
        return ReadFile(LogPath("appcore_system_liveness_test.txt"))
                   .find("Starting trackhub process") != std::string::npos;
    }
};

TEST_F(Liveness, AStoppedServerIsNotAnsweringAndServesAgainOnceItGoesOn) {
    StartSystem();
    ServerProcess().Signal(os::ESignal::Stop);
    for (const EVRApplicationType eType : k_clientTypes)
        EXPECT_EQ(InitInNewProcess(eType), VRInitError_IPC_ServerNotAnswering) << eType;
    EXPECT_EQ(HubCtl({"--info"}, k_nHubCtlNoConnection),
              "VR_Init failed with VRInitError_IPC_ServerNotAnswering\n");
    EXPECT_FALSE(HasClientStartedAServer());

    ServerProcess().Signal(os::ESignal::Continue);
    for (const EVRApplicationType eType : k_clientTypes)
        EXPECT_EQ(InitInNewProcess(eType), VRInitError_None) << eType;
    EXPECT_FALSE(ServerProcess().HasExited());
}

/// A copy of the runtime whose server stops itself first, as a server stopped early in its start
/// would be, and then goes on as the real one under the same process id.
class SelfStoppingServer : public Liveness {
protected:
    SelfStoppingServer() {
        const fs::path bin = TempPath("runtime/bin/linux64");
        fs::create_directories(bin);
        WriteFile(bin / "trackhub", "#!/bin/sh\necho $$ >" + TempPath("server.pid") +
                                        "\nkill -STOP $$\nexec " +
                                        RuntimePath("bin/linux64/trackhub") + " \"$@\"\n");
        fs::permissions(bin / "trackhub", fs::perms::owner_all);
        UseRuntimeCopy();
    }
};

TEST_F(SelfStoppingServer, IsNotAnsweringToTheClientThatStartedItAndServesOnceItGoesOn) {
    EXPECT_EQ(InitInNewProcess(VRApplication_Utility), VRInitError_IPC_ServerNotAnswering);
    std::optional<os::CProcess> server;
    ASSERT_TRUE(WaitFor([&] {
        const std::string sId = ReadFile(TempPath("server.pid"));
        if (!sId.ends_with('\n'))
            return false;
        if (auto opened = os::CProcess::Open(std::stoul(sId)))
            server.emplace(*std::move(opened));
        return server.has_value();
    }));
    // The client that started it left it to run.
    ASSERT_FALSE(server->HasExited());

    ASSERT_TRUE(server->Signal(os::ESignal::Continue));
    const std::string sPipe =
        SocketPath(k_pchServerPipeName + ("_" + std::to_string(server->Id())));
    ASSERT_TRUE(WaitFor([&] { return fs::is_socket(sPipe); }));
    EXPECT_EQ(InitInNewProcess(VRApplication_Background), VRInitError_None);
    EXPECT_FALSE(server->HasExited());
}

TEST_F(Liveness, AServerWhoseSocketFileIsGoneIsReachedAgain) {
    StartSystem();
    const struct {
        const char* pchCase;
        std::string sPipeName;
        bool bReplaceByFile;
    } cases[] = {
        {"server pipe removed", ServerPipeName(), false},
        {"server pipe replaced by a file", ServerPipeName(), true},
        {"namespace pipe removed", k_pchNamespacePipeName, false},
        {"namespace pipe replaced by a file", k_pchNamespacePipeName, true},
    };
    for (const auto& [pchCase, sPipeName, bReplaceByFile] : cases) {
        const std::string sPath = SocketPath(sPipeName);
        ASSERT_TRUE(fs::is_socket(sPath)) << pchCase;
        fs::remove(sPath);
        if (bReplaceByFile)
            WriteFile(sPath, "");

        EXPECT_EQ(InitInNewProcess(VRApplication_Utility), VRInitError_None) << pchCase;
        EXPECT_TRUE(fs::is_socket(sPath)) << pchCase;
    }
    // The client that found no socket started a server, which left the run folder to this one.
    EXPECT_FALSE(ServerProcess().HasExited());
    EXPECT_TRUE(WaitForServerLog("listens again, since its file in the run folder had gone"));
}

TEST_F(Liveness, AClientWaitsForThePipeOfTheServerThatOffersTheNamespace) {
    StartSystem();
    // As between the server's namespace and its pipe, in its start or when it was stopped there,
    // until the server makes the file again.
    fs::remove(SocketPath(ServerPipeName()));
    EXPECT_EQ(InitInNewProcess(VRApplication_Background), VRInitError_None);
    EXPECT_FALSE(HasClientStartedAServer());
}

TEST_F(Liveness, AStoppedCompositorFailsTheConnectionAndServesAgainOnceItGoesOn) {
    StartSystem();
    ASSERT_EQ(InitInNewProcess(VRApplication_Overlay), VRInitError_None);
    const std::vector<uint32_t> compositors = os::FindProcessesByName("scenemixer");
    ASSERT_EQ(compositors.size(), 1u);
    auto compositor = os::CProcess::Open(compositors.front());
    ASSERT_TRUE(compositor && compositor->Signal(os::ESignal::Stop));

    EXPECT_EQ(InitInNewProcess(VRApplication_Overlay), VRInitError_IPC_CompositorConnectFailed);
    // No second one was started beside it.
    EXPECT_EQ(os::FindProcessesByName("scenemixer"), compositors);

    ASSERT_TRUE(compositor->Signal(os::ESignal::Continue));
    EXPECT_EQ(InitInNewProcess(VRApplication_Overlay), VRInitError_None);
}

TEST_F(Liveness, AProcessStoppedInTheMiddleOfAWriteOfTheSystemPathsHoldsUpNoOtherClient) {
    StartSystem();
    CChildProcess writer = StartChild("HoldSystemPathWriters");
    ASSERT_EQ(writer.ReadLine(), "held");
    writer.Signal(os::ESignal::Stop);

    // Each start registers mailboxes, whose counters lie among the system paths.
    for (const EVRApplicationType eType : k_clientTypes)
        EXPECT_EQ(InitInNewProcess(eType), VRInitError_None) << eType;

    writer.Kill();
    EXPECT_EQ(InitInNewProcess(VRApplication_Utility), VRInitError_None);
}

TEST_F(Liveness, ACompositorStartsBesideAProcessStoppedInAWriteWhichTheNextWriterEndsOnceItDies) {
    StartSystem();
    CChildProcess writer = StartChild("StopInAWriteOfTheSystemPaths");
    ASSERT_EQ(writer.ReadLine(), "writing");

    // The first client of the compositor starts it, and waits for it as long as it would for any.
    EXPECT_EQ(InitInNewProcess(VRApplication_Overlay), VRInitError_None);
    EXPECT_TRUE(WaitForLog("appcore_scenemixer.txt", "writes to it fail until it is free"));

    writer.Kill();
    const std::optional<std::string> sWrite = StartChild("WriteTheSystemPaths").ReadLine();
    ASSERT_TRUE(sWrite == "recovered" || sWrite == "clean") << sWrite.value_or("no answer");
    // Whichever process wrote first after the kill finished the dead one's write.
    EXPECT_TRUE(sWrite == "recovered" || WaitFor([&] {
                    return (ReadFile(LogPath("trackhub.txt")) +
                            ReadFile(LogPath("appcore_scenemixer.txt")))
                               .find("found and recovered a locked container") != std::string::npos;
                }));
    EXPECT_EQ(InitInNewProcess(VRApplication_Overlay), VRInitError_None);
}

TEST_F(Liveness, ACompositorLeftFromAnEarlierRunFolderAtTheSamePathKeepsNoneFromStarting) {
    StartSystem();
    ASSERT_THAT(HubCtl({"--info"}), HasSubstr("Compositor Residual"));
    // Its processes go on in the folder under its new name, and still name the old path.
    fs::rename(RunPath(), RunPath() + "-earlier");

    const std::string sInfo = HubCtl({"--info"});
    EXPECT_THAT(sInfo, HasSubstr("Compositor Residual"));
    EXPECT_THAT(sInfo, Not(HasSubstr("Unable to get compositor system interface")));
}

} // namespace
