/*
 * Connects a process to the compositor through a pipe, and starts the compositor when needed. Open
 * connects the pipe, introduces the process and opens the frame events, in that order, and a
 * failure at one step undoes them all. Rejoin repeats only the first two steps. Whether a connect
 * joins, starts or waits depends on the first-connect flag, the hold-off time and the process
 * started last; StartAhead sets the latter two without using up the flag.
 */
#include "appcore/compositor/compositorconnection.h"

#include "generated_proto/vr_compositor_messages.pb.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/settings.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/sharedstate/compositorevents.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcore/environment.h"
#include "vrcore/files.h"
#include "vrcore/ipc/requests.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"
#include "vrcore/singleinstancelock.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

using namespace vr;

namespace {

constexpr char k_pchProgramName[] = "scenemixer";
constexpr char k_pchInstanceName[] = "scenemixer.exe";
constexpr double k_flStartHoldOffSeconds = 5;
// With up to 100 ms between attempts, 50 of them wait about 5 seconds in all and 600 about a
// minute, besides the time that the attempts themselves take.
constexpr int k_nFirstConnectAttempts = 50;
constexpr int k_nAttemptsWhileStarting = 600;
constexpr uint32_t k_unRetryDelayMs = 100;
constexpr uint32_t k_unConnectTimeoutMs = 8000;

// The program itself is not among these; StartCompositorProcess puts it in front. What
// SCENEMIXER_ARGS gives is split at spaces, and the switches from the settings are added to it
// rather than replaced by it.
std::vector<std::string> MakeArguments(IAppCoreInternal& core) {
    std::vector<std::string> arguments;
    if (const std::string sGiven = GetEnvironmentVariableAsString("SCENEMIXER_ARGS");
        !sGiven.empty()) {
        arguments = SplitString(sGiven, ' ');
    }
    if (core.AreWatchdogsDisabled())
        arguments.emplace_back("-disablewatchdogs");
    IVRSettings* pSettings = core.GetSettings();
    if (pSettings && pSettings->GetBool("dashboard", "standaloneSystemLayer"))
        arguments.emplace_back("-personality_distort");
    return arguments;
}

/// A compositor listens only once it has compiled its shaders and measured the GPU, which on a
/// first start or a slow machine takes far longer than the usual attempts last. Its instance lock
/// lies in the run folder, so a compositor left from an earlier run folder at the same path,
/// which has a program of that name too, does not count.
bool IsWorthAnotherAttempt(int nAttempts) {
    // Attempt 49 is followed by another in any case, attempt 50 only while the instance lock is
    // held, and attempt 600 by none.
    return nAttempts < k_nFirstConnectAttempts ||
           (nAttempts < k_nAttemptsWhileStarting && CSingleInstanceLock::IsHeld(k_pchInstanceName));
}

EVRInitError ReportCompositorNotAnswering() {
    LogInfo("scenemixer is running but not answering. Giving up\n");
    return VRInitError_IPC_CompositorConnectFailed;
}

} // namespace

EVRInitError CCompositorConnection::Open() {
    EVRInitError eError = ConnectPipe();
    // VRInitError_None is zero, so each step runs only if those before it succeeded.
    if (!eError)
        eError = Introduce();
    if (!eError)
        eError = OpenEvents();

    m_bOpen = !eError;
    // OpenEvents may have opened some of the events before it failed, so the whole set is dropped
    // along with the pipe.
    if (eError) {
        m_events = {};
        m_Pipe.Close();
    }
    return eError;
}

void CCompositorConnection::Close() {
    m_bOpen = false;
    m_events = {};
    m_Pipe.Close();
    // Makes the next Open a first connect again, which ignores the hold-off and waits for the
    // compositor to come up.
    m_bFirstConnect = true;
}

bool CCompositorConnection::IsCompositorAlive() {
    // Comes first, so that the answer takes account of a pipe that broke since its last use.
    m_Pipe.CheckBrokenPipe();
    return m_Pipe.IsConnected();
}

void CCompositorConnection::ClearStartHoldOff() {
    m_flNextCompositorStartTime = 0;
    m_bFirstConnect = true;
}

EVRInitError CCompositorConnection::Rejoin() {
    m_Pipe.Close();
    // The connection was made once: a pipe that does not answer now is tried again later rather
    // than waited for.
    m_bFirstConnect = false;
    EVRInitError eError = ConnectPipe();
    if (!eError)
        eError = Introduce();
    // Only the pipe is closed: m_bOpen and the events stay as they were, so that the caller can go
    // on and try again.
    if (eError)
        m_Pipe.Close();
    return eError;
}

