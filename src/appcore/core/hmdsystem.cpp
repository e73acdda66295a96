#include "appcore/core/hmdsystem.h"

#include "appcore/adapters/adapters.h"
#include "appcore/connection/applicationtypes.h"
#include "appcore/core/initerrortext.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/names/enumnames.h"
#include "vrcore/asserthandler.h"
#include "vrcore/environment.h"
#include "vrcore/nodestroy.h"
#include "vrcore/pathregistry.h"
#include "vrcore/process.h"
#include "vrcore/singleinstancelock.h"
#include "vrcore/strings.h"
#include "vrcore/systeminfo.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/userfolders.h"

using namespace vr;

namespace {

constexpr int64_t k_nLogSizeLimit = 128 * 1024;
constexpr float k_flBootstrapperTimeoutSeconds = 30;
constexpr uint32_t k_unDeliberateHangMs = 999'999'999;
constexpr std::string_view k_svFunctionTablePrefix = "FnTable:";

// Families of interfaces, by the start of their version names.
constexpr std::string_view k_servedToWatchdogs[] = {"IVRSettings_", "IVRDriverLog_",
                                                    "IVRWatchdogHost_", "IVRSystem_"};
constexpr std::string_view k_needingDisplay[] = {"ISceneMixer_",        "IVROverlay_",
                                                 "IVRScreenshots_",     "IVRDriverDirectInternal_",
                                                 "IVRExtendedDisplay_", "IVRHeadsetView_"};
constexpr std::string_view k_needingCompositor[] = {
    "ISceneMixer_",      "IVROverlay_",       "IVRScreenshots_", "IMenuShellManager_",
    "IVRNotifications_", "IVRTrackedCamera_", "IVRHeadsetView_", "IVRQuarnPrivate_"};
constexpr std::string_view k_offeredBySomeHeadsets[] = {"IVRDriverDirectInternal_",
                                                        "IVRVirtualDisplay_"};

bool IsOfFamily(std::string_view svVersion, std::span<const std::string_view> families) {
    return std::ranges::any_of(
        families, [&](std::string_view svFamily) { return svVersion.starts_with(svFamily); });
}

std::string GetBootstrapperArgument(const ClientIdentity_t& identity) {
    return identity.eType == VRApplication_Bootstrapper
               ? JsonGetString(identity.startupInfo, "StartupInfoArg")
               : "";
}

/// Whether the system is started to service a headset, which may well not show itself.
bool IsMaintenanceStart(const ClientIdentity_t& identity) {
    const std::string sKind = StringToLower(GetBootstrapperArgument(identity));
    return sKind == "reboothmd" || sKind == "firmwareupdate" || sKind == "firmwarerecovery" ||
           sKind == "usbservice";
}

void AddLaunchCircumstances(ClientIdentity_t& identity) {
    if (JsonGetString(identity.startupInfo, "startup_reason").empty()) {
        const bool bFromStore = !GetEnvironmentVariableAsString("QuarnAppId").empty();
        JsonMakeMember(identity.startupInfo, "startup_reason") =
            bFromStore ? "applaunch_quarn" : "applaunch_unknown";
    }
    if (IsQuarnStreamingActive() && IsStoreGameType(identity.eType))
        JsonMakeMember(identity.startupInfo, "quarn_streaming_launch") = true;
}

ServerConnectOptions_t MakeConnectOptions(const ClientIdentity_t& identity) {
    const EVRApplicationType eType = identity.eType;
    return {
        .sRuntimeRoot = GetRuntimeInstallPath(),
        .eType = eType,
        .sStartupInfo = Json_ToStyledString(identity.startupInfo),
        .bWaitForStatusPanel =
            IsStoreGameType(eType) ||
            IsTypeAmong(eType, {VRApplication_Overlay, VRApplication_Bootstrapper,
                                VRApplication_OpenXROverlay}),
        .bDisableWatchdogs = identity.bWatchdogsDisabled,
        .sServerStartupInfo = GetBootstrapperArgument(identity),
    };
}

EVRInitError CheckFolders() {
    std::string sConfigFolder, sLogFolder;
    if (!PathRegistry_GetPaths(nullptr, &sConfigFolder, &sLogFolder))
        return VRInitError_Init_PathRegistryNotFound;
    if (sLogFolder.empty())
        return VRInitError_Init_NoLogPath;
    if (sConfigFolder.empty())
        return VRInitError_Init_NoConfigPath;
    // Else the server would be started only to refuse them.
    if (const std::optional<FolderProblem_t> problem = CheckUserFolders()) {
        LogWithLevel(LogLevel_Error, "%s\n", problem->sMessage.c_str());
        return problem->eError;
    }
    return VRInitError_None;
}

} // namespace

