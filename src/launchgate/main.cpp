// launchgate: starts the system, or with -shutdown ends it. It reports to its log only.

#include "launchgate/registration.h"
#include "tandril/internal/inputinternal.h"
#include "tandril/tandril_api.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/settings/settingsfiles.h"
#include "vrcore/asserthandler.h"
#include "vrcore/commandline.h"
#include "vrcore/crashreporting.h"
#include "vrcore/environment.h"
#include "vrcore/json.h"
#include "vrcore/pathregistry.h"
#include "vrcore/pathregistryrepair.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"
#include "vrcore/processlog.h"
#include "vrcore/strings.h"
#include "vrcore/thread.h"

#include <csignal>

using namespace vr;

namespace {

constexpr int k_nFailure = -1;
constexpr int64_t k_nLogSizeLimit = 128 * 1024;
constexpr const char* k_pchServerProgram = "trackhub.exe";
constexpr const char* k_pchHomeKey = "tandril.tool.lumetra_environments";
constexpr const char* k_pchTutorialKey = "tandril.tool.lumetra_tutorial";
constexpr const char* k_pchStatusPanelKey = "tandril.component.statuspanel";

/// For ten seconds at most.
template <typename Condition>
void WaitUntil(Condition condition) {
    // The condition is tested before each sleep, so one that already holds costs no time. Running
    // out of rounds is not reported, and callers carry on either way.
    for (int nRound = 0; nRound < 100 && !condition(); ++nRound)
        ThreadSleep(100);
}

int ShutDownSystem() {
    // A server that was started a moment ago opens its pipes a little later: it is ended too.
    const auto connect = [] { return VR_Init(VRApplication_Background); };
    EVRInitError eError = connect();
    // Ends on a connection or a different error, or once no server process is left. Only a server
    // that is running but not yet reachable is tried again.
    WaitUntil([&] {
        return eError != VRInitError_Init_NoServerForBackgroundApp ||
               !IsProcessRunningByName(k_pchServerProgram) ||
               (eError = connect()) != VRInitError_Init_NoServerForBackgroundApp;
    });
    if (eError)
        return k_nFailure;
    VRControlPanel()->QuitProcess(0);
    // The connection stays open until the quit event arrives or the time is up, and only then is
    // it closed and the process itself waited for.
    WaitUntil([] {
        for (VREvent_t event; VRSystem()->PollNextEvent(&event, sizeof(event));) {
            if (event.eType == VREvent_Quit)
                return true;
        }
        return false;
    });
    VR_ShutdownInternal();
    WaitUntil([] { return !IsProcessRunningByName(k_pchServerProgram); });
    return 0;
}

// Builds the JSON text that Bootstrap hands to VR_Init. The keys for optional switches appear only
// when the switch was given; the last three are there in any case.
std::string MakeStartupInfo(const CCommandLine& commandLine) {
    Json::Value info;
    if (commandLine.Has("-keepalive"))
        info["keepalive"] = true;
    if (const auto sText = commandLine.GetValue("-startupinfo"))
        info["StartupInfoArg"] = *sText;
    if (commandLine.Has("-QuarnViveSetup"))
        info["StatusPanelArgs"] = "-QuarnViveSetup";
    if (commandLine.Has("-hang"))
        info["hangInit"] = true;
    info["is_system_process"] = true;
    // Any text in the variable keeps the watchdogs on, even "0", because only its emptiness is
    // tested. When it is empty, a debugger or the switch turns them off.
    info["disable_watchdogs"] =
        GetEnvironmentVariableAsString("LUMETRA_ENABLE_THREAD_WATCHDOGS").empty() &&
        (IsDebuggerAttached() || commandLine.Has("-disablewatchdogs"));
    info["startup_reason"] = commandLine.GetValue("-startupreason").value_or("lumetra_launchgate");
    return Json_ToStyledString(info);
}

void LogUserSettings() {
    // One stamp for the whole copy, so that the file reads as it stands.
    GetProcessLog()->LogDirectInfo("User Settings:\n");
    std::string sSettings = GetConfigFileContents({}, GetSettingsFileName());
    // Otherwise a file ending in a newline would give an empty last line when split.
    if (sSettings.ends_with('\n'))
        sSettings.pop_back();
    // The line goes in as an argument and not as the format, so a percent sign in the settings
    // does no harm.
    for (const std::string& sLine : SplitString(sSettings, '\n'))
        GetProcessLog()->LogDirectInfo("%s\n", sLine.c_str());
}

/// Whether the user now has something to look at.
bool EndsTheWait(uint32_t unConnectedProcess, bool bHeadsetSeen) {
    // Starts as an empty string, which equals none of the keys below.
    char key[k_unMaxApplicationKeyLength] = "";
    VRApplications()->GetApplicationKeyForProcess(unConnectedProcess, key, sizeof(key));
    // The tutorial and the home app count at once, the status panel only when a headset has been
    // seen.
    return StringEqualsIgnoreCase(key, k_pchTutorialKey) ||
           StringEqualsIgnoreCase(key, k_pchHomeKey) ||
           (bHeadsetSeen && StringEqualsIgnoreCase(key, k_pchStatusPanelKey));
}

/// Keeps the system up until somebody else does, for about a minute.
int LaunchHomeAndWait() {
    constexpr int k_nRounds = 120;
    // 120 rounds of 500 ms make the minute.
    constexpr uint32_t k_unRoundMs = 500;
    LogInfo("Platform handles tutorial / initial home app launch %s. Starting Event Polling...",
            k_pchHomeKey);

    bool bHeadsetSeen = false;
    const auto onHeadset = [&] {
        // The exchange lets this act once, however often the headset is activated. The flag is set
        // even if the setting keeps the home app from starting, as EndsTheWait needs it too.
        if (!std::exchange(bHeadsetSeen, true) && VRSettings()->GetBool("lumetra", "enableHomeApp"))
            VRApplications()->LaunchApplication(k_pchHomeKey);
    };
    // A headset that is already there is handled here, without waiting for an activation event.
    if (VRSystem()->GetTrackedDeviceClass(k_unTrackedDeviceIndex_Hmd) == TrackedDeviceClass_HMD)
        onHeadset();

    for (int nRound = 0; nRound < k_nRounds; ++nRound, ThreadSleep(k_unRoundMs)) {
        // Empties the queue in every round before sleeping. An activation is dealt with before
        // later events, so a status panel connecting after it in the same round already counts.
        for (VREvent_t event; VRSystem()->PollNextEvent(&event, sizeof(event));) {
            if (event.eType == VREvent_TrackedDeviceActivated &&
                event.unDeviceIndex == k_unTrackedDeviceIndex_Hmd)
                onHeadset();
            if (event.eType == VREvent_Quit ||
                (event.eType == VREvent_ProcessConnected &&
                 EndsTheWait(event.data.process.unPid, bHeadsetSeen)))
                return 0;
        }
    }
    return k_nFailure;
}

int Bootstrap(const CCommandLine& commandLine) {
    if (const EVRInitError eError =
            VR_Init(VRApplication_Bootstrapper, MakeStartupInfo(commandLine).c_str())) {
        LogInfo("VR_Init error, exiting: %s\n", EVRInitErrorToMessage(eError));
        // A system that is already up is what was wanted, so this counts as success.
        return eError == VRInitError_Init_AlreadyRunning ? 0 : k_nFailure;
    }
    // The interface is optional; without it, start-up simply goes on.
    if (void* pInput = VR_GetGenericInterface(IVRInputInternal_Version, nullptr))
        static_cast<IVRInputInternal*>(pInput)->SetLegacyInputAllowed(false);
    if (!commandLine.Has("-mutesettings"))
        LogUserSettings();
    // The result is kept so that the connection can be closed before returning. Until then this
    // process stays connected.
    const int nResult = LaunchHomeAndWait();
    VR_ShutdownInternal();
    return nResult;
}

int RunStartupHelper(const CCommandLine& commandLine) {
    GetProcessLog()->Init(true, nullptr, nullptr, true, k_nLogSizeLimit);
    // Comes before the check for another installation and before any registration, so that ending
    // the system depends on neither.
    if (commandLine.Has("-shutdown"))
        return ShutDownSystem();
    if (IsProcessRunningByName(k_pchServerProgram) && !IsThisRuntimeRegistered()) {
        LogWithLevel(LogLevel_Error, "The server of another installation is running\n");
        return k_nFailure;
    }
    if (commandLine.Has("-crash"))
        std::raise(SIGSEGV);
    // The value is the id of a process that should end first. The wait is skipped for zero and
    // gives up after WaitUntil's limit.
    if (const uint32_t unPrevious = StringToInt32(commandLine.GetValue("-restart").value_or("")))
        WaitUntil([=] { return !IsProcessRunning(unPrevious); });
    // Set before anything is started below, so that child processes can inherit it.
    if (commandLine.Has("-vkvalidation"))
        SetEnvironmentVariableAsString("LUMETRA_VKVALIDATION", "1");

    // The error's own number becomes the exit code, unlike the other failures here, which give
    // k_nFailure.
    if (const EVRInitError eError = InitPathRegistry())
        return eError;
    ResetRuntimeToThisInstall();
    RegisterUrlProtocol();

    // Only "-startupinfo trackhub", in any case of letters, starts the server program directly and
    // leaves at once. Every other command line, including one without the switch, goes through
    // Bootstrap and its wait.
    if (!StringEqualsIgnoreCase(commandLine.GetValue("-startupinfo").value_or(""), "trackhub"))
        return Bootstrap(commandLine);
    return SpawnProcess(JoinPath(PathRegistry_GetBinPath(), k_pchServerProgram), {}) ? 0
                                                                                     : k_nFailure;
}

} // namespace

int main() {
    GetProcessLog()->SetOwnsTerminal(true);
    SetEnvironmentVariableAsString("LUMETRA_APPKEY", "tandril.component.launchgate");
    InitCrashReporting();
    InstallAssertHandler();
    // The command line is read inside the handler, so a crash there is covered too.
    return RunWithCrashHandler([] { return RunStartupHelper(CCommandLine()); });
}