EVRInitError CCompositorConnection::ConnectPipe() {
    CPipeConnectWait wait; // Before the start, so that the new compositor's pipe is seen.
    // One try before any start. A pipe that exists but does not answer means that a compositor is
    // already there, so that case ends here and starts no second one.
    switch (m_Pipe.TryConnect(k_pchCompositorPipeName)) {
    case EPipeConnectResult::Connected:
        return VRInitError_None;
    case EPipeConnectResult::NotAnswering:
        return ReportCompositorNotAnswering();
    case EPipeConnectResult::NoListener:
    case EPipeConnectResult::Failed:
        break;
    }

    // Only a compositor that answers, or one that this process started and that still runs,
    // counts as running. One of this system that another process is starting has the instance
    // lock, so the one started here then ends at once.
    const bool bMayStart =
        !IsStartedCompositorRunning() &&
        (m_bFirstConnect || GetSecondsSinceStart() >= m_flNextCompositorStartTime);
    // When no start is allowed, the attempts below still run, since a compositor that was started
    // earlier may be about to listen. After a start at 20 s, for example, another is barred until
    // 25 s, unless the first-connect flag has been set again.
    if (bMayStart && !StartCompositorProcess()) {
        LogInfo("Failed to start scenemixer. Giving up\n");
        return VRInitError_IPC_CompositorInitFailed;
    }

    // Reads and clears the flag in one step, so that one call alone does the long wait. Later
    // calls make a single attempt until Close or ClearStartHoldOff sets the flag again.
    const bool bFirstConnect = m_bFirstConnect.exchange(false);
    for (int nAttempts = 1;; ++nAttempts) {
        const EPipeConnectResult eConnected = m_Pipe.TryConnect(k_pchCompositorPipeName);
        if (eConnected == EPipeConnectResult::Connected)
            return VRInitError_None;
        if (eConnected == EPipeConnectResult::NotAnswering)
            return ReportCompositorNotAnswering();
        // Without the flag this ends after the first attempt, and logs nothing, as Rejoin may come
        // here again and again.
        if (!bFirstConnect || !IsWorthAnotherAttempt(nAttempts)) {
            if (nAttempts > 1)
                LogInfo("Giving up compositor connection after %d attempts\n", nAttempts);
            return VRInitError_IPC_CompositorConnectFailed;
        }
        wait.Wait(k_pchCompositorPipeName, k_unRetryDelayMs);
    }
}

void CCompositorConnection::StartAhead() {
    // The instance lock tells of a compositor that any process started; the last check covers one
    // started here that has not taken its lock yet.
    if (m_bOpen || CSingleInstanceLock::IsHeld(k_pchInstanceName) || IsStartedCompositorRunning())
        return;
    if (!StartCompositorProcess())
        LogInfo("Failed to start scenemixer ahead of its first connect\n");
}

bool CCompositorConnection::IsStartedCompositorRunning() {
    // StartCompositorProcess replaces the process object under the same mutex, possibly on another
    // thread.
    const std::scoped_lock lock(m_startedMutex);
    return m_startedCompositor && !m_startedCompositor->HasExited();
}

bool CCompositorConnection::StartCompositorProcess() {
    // Set before anything can fail, so that a failed start holds off the next one as well.
    m_flNextCompositorStartTime = GetSecondsSinceStart() + k_flStartHoldOffSeconds;

    // The program is looked for beside this module, which need not be the folder of the
    // application's executable.
    const std::string sFolder = StripFilename(GetThisModulePath());
    if (sFolder.empty()) {
        LogInfo("Unable to find path to current module, so scenemixer can't be started\n");
        return false;
    }
    std::vector<std::string> arguments = MakeArguments(m_core);
    const std::string sProgram = JoinPath(sFolder, k_pchProgramName);
    LogInfo("Starting scenemixer process: %s args: %s, in folder %s\n", sProgram.c_str(),
            JoinStrings(arguments, " ").c_str(), sFolder.c_str());
    // The first argument is by convention the program itself. It goes in after the log line, which
    // names it separately.
    arguments.insert(arguments.begin(), sProgram);
    auto process = os::CProcess::Spawn(
        {.arguments = std::move(arguments), .sWorkingFolder = sFolder, .bDetached = true});
    if (!process)
        return false;
    // Taken only now, so that IsStartedCompositorRunning does not have to wait while the process
    // is being spawned.
    const std::scoped_lock lock(m_startedMutex);
    m_startedCompositor = *std::move(process);
    return true;
}

EVRInitError CCompositorConnection::Introduce() {
    CVRMsg_CompositorConnect request;
    request.set_state_block_size(sizeof(CompositorSharedState_t));
    request.set_pid(ProcessGetCurrentId());
    request.set_executable_path(GetExecutablePath());
    request.set_init_info(Json_ToStyledString(m_core.GetStartupInfo()));
    request.set_app_type(m_core.GetApplicationType());

    const auto response =
        SendRequest<VRMsg_CompositorConnect>(m_Pipe, request, k_unConnectTimeoutMs);
    if (!response) {
        LogInfo("Invalid response to connect message. Connect failed\n");
        return VRInitError_IPC_CompositorInvalidConnectResponse;
    }
    // Zero is success. The exact error appears only in the log; the caller gets the same code as
    // for a compositor that could not be started.
    if (const auto eError = static_cast<ESceneMixerError>(response->error())) {
        LogInfo("Received compositor connect response %s. Giving up.\n",
                ESceneMixerErrorToString(eError));
        return VRInitError_IPC_CompositorInitFailed;
    }
    LogInfo("Received success response from scenemixer connect\n");
    return VRInitError_None;
}

EVRInitError CCompositorConnection::OpenEvents() {
    // Pairs references to the members with the named events, so that an assignment in the loop
    // fills m_events itself.
    const std::pair<std::unique_ptr<IPC::IEvent>&, const CompositorEvent_t&> events[] = {
        {m_events.pNewFrame, k_newFrameEvent},
        {m_events.pNewPose, k_newPoseEvent},
        {m_events.pNewTextureSetState, k_newTextureSetStateEvent},
        {m_events.pHandoffComplete, k_handoffCompleteEvent},
        {m_events.pFinishFrame, k_finishFrameEvent},
        {m_events.pNextVsyncIntervalMT, k_nextVsyncIntervalMTEvent},
        {m_events.pNextVsyncIntervalRT, k_nextVsyncIntervalRTEvent},
    };
    for (const auto& [pEvent, event] : events) {
        pEvent = event.Open();
        // The events opened so far remain in m_events; Open clears them when it sees the error.
        if (!pEvent)
            return VRInitError_IPC_MutexInitFailed;
    }
    return VRInitError_None;
}