CHmdSystemLatest& GetHmdSystem() {
    // A program that exits without Cleanup may have threads in here still, so its root stays.
    static struct Holder_t {
        ~Holder_t() {
            if (!root->IsInitialized())
                std::destroy_at(root.Get());
        }
        CNoDestroy<CHmdSystemLatest> root;
    } s_holder;
    return *s_holder.root;
}

CHmdSystemLatest::CHmdSystemLatest() {
    RegisterInterface<IAppCoreCore>(IAppCoreCore_Version, this);
    RegisterInterface<IAppCoreInternal>(IAppCoreInternal_Version, &m_internal);
    RegisterInterface<IVRExternalEventSource>(IVRExternalEventSource_Version, &m_internal);
    RegisterInterface<IVRControlPanel>(IVRControlPanel_Version, &m_controlPanel);
    RegisterInterface<IVRHeadsetView>(IVRHeadsetView_Version, &m_headsetView);
    RegisterInterface<ILiquidVR>(ILiquidVR_Version, &m_liquidVR);
    RegisterInterface<IVRWatchdogHost>(IVRWatchdogHost_Version, &m_watchdogMode);

    const HmdDistortPresentHook_t pfnHook = [](uint32_t unCode) {
        GetHmdSystem().GetObjects().sceneMixer.GetFrames().OnDistortPresentHook(unCode);
    };
    RegisterGenericInterface(IVRHmdDistortPresent_Version, reinterpret_cast<void*>(pfnHook));
    RegisterAdapters();
    CacheLatestInterfaces();
}

EVRInitError CHmdSystemLatest::Init(EVRApplicationType eType, const char* pchStartupInfo) {
    std::optional<CSingleInstanceLock> bootstrapperLock;
    if (eType == VRApplication_Bootstrapper &&
        !bootstrapperLock.emplace("VRBootstrapper").IsOnlyInstance()) {
        return VRInitError_Init_DuplicateBootstrapper;
    }
    if (m_bInitialized) {
        LogInfo("Process called VR_Init a second time without an intervening VR_Shutdown. "
                "Returning success.\n");
        return VRInitError_None;
    }

    if (const EVRInitError eError = Start(eType, pchStartupInfo)) {
        Stop();
        return eError;
    }
    m_bInitialized = true;
    LogWithLevel(LogLevel_Detail, "Init Success!\n");
    m_watchdogMode.PreloadHomeApp();
    return VRInitError_None;
}

EVRInitError CHmdSystemLatest::Start(EVRApplicationType eType, const char* pchStartupInfo) {
    std::optional<CThreadWatchdogRegistration> watched;
    if (eType == VRApplication_Bootstrapper)
        watched.emplace("Bootstrapper init", k_flBootstrapperTimeoutSeconds);

    InitInterfaceContext(CreateRegisteredInterface, false);
    if (const EVRInitError eError = OpenLogAndIdentify(eType, pchStartupInfo))
        return eError;
    if (JsonGetBool(m_identity.startupInfo, "hangInit")) {
        LogInfo("Deliberately hanging inside VR_Init because the caller asked us to");
        ThreadSleep(k_unDeliberateHangMs);
    }

    bool bHmdPresent = false;
    EVRInitError eError = FindHeadset(bHmdPresent);
    if (!eError && eType == VRApplication_QuarnWatchdog)
        eError = m_watchdogMode.Start();
    else if (!eError)
        eError = StartConnected(bHmdPresent);
    return m_starter.StartSystemApps(bHmdPresent, eError);
}

