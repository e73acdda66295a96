#include "appcore/core/systemappstarter.h"

#include "appcore/connection/applicationtypes.h"
#include "appcore/core/scenemixerlink.h"
#include "appcore/core/systemprograms.h"
#include "os/names.h"
#include "tandril/scenemixer.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/resources/localizationindex.h"
#include "vrcore/environment.h"
#include "vrcore/files.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"
#include "vrcore/singleinstancelock.h"
#include "vrcore/strings.h"
#include "vrcore/systeminfo.h"
#include "vrcore/version.h"

using namespace vr;

namespace {

bool NeedsStatusPanel(EVRApplicationType eType) {
    return IsTypeAmong(eType,
                       {VRApplication_Scene, VRApplication_Overlay, VRApplication_Bootstrapper,
                        VRApplication_OpenXRScene, VRApplication_OpenXROverlay});
}

bool IsSceneLike(EVRApplicationType eType) {
    return NeedsStatusPanel(eType) || eType == VRApplication_StatusPanel;
}

bool IsThisProgram(std::string_view svName) {
    return StringEqualsIgnoreCase(GetFileName(GetExecutablePath()), svName);
}

/// Set only by tests, whose systems start the web helper when they look at its pages.
constexpr char k_pchSkipWebShellVariable[] = "LUMETRA_SKIP_WEB_HELPER";
constexpr char k_pchSkipStatusPanelVariable[] = "LUMETRA_SKIP_STATUS_PANEL";
constexpr char k_pchSkipMenuShellVariable[] = "LUMETRA_SKIP_DASHBOARD";

bool IsStartAllowed(const char* pchSetting, const char* pchTitle) {
    IVRSettings* pSettings = vr_internal::VRSettings();
    if (pSettings && pSettings->GetBool("lumetra", pchSetting))
        return true;
    LogInfo("Skipping %s startup because of settings.\n", pchTitle);
    return false;
}

} // namespace

EVRInitError CSystemAppStarter::StartSystemApps(bool bHmdPresent, EVRInitError eError) {
    if (IsServerBusyError(eError))
        return eError;

    const EVRApplicationType eType = m_identity.eType;
    const bool bSceneLike = IsSceneLike(eType);
    if (IsAppContainerProcess()) {
        if (bSceneLike && !eError)
            eError = m_sceneMixer.ConnectSceneMixer();
        LogInfo("Skipping starting apps because we're in an app container\n");
        return eError;
    }

    const bool bCompositor = IsThisProgram("scenemixer");
    const bool bDashboard = IsThisProgram("menushell");
    const bool bStatusPanel = IsThisProgram("statuspanel") || eType == VRApplication_StatusPanel;
    bool bFailed = eError != VRInitError_None;

    if (!bFailed && bHmdPresent && !bCompositor && (bSceneLike || bDashboard || bStatusPanel)) {
        const EVRInitError eCompositorError = StartSceneMixer();
        bFailed = eCompositorError != VRInitError_None;
        if (!bStatusPanel)
            eError = eCompositorError;
    }

    const bool bWantsShells = !bFailed && !bCompositor && bSceneLike;
    if (bWantsShells && bHmdPresent && !bDashboard &&
        IsStartAllowed("startDashboardFromAppLaunch", "MenuShell")) {
        StartMenuShell();
    }
    if ((bWantsShells || bStatusPanel) && eType != VRApplication_WebHelper)
        StartWebShell(bFailed);

    if (!bStatusPanel && NeedsStatusPanel(eType) &&
        (bFailed || eType == VRApplication_Bootstrapper ||
         IsStartAllowed("startMonitorFromAppLaunch", "StatusPanel"))) {
        StartStatusPanel();
    }
    return eError;
}

EVRInitError CSystemAppStarter::StartSceneMixer() {
    EVRInitError eError = VRInitError_None;
    if (IsStartAllowed("startCompositorFromAppLaunch", "SceneMixer"))
        m_core.GetGenericInterface(ISceneMixer_Version, &eError);
    return eError;
}

