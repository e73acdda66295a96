/*
 * Runs the tracking server's process from start to exit. main settles what the whole process
 * shares (the instance lock, environment, termination handling, crash hooks and log), then
 * RunServer builds a CTrackHub and RunMainLoop drives its frames. The loop ends when the server's
 * lifetime is finished, at a second termination request, or when the run folder goes. The crash
 * record links one run to the next: it is armed before the server is built, and the result of
 * arming it can put the server in safe mode. Failures come back as an EVRInitError, which becomes
 * the exit code.
 */
#include "os/process.h"
#include "os/runfolder.h"
#include "os/sharedmemory.h"
#include "os/termination.h"
#include "trackhub/core/crashrecord.h"
#include "trackhub/core/trackhub.h"
#include "vrcore/asserthandler.h"
#include "vrcore/commandline.h"
#include "vrcore/crashreporting.h"
#include "vrcore/environment.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"
#include "vrcore/processlog.h"
#include "vrcore/singleinstancelock.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"
#include "vrcore/userfolders.h"
#include "vrcore/version.h"

#include <cstdio>

using namespace vr;

namespace {

constexpr int64_t k_nLogSizeLimit = 256 << 10;
// Caps the loop at about 111 frames a second (1 / 0.009). A frame that takes 4 ms is followed by a
// sleep of about 5 ms; one that takes 12 ms is followed by the next at once.
constexpr double k_flShortestFrameSeconds = 0.009;
constexpr float k_flWatchdogSeconds = 30;

// The crash hooks go in before the log is opened, so that they already cover its set-up. A failure
// to read the version comes too early for the log, so it waits in earlyMessages, which is handed
// to Init.
void StartDiagnostics(const CCommandLine& commandLine, const CCrashRecord& crashRecord) {
    std::vector<std::string> earlyMessages;
    std::string sVersion;
    if (int32_t nBuild = 0; GetRuntimeVersionWithBuild(sVersion, &nBuild))
        std::printf("Track Hub (v%u)\n\n", nBuild);
    else
        earlyMessages.emplace_back("[trackhub] First attempt to read version file failed.\n");

    // The callback holds a reference to the record and may run at any later time, so the record
    // must outlive this function; main makes it static. Reports that are not fatal leave the
    // record untouched.
    InitCrashReporting([&crashRecord](bool bFatal) {
        if (bFatal)
            crashRecord.OnCrash();
    });
    InstallAssertHandler();
    InstallUnhandledExceptionFilter();
    GetProcessLog()->Init(true, nullptr, &earlyMessages, true, k_nLogSizeLimit);

    const bool bUnwatched = commandLine.Has("-disablewatchdogs");
    if (bUnwatched)
        SetEnvironmentVariableAsString("LUMETRA_DISABLE_THREAD_WATCHDOGS", "1");
    LogInfo(bUnwatched ? "[trackhub] watchdogs disabled" : "[trackhub] watchdogs enabled");
}

/// Nobody can reach a server whose run folder has gone, nor start another beside it.
bool IsRunFolderGone(const os::CResult<os::CRunFolderWatch>& runFolder) {
    // A watch that could not be started counts as a folder that is still there, so its failure
    // does not end the server.
    if (!runFolder || !runFolder->IsGone())
        return false;
    LogInfo("[trackhub] The run folder %s has gone, and the system with it\n",
            runFolder->Path().c_str());
    return true;
}

/// A first request to terminate asks the clients to quit; a second does not wait for them.
void RunMainLoop(CTrackHub& server) {
    const auto runFolder = os::CRunFolderWatch::Start();
    while (!server.GetLifetime().IsFinished() && os::GetTerminationRequestCount() < 2 &&
           !IsRunFolderGone(runFolder)) {
        // Taken before the work of the frame, so that the work counts towards the 9 ms and only
        // the rest is slept.
        const int64_t nEarliestNextFrame = GetTicks() + SecondsToTicks(k_flShortestFrameSeconds);
        ThreadWatchdogCheckin();
        // Runs again in every frame after the first request, so QuitAllProcesses has to bear
        // repeated calls. Frames go on meanwhile, until the lifetime is finished or a second
        // request comes.
        if (os::GetTerminationRequestCount() > 0)
            server.GetLifetime().QuitAllProcesses();
        server.RunFrame();
        // Even a sleep that is over arms a timer, which costs more than an idle frame does.
        if (GetTicks() < nEarliestNextFrame)
            os::SleepUntilTicks(nEarliestNextFrame);
    }
}

/// The start-up helper waits for this process to end, and then starts the system.
void StartRestartHelper(const CCommandLine& commandLine) {
    const std::string sHelper = JoinPath(PathRegistry_GetBinPath(), "launchgate");
    const std::vector<std::string> arguments{"-restart", std::to_string(ProcessGetCurrentId()),
                                             "-startupinfo",
                                             commandLine.GetValue("-startupinfo").value_or("")};
    if (std::string sError; !SpawnProcess(sHelper, arguments, {}, nullptr, &sError))
        LogWithLevel(LogLevel_Error, "Unable to restart through %s: %s\n", sHelper.c_str(),
                     sError.c_str());
}

EVRInitError RunServer(const CCommandLine& commandLine, CCrashRecord& crashRecord) {
    const std::string sConfigFolder = PathRegistry_GetConfigPath();
    if (sConfigFolder.empty()) {
        LogWithLevel(LogLevel_Error, "[trackhub] Unable to find the config folder\n");
        return VRInitError_Init_PathRegistryNotFound;
    }

    // Declared before the server and so destroyed after it: the main thread stays registered while
    // the server is torn down.
    const CThreadWatchdogRegistration watchdog("Main", k_flWatchdogSeconds);
    const bool bCrashedBefore = crashRecord.Arm(sConfigFolder);
    CTrackHub server({.sConfigFolder = sConfigFolder,
                      .bSafeMode = bCrashedBefore || commandLine.Has("--safe"),
                      .bWaitForStatusPanel = commandLine.Has("-waitformonitor")});
    if (const EVRInitError eError = server.Init())
        return eError;

    ThreadWatchdogSetProcessPhase("running");
    RunMainLoop(server);

    // A crash on the way out is no reason for safe mode.
    ThreadWatchdogSetProcessPhase("shutdown");
    crashRecord.Disarm();
    // The helper gets this process's id and waits for it to end, so it can be started here
    // although the server is only destroyed on return.
    if (server.GetLifetime().WantsRestart())
        StartRestartHelper(commandLine);
    return VRInitError_None;
}

} // namespace

