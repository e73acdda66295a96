/*
 * Starts the server program as a detached process and connects to the server that results.
 * StartServer builds the command line and spawns it. ConnectPipe then asks in each round for the
 * shared namespace first and the pipe second, because the pipe's name holds the namespace. The
 * server that answers need not be the spawned process, so m_process serves only to choose an error
 * and, in WaitForExitOrKill, to end what was started.
 */
#include "appcore/connection/startedserver.h"

#include "os/names.h"
#include "vrcore/environment.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"
#include "vrcore/threadwatchdog.h"

using namespace vr;

namespace {

constexpr uint32_t k_unPollIntervalMs = 100;
constexpr int k_nPipeAttempts = 50;
constexpr int k_nPipeAttemptsUnderDebugger = 600;
constexpr int k_nExitWaitMs = 5000;

// The first entry is the program itself, below the runtime root. A debugger attached to this
// process has the server run without watchdogs even when the options do not ask for it.
std::vector<std::string> MakeArguments(const ServerConnectOptions_t& options) {
    std::vector<std::string> arguments = {
        JoinPath4(options.sRuntimeRoot, "bin", os::k_pchPlatformName, "trackhub")};
    if (options.bWaitForStatusPanel || options.eType == VRApplication_StatusPanel)
        arguments.emplace_back("-waitformonitor");
    if (options.bDisableWatchdogs || IsDebuggerAttached())
        arguments.emplace_back("-disablewatchdogs");
    if (!options.sServerStartupInfo.empty())
        arguments.insert(arguments.end(), {"-startupinfo", options.sServerStartupInfo});
    return arguments;
}

/// Asks afresh, since what is known may be the namespace of a server that was just leaving.
EVRInitError WaitForNamespace() {
    switch (QuerySharedResourceNamespace()) {
    case ENamespaceAnswer::Answered:
        return VRInitError_None;
    case ENamespaceAnswer::NotAnswering:
        return VRInitError_IPC_ServerNotAnswering;
    case ENamespaceAnswer::NoServer:
        break;
    }
    return IsSharedResourceNamespaceAvailable() ? VRInitError_None
                                                : VRInitError_IPC_NamespaceUnavailable;
}

} // namespace

std::optional<CStartedServer> CStartedServer::StartServer(const ServerConnectOptions_t& options) {
    const std::vector<std::string> arguments = MakeArguments(options);
    LogInfo("Starting trackhub process: %s in %s\n", (JoinStrings(arguments, " ") + " ").c_str(),
            options.sRuntimeRoot.c_str());

    auto process = os::CProcess::Spawn(
        {.arguments = arguments, .sWorkingFolder = options.sRuntimeRoot, .bDetached = true});
    if (!process) {
        LogInfo("Failed to start trackhub: %s.\n",
                GetSystemErrorString(process.Error().Code()).c_str());
        return std::nullopt;
    }
    LogInfo("trackhub pid %d\n", process->Id());
    return CStartedServer(*std::move(process));
}

EVRInitError CStartedServer::ConnectPipe(CIPCPipe& pipe) const {
    const int nAttempts = IsDebuggerAttached() ? k_nPipeAttemptsUnderDebugger : k_nPipeAttempts;
    CPipeConnectWait wait;
    // The count is tested between the try and the wait, so the loop ends on a try: with a limit of
    // 50 it waits 50 times and tries once more after the last wait.
    for (int nAttempt = 0;; ++nAttempt) {
        ThreadWatchdogCheckin();
        if (const EVRInitError eError = WaitForNamespace())
            return eError == VRInitError_IPC_NamespaceUnavailable ? ReportSilentServer() : eError;
        switch (pipe.TryConnect(k_pchServerPipeName)) {
        case EPipeConnectResult::Connected:
            return VRInitError_None;
        case EPipeConnectResult::NotAnswering:
            return VRInitError_IPC_ServerNotAnswering;
        case EPipeConnectResult::NoListener:
        // A failed connect is tried again here, while AwaitServerPipe returns it at once.
        case EPipeConnectResult::Failed:
            break;
        }
        if (nAttempt == nAttempts)
            break;
        wait.Wait(k_pchServerPipeName, k_unPollIntervalMs);
    }

    LogInfo("Giving up server connection over pipe %s after %d attempts\n", k_pchServerPipeName,
            nAttempts);
    // Looked at only now: when several clients start servers together, ours may exit while another
    // stays, so an exit must not cut the attempts short.
    if (!m_process.HasExited())
        return VRInitError_IPC_ConnectFailedAfterMultipleAttempts;
    LogInfo("Saw pid %d exit after %d pipe connect attempts\n", m_process.Id(), nAttempts);
    return VRInitError_IPC_ConnectFailedAfterTargetExited;
}

EVRInitError CStartedServer::ReportSilentServer() const {
    // Ours may have been stopped before it could offer the namespace, and would go on later as
    // the one server of the run folder: it is not ended for its silence.
    if (m_process.HasExited())
        return VRInitError_IPC_NamespaceUnavailable;
    LogInfo("trackhub pid %d runs, but offers no namespace\n", m_process.Id());
    return VRInitError_IPC_ServerNotAnswering;
}

void CStartedServer::WaitForExitOrKill() {
    // Up to 5 seconds can pass below without a check-in, so the watchdog is suspended until the
    // method returns.
    const CThreadWatchdogSuspension suspension;
    if (m_process.WaitForExit(os::Duration(std::chrono::milliseconds(k_nExitWaitMs))))
        return;
    LogInfo("Giving up waiting for trackhub to exit after %dms -- killing it\n", k_nExitWaitMs);
    static_cast<void>(m_process.Signal(os::ESignal::Kill));
}
