// Stands in for the status application behind scripts/run: it starts the system of the run folder
// that the environment names, keeps it up while a program runs, and then ends all of it.

#include "os/clock.h"
#include "os/process.h"
#include "os/runfolder.h"
#include "os/termination.h"
#include "runsystem/keptgpuspeed.h"
#include "runsystem/lastpicture.h"
#include "runsystem/machinecheck.h"
#include "runsystem/runoptions.h"
#include "runsystem/runprocesses.h"
#include "tandril/propertyaccessor.h"
#include "tandril/tandril_api.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcore/commandline.h"
#include "vrcore/environment.h"
#include "vrcore/json.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"
#include "vrcore/processlog.h"
#include "vrcore/timer.h"

#include <unistd.h>

#include <cstdio>

using namespace std::chrono_literals;

namespace {

// Exit codes, as a shell has them.
constexpr int k_nFailed = 1;
constexpr int k_nBadUsage = 2;
constexpr int k_nProgramNotFound = 127;
constexpr int k_nInterrupted = 130;

constexpr auto k_startAllowance = 30s;
constexpr int64_t k_nLogSizeLimit = 1 << 20;
constexpr auto k_exitAllowance = 5s;

bool StartSystem(const RunOptions_t& options) {
    const std::string sFile = JoinPath(PathRegistry_GetConfigPath(), "overwrite.vrsettings");
    if (!Json_WriteFile(sFile, options.settings)) {
        std::fprintf(stderr, "Unable to write %s\n", sFile.c_str());
        return false;
    }
    RestoreGpuSpeed();
    vr::EVRInitError eError = vr::VRInitError_None;
    vr::VR_InitInternal2(&eError, vr::VRApplication_Utility, nullptr);
    if (eError) {
        std::fprintf(stderr, "The system did not start: %s. Its logs are in %s\n",
                     vr::VR_GetVRInitErrorAsSymbol(eError), PathRegistry_GetLogPath().c_str());
    }
    return !eError;
}

/// A headset that comes after the system, as a streamed one does, is there once it has a pose.
bool WaitForHeadset(double flSeconds) {
    const os::CDeadline deadline = std::chrono::duration<double>(flSeconds);
    vr::TrackedDevicePose_t pose{};
    while (!deadline.HasPassed() && os::GetTerminationRequestCount() == 0) {
        if (vr::IVRSystem* pSystem = vr::VRSystem()) {
            pSystem->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0, &pose, 1);
            if (pose.bPoseIsValid)
                return true;
        }
        os::SleepFor(50ms);
    }
    std::fprintf(stderr, "The headset did not come within %g s. The logs are in %s\n", flSeconds,
                 PathRegistry_GetLogPath().c_str());
    return false;
}

void EndProcess(os::CProcess& process) {
    static_cast<void>(process.Signal(os::ESignal::Terminate));
    if (process.WaitForExit(k_exitAllowance))
        return;
    static_cast<void>(process.Signal(os::ESignal::Kill));
    process.WaitForExit();
}

/// A request to terminate, the end of whoever started this program, or the end of its run folder,
/// which leaves the system unreachable.
bool IsInterrupted(const os::CResult<os::CRunFolderWatch>& runFolder) {
    return os::GetTerminationRequestCount() > 0 || (runFolder && runFolder->IsGone());
}

/// Whether this program, or a process that it or the system it started started, is the process.
bool IsStartedHere(uint32_t unId) {
    for (; unId != 0; unId = GetParentProcessId(unId)) {
        if (unId == ProcessGetCurrentId())
            return true;
    }
    return false;
}

/// The processes of this system that it did not start, such as a streamed headset's program, are
/// asked to end as a logout asks them, and waited for: they end while the program still runs, so
/// that what they keep of it (a streamed headset's last picture) shows the program.
void EndOutsideProcesses(const CRunProcesses& run) {
    std::vector<os::CProcess> asked;
    for (const uint32_t unId : run.List()) {
        if (IsStartedHere(unId))
            continue;
        auto process = os::CProcess::Open(unId);
        if (process && process->Signal(os::ESignal::Terminate))
            asked.push_back(std::move(*process));
    }
    const os::CDeadline deadline = k_exitAllowance;
    for (os::CProcess& process : asked)
        static_cast<void>(process.WaitForExit(deadline));
}

/// Whether the program is the scene application and the compositor has presented its frames: a
/// slow start makes the program the scene application well before its first frame comes, and the
/// state is Running from the moment the compositor begins to show it, which on a busy machine can
/// be seconds before a frame of it is presented. The compositor's counts are in its shared block,
/// as a utility such as this program has no compositor interface.
bool IsShownSceneApplication(const os::CProcess& program,
                             CReadOnlySharedBlock<CompositorSharedState_t>& compositor) {
    vr::IVRApplications* pApplications = vr::VRApplications();
    if (!pApplications || pApplications->GetCurrentSceneProcessId() != program.Id() ||
        pApplications->GetSceneApplicationState() != vr::EVRSceneApplicationState_Running)
        return false;
    if (!compositor.GetUnlocked() && !compositor.Init())
        return false;
    const auto pState = compositor.Lock();
    return pState && pState->stats.unPid == program.Id() && pState->stats.total.unPresents > 0;
}

