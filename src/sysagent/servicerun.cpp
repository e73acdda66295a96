#include "sysagent/servicerun.h"

#include "os/names.h"
#include "os/process.h"
#include "os/runfolder.h"
#include "outside/servicemanager.h"
#include "sysagent/eventlog.h"
#include "sysagent/helperservicestate.h"
#include "sysagent/signedcopies.h"
#include "vrcommon/service/servicecontrol.h"
#include "vrcore/asserthandler.h"
#include "vrcore/crashreporting.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <atomic>
#include <csignal>
#include <dlfcn.h>
#include <mutex>
#include <poll.h>
#include <span>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uint32_t k_unStartWaitHintMs = 5000;
constexpr uint32_t k_unDebugStartWaitHintMs = 20000;
constexpr uint32_t k_unStopWaitHintMs = 3000;
constexpr int k_nPollIntervalMs = 100;
constexpr int k_nDebuggerWaitMs = 20000;

/// Copied once the service reports running; the store's library comes first of all.
constexpr const char* k_dashboardFiles[] = {"menushell.exe", "tandril_api.dll", "deskview.dll",
                                            "deskview_graphics_capture.dll"};

struct ServiceFlags_t {
    bool bDebug = false;
    bool bCrash = false;
};

/// The status that the supervisor last got, shared by the main thread and the stop watcher.
class CStatusReporter {
public:
    bool Open() { return static_cast<bool>(OpenServiceManager()); }

    void Report(EServiceRunState eState, uint32_t unWaitHintMs = 0, uint32_t unExitCode = 0,
                uint32_t unServiceExitCode = 0) {
        const std::scoped_lock lock(m_mutex);
        const bool bPending =
            eState == EServiceRunState::StartPending || eState == EServiceRunState::StopPending;
        const ServiceStatus_t status{.eState = eState,
                                     .unExitCode = unExitCode,
                                     .unServiceExitCode = unServiceExitCode,
                                     .unCheckPoint = bPending ? m_unCheckPoint++ : 0,
                                     .unWaitHintMs = unWaitHintMs};
        const auto manager = OpenServiceManager();
        if (const os::CStatus reported =
                manager ? (*manager)->ReportStatus(k_szHelperServiceName, status)
                        : os::CStatus(manager.Error());
            !reported)
            ReportLastError("SetServiceStatus", reported.Error().Code());
    }

private:
    std::mutex m_mutex;
    uint32_t m_unCheckPoint = 1;
};

/// Turns SIGTERM into the stop control: stop-pending is reported at once, and the event loop
/// ends at its next wait.
class CStopWatcher {
public:
    explicit CStopWatcher(CStatusReporter& reporter)
        : m_reporter(reporter), m_nStopEvent(eventfd(0, EFD_CLOEXEC)),
          m_nQuit(eventfd(0, EFD_CLOEXEC)) {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTERM);
        m_nSignals = signalfd(-1, &stop, SFD_CLOEXEC);
        m_thread = std::thread([this] { Watch(); });
    }
    ~CStopWatcher() {
        const uint64_t ulOne = 1;
        [[maybe_unused]] const ssize_t n = write(m_nQuit, &ulOne, sizeof(ulOne));
        m_thread.join();
        for (const int nFile : {m_nSignals, m_nStopEvent, m_nQuit})
            close(nFile);
    }

    bool IsValid() const { return m_nStopEvent >= 0 && m_nSignals >= 0 && m_nQuit >= 0; }

    /// True when the wait timed out; false once a stop was asked for, or the wait failed.
    bool WaitForTimeout(int nTimeoutMs) const {
        pollfd stop{.fd = m_nStopEvent, .events = POLLIN, .revents = 0};
        return poll(&stop, 1, nTimeoutMs) == 0;
    }

private:
    void Watch() {
        pollfd waits[2] = {{.fd = m_nSignals, .events = POLLIN, .revents = 0},
                           {.fd = m_nQuit, .events = POLLIN, .revents = 0}};
        while (poll(waits, 2, -1) >= 0 && !(waits[1].revents & POLLIN)) {
            signalfd_siginfo signal;
            if (!(waits[0].revents & POLLIN) ||
                read(m_nSignals, &signal, sizeof(signal)) != sizeof(signal))
                continue;
            m_reporter.Report(EServiceRunState::StopPending, k_unStopWaitHintMs);
            const uint64_t ulOne = 1;
            [[maybe_unused]] const ssize_t n = write(m_nStopEvent, &ulOne, sizeof(ulOne));
        }
    }

    CStatusReporter& m_reporter;
    int m_nStopEvent;
    int m_nQuit;
    int m_nSignals = -1;
    std::thread m_thread;
};

ServiceFlags_t ReadFlags(std::span<char*> flags) {
    ServiceFlags_t result;
    for (const std::string_view svFlag : flags) {
        result.bDebug |= svFlag == "/Debug";
        result.bCrash |= svFlag == "/Crash";
    }
    return result;
}

bool IsDebuggerAttached() {
    const std::string sStatus = ReadTextFile("/proc/self/status");
    const size_t unTracer = sStatus.find("TracerPid:");
    return unTracer != std::string::npos &&
           std::atoi(sStatus.c_str() + unTracer + sizeof("TracerPid:") - 1) != 0;
}

void WaitForDebugger() {
    for (int nWaitedMs = 0; !IsDebuggerAttached(); nWaitedMs += k_nPollIntervalMs) {
        if (nWaitedMs >= k_nDebuggerWaitMs) {
            ReportServiceEvent("Timed out waiting for debugger to attach.", ServiceEvent_Detail);
            return;
        }
        usleep(k_nPollIntervalMs * 1000);
    }
}