int main() {
    GetProcessLog()->SetOwnsTerminal(true);
    if (const std::optional<EVRInitError> eError = ReportUserFolderProblem("trackhub"))
        return *eError;
    // Held until main returns. A second start ends here with exit code 0, before it touches the
    // log or the shared objects of the running server.
    const CSingleInstanceLock instance("trackhub.exe");
    if (!instance.IsOnlyInstance())
        return 0;

    // The environment is settled before there are threads.
    os::ReturnLargeBlocksWhenFreed();
    InitHighResTimer();
    SetEnvironmentVariableAsString("LUMETRA_APPKEY", k_pchServerAppKey);
    SetRuntimeAppIdEnvironment();
    DisableTimerResolutionThrottling();
    os::CatchTerminationRequests();

    const CCommandLine commandLine;
    static CCrashRecord s_crashRecord;
    StartDiagnostics(commandLine, s_crashRecord);

    os::CSharedMemory::RemoveAbandoned();
    RemoveObjectsOfEndedServers();
    const EVRInitError eError = RunServer(commandLine, s_crashRecord);
    // RunServer has returned, so the server and all it owned are already destroyed at this point.
    os::CSharedMemory::RemoveAbandoned();

    StopThreadWatchdog();
    LogInfo("[trackhub] Graceful exit\n");
    GetProcessLog()->Shutdown();
    return eError;
}
