#include "gpu/device.h"
#include "os/process.h"
#include "os/termination.h"
#include "scenemixer/process/scenemixer.h"
#include "tandril/tandril_api.h"
#include "vrcore/asserthandler.h"
#include "vrcore/crashreporting.h"
#include "vrcore/environment.h"
#include "vrcore/process.h"
#include "vrcore/processlog.h"
#include "vrcore/singleinstancelock.h"
#include "vrcore/thread.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/userfolders.h"
#include "vrcore/version.h"

#include <csignal>

namespace {

constexpr int64_t k_nLogSizeLimit = 128 << 10;
constexpr size_t k_ulFrameHeapBytes = 8 << 20;

void CrashOnPurpose() {
    LogInfo("Crashing so we can test breakpad uploading");
    ThreadSleep(1000);
    std::raise(SIGSEGV);
}

void WaitForDebugger() {
    LogInfo("Waiting for debugger...");
    while (!IsDebuggerAttached())
        ThreadSleep(100);
}

int CompositorProcessMain(uint32_t unBuildNumber, const CompositorCommandLine_t& commandLine) {
    if (commandLine.bCrash)
        CrashOnPurpose();
    if (GetEnvironmentVariableAsBool("WaitForDebugger", false))
        WaitForDebugger();
    if (!SetProcessPriorityClass(ProcessGetCurrentId(), ProcessPriorityClass_High))
        LogInfo("Failed to set process priority!\n");

    CSceneMixer mixer(unBuildNumber, commandLine);
    if (const vr::EVRInitError eError = mixer.Init()) {
        LogInfo("Failed to start compositor: %s\n", vr::VR_GetVRInitErrorAsSymbol(eError));
        return eError;
    }
    mixer.MainLoop();
    return 0;
}

} // namespace

int main() {
    GetProcessLog()->SetOwnsTerminal(true);
    if (const std::optional<vr::EVRInitError> eError = ReportUserFolderProblem("scenemixer"))
        return *eError;
    const CSingleInstanceLock instance("scenemixer.exe");
    if (!instance.IsOnlyInstance())
        return 0;

    // The GPU's speed is measured at the start on large targets: once they are freed, the
    // allocator would otherwise take every later block up to their size from the heap's pages
    // that they left behind, resident already, where a mapping of its own is resident only as
    // far as it is written. Before there are threads.
    os::ReturnLargeBlocksWhenFreed();
    // What a frame of the software GPU makes and frees, a few MB at the panel's size, stays put.
    os::KeepFreedHeapTop(k_ulFrameHeapBytes);
    std::string sVersion;
    int32_t nBuildNumber = 0;
    GetRuntimeVersionWithBuild(sVersion, &nBuildNumber);
    InitCrashReporting();
    InstallAssertHandler();
    InstallUnhandledExceptionFilter();
    GetProcessLog()->Init(true, "scenemixer", nullptr, false, k_nLogSizeLimit);

    // The environment is settled before there are threads.
    const CompositorCommandLine_t commandLine = ParseCompositorCommandLine(CCommandLine());
    SetEnvironmentVariableAsString("LUMETRA_APPKEY", "tandril.component.scenemixer");
    gpu::ShareProcessorsWithOrdinaryThreads();
    DisableTimerResolutionThrottling();
    os::CatchTerminationRequests();

    const int nResult = CompositorProcessMain(nBuildNumber, commandLine);
    StopThreadWatchdog();
    GetProcessLog()->Shutdown();
    return nResult;
}
