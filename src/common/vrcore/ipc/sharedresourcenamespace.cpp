/*
 * Turns a plain object name into one that belongs to a single server, by adding "_" and a process
 * id before the name reaches the IPC wrappers. The id is held by one client object for the whole
 * process. The create and open functions read it through the suffix, so the first of them to run
 * while it is unknown may block until a server replies or the attempts run out. The process that
 * starts the service learns its own number over the pipe too, as its clients do.
 */
#include "vrcore/ipc/sharedresourcenamespace.h"

#include "os/blockguard/guardedblocks.h"
#include "os/process.h"
#include "vrcore/assert.h"
#include "vrcore/ipc/namedobjects.h"
#include "vrcore/ipc/sharedresourcenamespaceclient.h"
#include "vrcore/ipc/sharedresourcenamespaceserver.h"

#include <charconv>
#include <mutex>

namespace {

// Constant-initialised, so a static object's constructor in another source can already ask for a
// suffix.
constinit CSharedResourceNamespaceClient g_client;

/// Into this process's log, once for each block that another process cut short.
void ReportDamagedBlocks() {
    static std::once_flag s_reporting;
    std::call_once(s_reporting, [] {
        os::CGuardedBlocks::SetReport([](std::string_view svLine) {
            LogWithLevel(LogLevel_Error, "%.*s\n", static_cast<int>(svLine.size()), svLine.data());
        });
    });
}

// Freed by the shutdown only: at exit, the log and the watchdog that its thread uses may be gone.
CSharedResourceNamespaceServer* g_pSharedResourceNamespaceServer = nullptr;

// The create and open functions below all pass through here, so the damage report is set before
// they hand out a block. With namespace 4321, "Foo" becomes "Foo_4321".
std::string AppendSuffix(std::string_view sName) {
    ReportDamagedBlocks();
    return std::string(sName) + GetSharedResourceNamespaceSuffix();
}

} // namespace

bool InitSharedResourceNamespace() {
    VR_ASSERT(!g_pSharedResourceNamespaceServer);
    if (g_pSharedResourceNamespaceServer) {
        LogWithLevel(LogLevel_Error,
                     "InitSharedResourceNamespace called, but already initialized\n");
        return false;
    }
    const uint32_t unMyPID = os::GetCurrentProcessId();
    auto pServer = std::make_unique<CSharedResourceNamespaceServer>(unMyPID);
    if (!pServer->Start()) {
        // Asking now would reach the server that has the pipe, and open that one's objects.
        g_client.Reset(unMyPID);
        return false;
    }
    // Ownership leaves the unique_ptr only once the thread has started; on the failed start above,
    // the server object is destroyed on return.
    g_pSharedResourceNamespaceServer = pServer.release();

    // Asks over the pipe instead of storing the known id, which shows that the service really
    // replies. The server has to be running by now, or the wait would use up all its attempts.
    g_client.Reset();
    g_client.InitIfNeeded();
    LogInfo("Self queried namespace: %u\n", g_client.GetValue());
    VR_ASSERT_MSG(unMyPID == g_client.GetValue(), "unMyPID == data");
    return !g_client.HasFailed();
}

void ShutdownSharedResourceNamespace() {
    // The pointer is null before the destructor runs, so a second call does nothing and a later
    // start is accepted. The client keeps the number it had.
    delete std::exchange(g_pSharedResourceNamespaceServer, nullptr);
}

ENamespaceAnswer QuerySharedResourceNamespace() {
    g_client.Reset();
    return g_client.Init(true);
}

bool InitSharedResourceNamespaceClient() {
    return QuerySharedResourceNamespace() == ENamespaceAnswer::Answered;
}

void InitSharedResourceNamespaceForWatchdog() {
    // A value other than 0 counts as known, so later names take this id without trying the pipe.
    g_client.Reset(os::GetCurrentProcessId());
    LogInfo("Watchdog namespace: %u\n", g_client.GetValue());
}

bool IsSharedResourceNamespaceAvailable() {
    g_client.InitIfNeeded();
    return !g_client.HasFailed();
}

void RemoveObjectsOfEndedServers() {
    os::CSharedMemory::RemoveNames([](std::string_view svFileName) {
        // "<name>_<namespace>-IPCWrapper.<kind>.shared"; the namespace is its server's id.
        const size_t unWrapper = svFileName.rfind(IPC::k_svWrapperSuffix);
        // Searching from the back lets the name itself hold underscores: in
        // "a_b_1234-IPCWrapper..." the wrapper starts at 8 and the last "_" before it is at 3,
        // which leaves the 4 characters "1234".
        const size_t unSuffix = svFileName.substr(0, unWrapper).rfind('_');
        if (unWrapper == std::string_view::npos || unSuffix == std::string_view::npos)
            return false;
        const std::string_view svServer = svFileName.substr(unSuffix + 1, unWrapper - unSuffix - 1);
        uint32_t unServer = 0;
        const auto [pEnd, error] =
            std::from_chars(svServer.data(), svServer.data() + svServer.size(), unServer);
        // The whole piece has to be a number that fits 32 bits, so a name of some other form
        // stays. 0 is left out because "_0" is the suffix used without a server and names no
        // process.
        return error == std::errc() && pEnd == svServer.data() + svServer.size() && unServer != 0 &&
               !os::IsProcessOfThisSystem(unServer);
    });
}

std::string GetSharedResourceNamespaceSuffix() {
    g_client.InitIfNeeded();
    return "_" + std::to_string(g_client.GetValue());
}

std::unique_ptr<IPC::IEvent> CreateNamespacedEvent(std::string_view sName, bool bManualReset,
                                                   bool bInitialState, bool* pbCreated) {
    return IPC::Win32Event::Create(AppendSuffix(sName), bManualReset, bInitialState, pbCreated);
}

std::unique_ptr<IPC::IMutex> CreateNamespacedMutex(std::string_view sName, bool bInitialOwner,
                                                   bool* pbCreated) {
    return IPC::Win32Mutex::Create(AppendSuffix(sName), bInitialOwner, pbCreated);
}

std::unique_ptr<IPC::IMutex> OpenNamespacedMutex(std::string_view sName) {
    return IPC::Win32Mutex::Open(AppendSuffix(sName));
}

std::unique_ptr<IPC::ISharedMem> CreateNamespacedSharedMemory(std::string_view sName,
                                                              uint32_t unSize,
                                                              IPC::ESharedMemAccess eAccess,
                                                              bool* pbCreated) {
    return IPC::Win32SharedMemory::Create(AppendSuffix(sName), unSize, eAccess, pbCreated);
}

std::unique_ptr<IPC::ISharedMem> OpenNamespacedSharedMemory(std::string_view sName, uint32_t unSize,
                                                            IPC::ESharedMemAccess eAccess) {
    return IPC::Win32SharedMemory::Open(AppendSuffix(sName), unSize, eAccess);
}