/// Whether the headset shows the program. A streamed headset shows what the compositor presented
/// only once the stream's encoder, link and decoder have passed it on, which on a busy machine
/// takes seconds: it shows the program once it has shown a frame that the compositor presented
/// after the program's first. Its driver says so in path values of the global root.
class CProgramOnHeadset {
public:
    bool IsShown(const os::CProcess& program) {
        if (!m_nPresentedTicks) {
            if (!IsShownSceneApplication(program, m_compositor))
                return false;
            m_nPresentedTicks = GetTicks();
        }
        const vr::CPathAccessor paths(vr::VRPaths());
        if (paths.Get<int32_t>(vr::k_ulRootPathContainer, "/is_link_environment") == 0)
            return true;
        const auto nShownTicks = static_cast<int64_t>(
            paths.Get<uint64_t>(vr::k_ulRootPathContainer, "/link_stream_shown_present_time"));
        return nShownTicks >= *m_nPresentedTicks;
    }

private:
    CReadOnlySharedBlock<CompositorSharedState_t> m_compositor;
    /// When the compositor was first seen to have presented the program's frames.
    std::optional<int64_t> m_nPresentedTicks;
};

int RunProgram(const RunOptions_t& options, const CRunProcesses& run, CLastPicture& picture) {
    const auto runFolder = os::CRunFolderWatch::Start();
    if (IsInterrupted(runFolder))
        return k_nInterrupted;

    // That program ends with its input, which without a terminal would be at once.
    const auto silence = os::CreatePipe();
    const bool bNeedsInput = options.program.front().ends_with("hello_xr") && !isatty(STDIN_FILENO);
    auto process =
        os::CProcess::Spawn({.arguments = options.program,
                             .nInput = bNeedsInput && silence ? silence->readEnd.Get() : -1});
    if (!process) {
        std::fprintf(stderr, "Unable to run %s: %s\n", options.program.front().c_str(),
                     process.Error().Text().c_str());
        return k_nProgramNotFound;
    }

    // The compositor's first start is slow, and is not to use up the time for a picture; nor is
    // the program's own start on a streamed headset, which shows it once it is the scene
    // application, sends its frames and they have come through the stream.
    const os::CDeadline startDeadline = k_startAllowance;
    CProgramOnHeadset onHeadset;
    int64_t nStartTicks = GetTicks();
    while (!process->WaitForExit(20ms)) {
        if ((picture.IsWaiting() || (options.flHeadsetSeconds && !onHeadset.IsShown(*process))) &&
            !startDeadline.HasPassed())
            nStartTicks = GetTicks();
        const bool bInterrupted = IsInterrupted(runFolder);
        const bool bTimeIsUp =
            options.flSeconds && TicksToSeconds(GetTicks() - nStartTicks) >= *options.flSeconds;
        picture.Update(*process, bInterrupted || bTimeIsUp);
        if (bInterrupted || bTimeIsUp) {
            EndOutsideProcesses(run);
            EndProcess(*process);
            return bInterrupted ? k_nInterrupted : 0;
        }
    }
    return process->ExitStatus().value_or(k_nFailed);
}

/// The system ends its own processes; those that it did not start, such as a streamed headset's
/// program, are asked to end as a logout asks them, and may save what they keep meanwhile. Any
/// still there when the allowance is up is killed.
void StopSystem(const CRunProcesses& run) {
    if (vr::IVRControlPanel* pControlPanel = vr::VRControlPanel())
        pControlPanel->QuitAll(false);
    vr::VR_ShutdownInternal();
    run.EndAll();
}

} // namespace

int main() {
    const std::optional<RunOptions_t> options = RunOptions_t::Parse(CCommandLine().GetArguments());
    if (!options)
        return k_nBadUsage;
    if (GetEnvironmentVariableAsString("LUMETRA_RUN_DIR").empty()) {
        std::fputs("This program ends every process of its system. Use scripts/run.\n", stderr);
        return k_nBadUsage;
    }

    CRunProcesses run;
    run.EndAllWhenThisProgramEnds();
    if (const std::optional<std::string> sProblem = FindMachineProblem(*options)) {
        std::fprintf(stderr, "%s\n", sProblem->c_str());
        return k_nFailed;
    }

    // Its own lines, such as those on a settings file that it could not read, go beside the
    // system's.
    GetProcessLog()->Init(true, "runsystem", nullptr, false, k_nLogSizeLimit);
    os::CatchTerminationRequests();
    os::RequestTerminationWithParent();
    CLastPicture picture(options->sPictureFile);
    const bool bStarted = StartSystem(*options) && (!options->flHeadsetSeconds ||
                                                    WaitForHeadset(*options->flHeadsetSeconds));
    const int nStatus = bStarted ? RunProgram(*options, run, picture) : k_nFailed;
    StopSystem(run);
    KeepGpuSpeed();
    return picture.Save() || nStatus != 0 ? nStatus : k_nFailed;
}