/// Every failure to copy a dashboard file leaves the dashboard unstartable for this run.
bool CopyDashboardFiles(const std::string& sRuntimeRoot) {
    for (const char* pchFile : k_dashboardFiles) {
        if (!CopyFileIfChanged(pchFile, sRuntimeRoot)) {
            LogWithLevel(LogLevel_Warning, "menushell file %s failed to update.", pchFile);
            return false;
        }
    }
    return true;
}

void RunService(int argc, char** argv, const std::string& sRuntimeRoot,
                const std::string& sStorePath) {
    const ServiceFlags_t flags = ReadFlags(std::span(argv, argc).subspan(std::min(argc, 3)));
    if (flags.bCrash)
        ReportServiceEvent("Crash on startup was requested", ServiceEvent_Detail);

    CStatusReporter reporter;
    if (!reporter.Open()) {
        ReportLastError("RegisterServiceCtrlHandler", ELIBACC);
        return;
    }
    CStopWatcher stopWatcher(reporter);
    reporter.Report(EServiceRunState::StartPending,
                    flags.bDebug ? k_unDebugStartWaitHintMs : k_unStartWaitHintMs);
    if (flags.bDebug)
        WaitForDebugger();
    if (flags.bCrash)
        raise(SIGSEGV);

    std::string sCommon, sServiceExecutable, sTemporaryExecutable;
    if (!BGetLumetraCommonPath(sCommon)) {
        ReportLastError("Unable to get Lumetra Common path.");
        return;
    }
    if (!GetServicePaths(sServiceExecutable, sTemporaryExecutable)) {
        ReportLastError("Unable to get service paths.");
        return;
    }
    const CAssertHandlerRegistration assertHandler(
        [](const char* pchText, const char* pchFile, uint32_t unLine, bool bFatal, void*, bool*) {
            LogAssertToEventLog(pchText, pchFile, unLine, bFatal);
        });

    if (!sRuntimeRoot.empty() &&
        StageServiceUpdate(sServiceExecutable, sTemporaryExecutable, sRuntimeRoot, sStorePath)) {
        reporter.Report(EServiceRunState::Stopped);
        return;
    }
    ClearReadOnlyAttribute(sTemporaryExecutable);
    DeleteFileUTF8(sTemporaryExecutable);

    CHelperServiceState state;
    if (const uint32_t unCode = state.ConnectToServer()) {
        reporter.Report(EServiceRunState::Stopped, 0, k_unServiceSpecificError, unCode);
        return;
    }
    if (!stopWatcher.IsValid()) {
        ReportLastError("CreateEvent");
        reporter.Report(EServiceRunState::Stopped);
        return;
    }
    reporter.Report(EServiceRunState::Running);
    state.SetDashboardFilesReady(!sRuntimeRoot.empty() && CopyDashboardFiles(sRuntimeRoot));

    while (stopWatcher.WaitForTimeout(k_nPollIntervalMs) && state.PollServerEvents()) {
    }
    reporter.Report(EServiceRunState::Stopped);
}

/// A runtime root counts only where root alone can change it: its programs run as root.
std::string TrustedRuntimeRoot(int argc, char** argv) {
    const std::string sRoot = argc > 1 ? StripTrailingSlashes(argv[1]) : "";
    if (sRoot.empty() || IsRootOnlyFolder(sRoot))
        return sRoot;
    LogWithLevel(LogLevel_Error, "Refusing runtime root '%s': others may change it.",
                 sRoot.c_str());
    ReportServiceEvent("Refusing runtime root that others may change: " + sRoot,
                       ServiceEvent_Error);
    return "";
}

bool IsServiceProcess() {
    const auto manager = OpenServiceManager();
    const auto status = manager ? (*manager)->QueryStatus(k_szHelperServiceName)
                                : os::CResult<ServiceStatus_t>(manager.Error());
    return status && status->unProcessId == os::GetCurrentProcessId();
}

} // namespace

bool ServiceMain(int argc, char** argv) {
    if (!IsServiceProcess()) {
        ReportLastError("StartServiceCtrlDispatcher", ESRCH);
        return false;
    }
    // The service serves the system of the user whose run folder its environment names.
    if (const auto user = os::ServeRunFolderOwner(); !user) {
        LogWithLevel(LogLevel_Error, "Unable to serve the run folder: %s",
                     user.Error().Text().c_str());
    }
    // The stop request is read by the watcher thread alone.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    const std::string sRuntimeRoot = TrustedRuntimeRoot(argc, argv);
    const std::string sStorePath = argc > 2 ? argv[2] : "";
    if (sRuntimeRoot.empty() || !CopyFileIfChanged("quarn_api64.dll", sRuntimeRoot)) {
        ReportServiceEvent("Unable to update quarn_api64.dll.", ServiceEvent_Detail);
        return true;
    }
    SetStoreClientDllPath(sStorePath);
    std::string sCommon;
    if (!BGetLumetraCommonPath(sCommon)) {
        ReportLastError("Failed to get Lumetra Common path.");
        return true;
    }
    const std::string sStoreLibrary = JoinPath(sCommon, os::MapPlatformName("quarn_api64.dll"));
    if (!dlopen(sStoreLibrary.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        ReportLastError("Failed to load quarn_api64.dll.", ELIBACC);
        return true;
    }
    InitCrashReporting();
    RunWithCrashHandler([&] {
        RunService(argc, argv, sRuntimeRoot, sStorePath);
        return 0;
    });
    return true;
}
