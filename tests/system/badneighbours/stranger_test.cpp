#include "gpu/sharing/sharedrecord.h"
#include "os/files.h"
#include "os/runfolder.h"
#include "os/sharedmemory.h"
#include "support/sceneapp/frameloop.h"
#include "support/waitfor.h"
#include "vrcore/ipc/ipcpipe.h"
#include "vrcore/ipc/pipehandshake.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/securebits.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

using namespace support;

namespace {

constexpr uid_t k_unNobody = 65534;

/// How far a stranger gets with a socket of the run folder.
constexpr const char* k_pchUnreachable = "unreachable"; // It cannot even connect.
constexpr const char* k_pchRefused = "refused";         // The other end hangs up.
constexpr const char* k_pchAnswered = "answered";

/// Becomes the user "nobody". One that keeps its reach also keeps the root's right to pass any
/// folder's permissions, so that only the checks of the peer's user id are left to refuse it.
bool BecomeStranger(bool bKeepReach) {
    if (bKeepReach)
        return prctl(PR_SET_SECUREBITS, SECBIT_NO_SETUID_FIXUP | SECBIT_NO_SETUID_FIXUP_LOCKED) ==
                   0 &&
               setresuid(k_unNobody, k_unNobody, k_unNobody) == 0;
    return setgroups(0, nullptr) == 0 && setresgid(k_unNobody, k_unNobody, k_unNobody) == 0 &&
           setresuid(k_unNobody, k_unNobody, k_unNobody) == 0;
}

os::CFileDescriptor ConnectTo(const std::string& sPath) {
    sockaddr_un address{.sun_family = AF_UNIX};
    sPath.copy(address.sun_path, sizeof(address.sun_path) - 1);
    os::CFileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return {};
    return socket;
}

/// Sends the word and tells whether anything comes back.
const char* Ask(const std::string& sPath, uint32_t unWord) {
    const os::CFileDescriptor socket = ConnectTo(sPath);
    if (!socket)
        return k_pchUnreachable;
    uint32_t unAnswer = 0;
    const bool bAnswered =
        send(socket.Get(), &unWord, sizeof(unWord), MSG_NOSIGNAL) == sizeof(unWord) &&
        recv(socket.Get(), &unAnswer, sizeof(unAnswer), 0) > 0;
    return bAnswered ? k_pchAnswered : k_pchRefused;
}

/// The first broker that the record of a shared object names; 0 for none.
uint64_t FindBroker(const std::string& sRecordPath) {
    const os::CFileDescriptor file(open(sRecordPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file)
        return 0;
    void* pData = mmap(nullptr, sizeof(gpu::SharedRecord_t), PROT_READ, MAP_SHARED, file.Get(), 0);
    if (pData == MAP_FAILED)
        return 0;
    uint64_t ulBroker = 0;
    for (const auto& broker : static_cast<const gpu::SharedRecord_t*>(pData)->brokers) {
        if ((ulBroker = broker.load()) != 0)
            break;
    }
    munmap(pData, sizeof(gpu::SharedRecord_t));
    return ulBroker;
}

/// Arguments: "reach" or "plain", the run folder, the shared object's handle, and the names of
/// the pipes. Says for each pipe, and then for the shared object, how far it got.
CHILD_PROCESS(Stranger) {
    const bool bKeepReach = arguments.at(0) == "reach";
    const std::string sFolder = arguments.at(1) + "/";
    const uint32_t unHandle = std::stoul(arguments.at(2));
    const std::string sRecord = gpu::GetRecordName(unHandle);
    if (!BecomeStranger(bKeepReach)) {
        TellParent("unable");
        return 0;
    }
    for (size_t i = 3; i < arguments.size(); ++i) {
        TellParent(Ask(sFolder + os::RunFileName(arguments[i], ".socket"),
                       uint32_t(EPipeHandshakeType::Ordinary)));
    }

    // The record names the processes that hand out the object's memory; a stranger that reads
    // it past the folder's permissions may still ask them.
    const std::string sRecordPath = sFolder + os::RunFileName(sRecord, ".shared");
    if (!bKeepReach) {
        const os::CFileDescriptor record(open(sRecordPath.c_str(), O_RDONLY | O_CLOEXEC));
        TellParent(record ? k_pchAnswered : k_pchUnreachable);
    } else if (const uint64_t ulBroker = FindBroker(sRecordPath)) {
        const std::string sBroker = "gpu-broker-" + std::to_string(ulBroker);
        TellParent(Ask(sFolder + os::RunFileName(sBroker, ".socket"), unHandle));
    } else {
        TellParent("no broker");
    }
    return 0;
}

class Strangers : public FrameLoop {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "Only the root can become another user";
        FrameLoop::SetUp();
        StartApplication();
        ASSERT_TRUE(InitSharedResourceNamespaceClient());
    }

    /// A shared texture of the application's, which the compositor holds too. Fences are shared
    /// objects without memory, and so without brokers.
    static uint32_t FindSharedObject() {
        const std::string sFolder = *os::GetRunFolder() + "/";
        const auto names = os::ListFolder(sFolder, "gpu-handle-*.shared");
        for (const std::string& sName : names ? *names : std::vector<std::string>{}) {
            if (FindBroker(sFolder + sName))
                return std::stoul(sName.substr(std::string_view("gpu-handle-").size()));
        }
        return 0;
    }

    /// What the stranger says, one line for each pipe and one for the shared object; nothing
    /// when it cannot become a stranger.
    std::optional<std::vector<std::string>> RunStranger(const char* pchMode) {
        const std::string sSuffix = GetSharedResourceNamespaceSuffix();
        const uint32_t unHandle = FindSharedObject();
        EXPECT_NE(unHandle, 0u);
        auto stranger =
            StartChild("Stranger", {pchMode, *os::GetRunFolder(), std::to_string(unHandle),
                                    k_pchNamespacePipeName, k_pchServerPipeName + sSuffix,
                                    k_pchCompositorPipeName + sSuffix});
        std::vector<std::string> lines;
        while (auto sLine = stranger.ReadLine())
            lines.push_back(*std::move(sLine));
        if (lines == std::vector<std::string>{"unable"})
            return std::nullopt;
        return lines;
    }

    /// How often the text stands in all the logs of the system.
    size_t CountInLogs(std::string_view svText) const {
        size_t unCount = 0;
        for (const auto& entry : std::filesystem::directory_iterator(LogPath())) {
            const std::string sText = entry.is_regular_file() ? ReadFile(entry.path()) : "";
            for (size_t i = sText.find(svText); i != std::string::npos;
                 i = sText.find(svText, i + 1))
                ++unCount;
        }
        return unCount;
    }

    void ExpectStillServed() {
        EXPECT_TRUE(Server().DebugRequest(0, "ping").has_value());
        EXPECT_TRUE(m_app->WaitForFrames(3));
    }
};

using Lines = std::vector<std::string>;

TEST_F(Strangers, CannotReachTheRunFolder) {
    const auto lines = RunStranger("plain");
    if (!lines)
        GTEST_SKIP() << "This system keeps the root from becoming another user";
    EXPECT_EQ(*lines,
              (Lines{k_pchUnreachable, k_pchUnreachable, k_pchUnreachable, k_pchUnreachable}));
    ExpectStillServed();
}

TEST_F(Strangers, ThatPassTheFolderAreRefusedByEveryPipeAndByTheHoldersOfSharedObjects) {
    const auto lines = RunStranger("reach");
    if (!lines)
        GTEST_SKIP() << "This system keeps the root from acting as another user";
    EXPECT_EQ(*lines, (Lines{k_pchRefused, k_pchRefused, k_pchRefused, k_pchRefused}));
    EXPECT_TRUE(WaitForServerLog("because it belongs to another user"));
    EXPECT_TRUE(WaitForCompositorLog("because it belongs to another user"));
    // Each pipe says so once, and so does whichever holder of the shared object was asked.
    const std::string sSuffix = GetSharedResourceNamespaceSuffix();
    for (const std::string& sPipe :
         {std::string(k_pchNamespacePipeName), k_pchServerPipeName + sSuffix,
          k_pchCompositorPipeName + sSuffix}) {
        EXPECT_EQ(CountInLogs("Refusing the peer on pipe " + sPipe + " because"), 1u) << sPipe;
    }
    EXPECT_TRUE(support::WaitFor([&] {
        return CountInLogs("Refused a peer of the GPU broker gpu-broker-") > 0;
    })) << "no broker logged its refusal";
    EXPECT_EQ(CountInLogs("Refused a peer of the GPU broker"), 1u);
    ExpectStillServed();
}

TEST_F(Strangers, SharedObjectsThatAnotherUserMadeAreNotOpened) {
    const std::string sPath = *os::GetRunFolder() + "/" + os::RunFileName("planted", ".shared");
    const auto made = os::CSharedMemory::OpenOrCreate("planted", 64);
    ASSERT_TRUE(made);
    ASSERT_EQ(chown(sPath.c_str(), k_unNobody, k_unNobody), 0);
    const auto planted = os::CSharedMemory::Open("planted");
    ASSERT_FALSE(planted);
    EXPECT_EQ(planted.Error().Code(), EACCES);
}

} // namespace