EVRInitError CSystemAppStarter::StartMenuShell() {
    if (IsProcessRunningByName("menushell")) {
        LogInfo("Menu Shell executable already running.\n");
        return VRInitError_None;
    }
    if (!GetEnvironmentVariableAsString(k_pchSkipMenuShellVariable).empty()) {
        LogInfo("Skipping MenuShell startup because %s is set.\n", k_pchSkipMenuShellVariable);
        return VRInitError_None;
    }
    const std::string sProgram = GetSystemProgramPath("menushell");
    if (!FileExists(sProgram)) {
        LogWithLevel(LogLevel_Warning, "Unable to find MenuShell at %s\n", sProgram.c_str());
        return VRInitError_Init_MenuShellNotFound;
    }
    return StartSystemProgram("MenuShell", {.arguments = {sProgram}}, LogLevel_Warning)
               ? VRInitError_None
               : VRInitError_Init_MenuShellStartupFailed;
}

EVRInitError CSystemAppStarter::StartWebShell(bool bStartupFailed) {
    // A web helper of another system on this machine serves that system only.
    if (CSingleInstanceLock::IsHeld(k_pchWebHelperInstanceName))
        return VRInitError_None;
    if (!GetEnvironmentVariableAsString(k_pchSkipWebShellVariable).empty()) {
        LogInfo("Skipping WebShell startup because %s is set.\n", k_pchSkipWebShellVariable);
        return VRInitError_None;
    }
    const std::string sProgram =
        JoinPath4(GetRuntimeInstallPath(), "bin/webshell", os::k_pchPlatformName, "webshell");
    if (!FileExists(sProgram)) {
        LogInfo("Unable to find WebShell at %s\n", sProgram.c_str());
        return VRInitError_Init_WebShellStartupFailed;
    }

    // Only the child's environment changes: the application's threads may be reading its own.
    const std::string sStoreId = std::to_string(GetRuntimeStoreAppId());
    os::SpawnOptions_t options{
        .arguments = {sProgram,
                      std::string("-lang=") + GetLocaleCodeForLanguage(GetQuarnUILanguage())},
        .environment = {{"QuarnAppId", sStoreId}, {"QuarnGameId", sStoreId}}};
    if (IVRSystem* pSystem = vr_internal::VRSystem(); pSystem && !bStartupFailed) {
        uint64_t ulAdapter = 0;
        pSystem->GetOutputDevice(&ulAdapter, TextureType_DirectX);
        options.environment.emplace_back("LUMETRA_GPU_LUID", Uint64ToString(ulAdapter));
    }
    return StartSystemProgram("WebShell", std::move(options))
               ? VRInitError_None
               : VRInitError_Init_WebShellStartupFailed;
}

EVRInitError CSystemAppStarter::StartStatusPanel() const {
    if (IsProcessRunningByName("statuspanel"))
        return VRInitError_None;
    if (!GetEnvironmentVariableAsString(k_pchSkipStatusPanelVariable).empty()) {
        LogInfo("Skipping StatusPanel startup because %s is set.\n", k_pchSkipStatusPanelVariable);
        return VRInitError_None;
    }
    const std::string sProgram = GetSystemProgramPath("statuspanel");
    if (!FileExists(sProgram)) {
        LogInfo("Unable to find StatusPanel at %s\n", sProgram.c_str());
        return VRInitError_Init_StatusPanelNotFound;
    }
    return StartSystemProgram("StatusPanel", {.arguments = MakeStatusPanelArguments(sProgram)})
               ? VRInitError_None
               : VRInitError_Init_StatusPanelStartupFailed;
}

std::vector<std::string>
CSystemAppStarter::MakeStatusPanelArguments(const std::string& sProgram) const {
    const Json::Value& info = m_identity.startupInfo;
    std::vector<std::string> arguments = {sProgram, "-nokillprocess"};
    for (std::string& sWord : SplitString(JsonGetString(info, "StatusPanelArgs"), ' ')) {
        if (!sWord.empty())
            arguments.push_back(std::move(sWord));
    }

    if (const std::string sStoreId = GetEnvironmentVariableAsString("QuarnAppId"); sStoreId.empty())
        arguments.insert(arguments.end(), {"-startupexename", GetFileName(GetExecutablePath())});
    else
        arguments.insert(arguments.end(), {"-startupappid", sStoreId});
    if (const std::string sReason = JsonGetString(info, "startup_reason"); !sReason.empty())
        arguments.insert(arguments.end(), {"-startupreason", sReason});
    arguments.insert(arguments.end(), {"-startupapptype", std::to_string(m_identity.eType.load())});
    return arguments;
}