EVRInitError CHmdSystemLatest::OpenLogAndIdentify(EVRApplicationType eType,
                                                  const char* pchStartupInfo) {
    Json::Value& info = m_identity.startupInfo;
    info = Json::Value();
    std::vector<std::string> earlyLines;
    std::string sParseError;
    if (pchStartupInfo && *pchStartupInfo &&
        Json_ParseString(pchStartupInfo, info, &sParseError) != JsonResult_Ok) {
        earlyLines.emplace_back("Unable to parse init info. Options will be ignored\n");
    }
    m_identity.bSystemProcess = JsonGetBool(info, "is_system_process");
    m_identity.bWatchdogsDisabled = JsonGetBool(info, "disable_watchdogs");

    const std::string sLogName = JsonGetString(info, "log_file_name");
    if (const EVRInitError eError =
            GetProcessLog()->Init(true, sLogName.empty() ? "appcore" : sLogName.c_str(),
                                  &earlyLines, sLogName.empty(), k_nLogSizeLimit)) {
        return eError;
    }
    if (const EVRInitError eError = CheckFolders())
        return eError;

    LogInfo("appcore type=%s\n", EVRApplicationTypeToString(eType));
    if (eType < VRApplication_Other || eType > VRApplication_RoomView) {
        LogInfo("Invalid application type %d\n", eType);
        return VRInitError_Init_InvalidApplicationType;
    }
    m_identity.eType = eType;
    return VRInitError_None;
}

EVRInitError CHmdSystemLatest::FindHeadset(bool& bHmdPresent) {
    const bool bSkipCheck = IsMaintenanceStart(m_identity) || IsAppContainerProcess();
    if (bSkipCheck)
        LogInfo("Skipping HMD presence checks.\n");
    if (const EVRInitError eError = m_objects.driverManager.Init()) {
        LogInfo("Driver manager failed to start.\n");
        return eError;
    }
    if (bSkipCheck)
        return VRInitError_None;

    bHmdPresent = CheckHmdPresence();
    if (bHmdPresent ||
        IsTypeAmong(m_identity.eType, {VRApplication_Utility, VRApplication_StatusPanel,
                                       VRApplication_Bootstrapper, VRApplication_WebHelper})) {
        return VRInitError_None;
    }
    LogInfo("Returning HmdNotFound because the client-side presence check failed.\n");
    return VRInitError_Init_HmdNotFoundPresenceFailed;
}

EVRInitError CHmdSystemLatest::StartConnected(bool& bHmdPresent) {
    InstallAssertHandler();
    AddLaunchCircumstances(m_identity);
    if (const EVRInitError eError = m_objects.connection.Init(MakeConnectOptions(m_identity), this))
        return eError;
    if (const EVRInitError eError = m_objects.Start(m_identity))
        return eError;

    bHmdPresent = m_controlPanel.GetDriverHmdError(nullptr) == VRInitError_None;
    if (const EVRInitError eError = m_objects.GiveUpIfServerSilent(VRInitError_None))
        return eError;
    m_bHmdKnownPresent = true;
    return VRInitError_None;
}

void CHmdSystemLatest::Cleanup() {
    LogInfo("VR_Shutdown called\n");
    Stop();
}

void CHmdSystemLatest::Stop() {
    m_bInitialized = false;
    m_logForwarder.Stop();
    m_sceneMixer.Disconnect();
    m_objects.Stop();
    ClearInterfaceContext();
    m_watchdogMode.Stop();

    // Nothing of these may be left when the library is unloaded.
    UninstallAssertHandler();
    StopThreadWatchdog();
    GetProcessLog()->Shutdown();
}

bool CHmdSystemLatest::IsHmdPresent() {
    if (m_bHmdKnownPresent || m_bInitialized)
        return CheckHmdPresence();
    m_objects.driverManager.Init();
    const bool bPresent = CheckHmdPresence();
    m_objects.driverManager.CleanupDrivers();
    return bPresent;
}

bool CHmdSystemLatest::CheckHmdPresence() {
    if (m_bHmdKnownPresent)
        return true;

    CDriverManager& drivers = m_objects.driverManager;
    const std::string& sForced = drivers.GetForcedDriver();
    for (uint32_t unDriver = 0; unDriver < drivers.GetDriverCount(); ++unDriver) {
        if (!sForced.empty() && !StringEqualsIgnoreCase(sForced, drivers.GetDriverName(unDriver)))
            continue;
        if (drivers.IsEnabled(unDriver) && drivers.IsDriverHmdPresent(unDriver))
            return m_bHmdKnownPresent = true;
    }
    return IsProcessRunningByName("trackhub");
}

EVRInitError CHmdSystemLatest::LaunchSystemForStatusPanel() {
    if (!m_bInitialized)
        return VRInitError_Init_NotInitialized;
    if (m_identity.eType != VRApplication_StatusPanel)
        return VRInitError_Init_InvalidApplicationType;

    const bool bHmdPresent = m_controlPanel.GetDriverHmdError(nullptr) == VRInitError_None;
    if (bHmdPresent)
        m_sceneMixer.ClearStartHoldOff();
    return m_starter.StartSystemApps(bHmdPresent, VRInitError_None);
}

void CHmdSystemLatest::OnServerConnectionLost() {
    m_sceneMixer.OnServerConnectionLost();
}

EVRInitError CHmdSystemLatest::IsInterfaceVersionValid(const char* pchVersion) {
    const std::string_view svVersion = EmptyIfNull(pchVersion);
    return StringEqualsIgnoreCase(svVersion, IVRSystem_Version) ||
                   IsInterfaceVersionRegistered(svVersion)
               ? VRInitError_None
               : VRInitError_Init_InterfaceNotFound;
}

void* CHmdSystemLatest::GetGenericInterface(const char* pchVersion, EVRInitError* peError) {
    void* pInterface = nullptr;
    const EVRInitError eError = FindInterface(EmptyIfNull(pchVersion), pInterface);
    if (peError)
        *peError = eError;
    return eError ? nullptr : pInterface;
}

EVRInitError CHmdSystemLatest::FindInterface(std::string_view svVersion, void*& pInterface) {
    // A table of functions is to be had exactly when the interface behind it is.
    const bool bFunctionTable = svVersion.starts_with(k_svFunctionTablePrefix);
    const std::string_view svObject =
        svVersion.substr(bFunctionTable ? k_svFunctionTablePrefix.size() : 0);
    if (const EVRInitError eError = CheckAccess(svObject))
        return eError;

    pInterface = CreateRegisteredInterface(svObject);
    if (!pInterface) {
        if (!m_identity.bSystemProcess && !IsOfFamily(svObject, k_offeredBySomeHeadsets))
            LogInfo("Failed to find interface '%s'\n", std::string(svObject).c_str());
        return VRInitError_Init_InterfaceNotFound;
    }
    if (const EVRInitError eError = PrepareInterface(svObject))
        return eError;

    if (bFunctionTable)
        pInterface = CreateRegisteredInterface(svVersion);
    return pInterface ? VRInitError_None : VRInitError_Init_InterfaceNotFound;
}

EVRInitError CHmdSystemLatest::CheckAccess(std::string_view svVersion) const {
    const EVRApplicationType eType = m_identity.eType;
    if (eType == VRApplication_QuarnWatchdog && !IsOfFamily(svVersion, k_servedToWatchdogs))
        return VRInitError_Init_NotAvailableToWatchdogApps;
    if (!IsOfFamily(svVersion, k_needingDisplay))
        return VRInitError_None;
    if (eType == VRApplication_Utility)
        return VRInitError_Init_NotAvailableToUtilityApps;
    return m_objects.HasHeadset() ? VRInitError_None : VRInitError_Init_HmdNotFound;
}

EVRInitError CHmdSystemLatest::PrepareInterface(std::string_view svVersion) {
    if (svVersion.starts_with("IVRCameraPassthroughInternal_"))
        return m_objects.cameraPassthrough.Init(m_internal);
    if (IsOfFamily(svVersion, k_needingCompositor))
        return m_sceneMixer.ConnectSceneMixer();
    return VRInitError_None;
}

const char* CHmdSystemLatest::GetInitErrorText(EVRInitError eError) {
    return ClientInitErrorText(eError);
}

const char* CHmdSystemLatest::GetInitErrorSymbol(EVRInitError eError) {
    return EVRInitErrorToString(eError);
}
