#include "statuspanel/store/vrstatstracker.h"

#include "statuspanel/store/ogsrow.h"
#include "statuspanel/system/machinehash.h"
#include "statuspanel/system/systeminformation.h"
#include "tandril/applications.h"
#include "tandril/chaperone.h"
#include "tandril/propertyaccessor.h"
#include "tandril/scenemixer.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/strings.h"
#include "vrcore/systeminfo.h"
#include "vrcore/version.h"

#include <QCoreApplication>
#include <QStringList>

#include <SDL2/SDL.h>

#include <charconv>
#include <cmath>
#include <ctime>
#include <random>
#include <vector>

using namespace vr;

namespace {

/// The finger-tracking controllers, by their hardware revision.
/// Enough for every text property that the rows take.
constexpr uint32_t k_unDevicePropertySize = 1024;
constexpr uint64_t k_ulFingerTrackingRevisionFirst = 0x11000000;
constexpr uint64_t k_ulFingerTrackingRevisionLast = 0x11FFFFFF;
/// Application keys of store applications: "quarn.app." and the app id.
constexpr size_t k_unAppKeyPrefixLength = 10;
/// A camera whose firmware reads this waits for its recovery.
constexpr uint64_t k_ulCameraRecoveryFirmware = 88888888888888;
/// The startup reason of a status app that was started without one.
constexpr int32_t k_nStartupReasonNone = 31;
constexpr int32_t k_nStatusPanelApplicationType = 5;
constexpr int32_t k_nAccountTypeIndividual = 1;
constexpr int32_t k_nSessionEndNormal = 1;
/// Compositor errors that the session row reports in place of a plain initialisation error.
constexpr int32_t k_rnReportedCompositorErrors[] = {0, 1, 303, 306, 307, 308};
/// The input path under which the server counts the presses of a device's buttons.
constexpr char k_pchPressCountPath[] = "/total_component_updates";

/// How often the device's buttons went down in this run of the server, as its input publishes it;
/// 0 when it cannot be read.
int32_t ReadPressCount(TrackedDeviceIndex_t unDevice) {
    IVRProperties* pProperties = vr_internal::VRProperties();
    IVRPaths* pPaths = VRPaths();
    if (!pProperties || !pPaths)
        return 0;
    const PropertyContainerHandle_t ulContainer =
        CPropertyAccessor(pProperties).TrackedDeviceToPropertyContainer(unDevice);
    return CPathAccessor(pPaths).Get<int32_t>(ulContainer, k_pchPressCountPath);
}

uint32_t Now() {
    return static_cast<uint32_t>(std::time(nullptr));
}

std::optional<std::string> ReadDeviceString(TrackedDeviceIndex_t unDevice,
                                            ETrackedDeviceProperty eProperty) {
    IVRSystem* pSystem = VRSystem();
    if (!pSystem)
        return std::nullopt;
    char rchValue[k_unDevicePropertySize] = {};
    ETrackedPropertyError eError = TrackedProp_Success;
    pSystem->GetStringTrackedDeviceProperty(unDevice, eProperty, rchValue, sizeof(rchValue),
                                            &eError);
    return eError == TrackedProp_Success ? std::optional<std::string>(rchValue) : std::nullopt;
}

template <typename Value>
std::optional<Value>
ReadDeviceValue(TrackedDeviceIndex_t unDevice, ETrackedDeviceProperty eProperty,
                Value (IVRSystem::*pfnGet)(TrackedDeviceIndex_t, ETrackedDeviceProperty,
                                           ETrackedPropertyError*)) {
    IVRSystem* pSystem = VRSystem();
    if (!pSystem)
        return std::nullopt;
    ETrackedPropertyError eError = TrackedProp_Success;
    const Value value = (pSystem->*pfnGet)(unDevice, eProperty, &eError);
    return eError == TrackedProp_Success ? std::optional<Value>(value) : std::nullopt;
}

std::string ReadSettingString(const char* pchSection, const char* pchKey) {
    IVRSettings* pSettings = VRSettings();
    char rchValue[256] = {};
    if (pSettings)
        pSettings->GetString(pchSection, pchKey, rchValue, sizeof(rchValue));
    return rchValue;
}

/// The install id of this machine, made once and kept in the settings. A text that is no number
/// is replaced as if there were none.
uint64_t GetInstallId() {
    const std::string sText = ReadSettingString("lumetra", "installID");
    uint64_t ulId = 0;
    if (const auto [pEnd, eError] =
            std::from_chars(sText.data(), sText.data() + sText.size(), ulId);
        !sText.empty() && eError == std::errc() && pEnd == sText.data() + sText.size())
        return ulId;
    std::mt19937_64 generator{std::random_device{}()};
    ulId = generator();
    if (IVRSettings* pSettings = VRSettings())
        pSettings->SetString("lumetra", "installID", std::to_string(ulId).c_str());
    return ulId;
}

/// The argument after the switch, when there is one.
std::optional<QString> ArgumentAfter(const char* pchSwitch) {
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype nAt = arguments.indexOf(QString::fromLatin1(pchSwitch));
    if (nAt < 0 || nAt + 1 >= arguments.size())
        return std::nullopt;
    return arguments[nAt + 1];
}

bool IsHeadsetActive(IVRSystem* pSystem) {
    const EDeviceActivityLevel eLevel =
        pSystem->GetTrackedDeviceActivityLevel(k_unTrackedDeviceIndex_Hmd);
    return eLevel == DeviceActivityLevel_UserInteraction ||
           eLevel == DeviceActivityLevel_UserInteractionTimeout;
}

struct ControllerScan_t {
    bool bFound = false;
    bool bPlugged = false;
};

/// The finger-tracking controllers in use, and whether one of them hangs on a cable.
ControllerScan_t ScanControllers() {
    IVRSystem* pSystem = VRSystem();
    if (!pSystem || !IsHeadsetActive(pSystem))
        return {};
    ControllerScan_t scan;
    for (TrackedDeviceIndex_t unDevice = 1; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        if (!pSystem->IsTrackedDeviceConnected(unDevice) ||
            pSystem->GetTrackedDeviceClass(unDevice) != TrackedDeviceClass_Controller)
            continue;
        const EDeviceActivityLevel eLevel = pSystem->GetTrackedDeviceActivityLevel(unDevice);
        if (eLevel != DeviceActivityLevel_UserInteraction &&
            eLevel != DeviceActivityLevel_UserInteractionTimeout)
            continue;
        const std::optional<uint64_t> ulRevision = ReadDeviceValue(
            unDevice, Prop_HardwareRevision_Uint64, &IVRSystem::GetUint64TrackedDeviceProperty);
        if (!ulRevision || *ulRevision < k_ulFingerTrackingRevisionFirst ||
            *ulRevision > k_ulFingerTrackingRevisionLast)
            continue;
        scan.bFound = true;
        const std::optional<bool> bWireless = ReadDeviceValue(
            unDevice, Prop_DeviceIsWireless_Bool, &IVRSystem::GetBoolTrackedDeviceProperty);
        const std::optional<bool> bCharging = ReadDeviceValue(
            unDevice, Prop_DeviceIsCharging_Bool, &IVRSystem::GetBoolTrackedDeviceProperty);
        if ((bWireless && !*bWireless) || (bCharging && *bCharging)) {
            scan.bPlugged = true;
            break;
        }
    }
    return scan;
}

/// Joysticks that are no game controllers, and game controllers, as SDL sees them now.
std::pair<int32_t, int32_t> CountJoysticks() {
    constexpr uint32_t k_unParts = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
    const bool bWasRunning = SDL_WasInit(k_unParts) == k_unParts;
    if (!bWasRunning && SDL_InitSubSystem(k_unParts) != 0)
        return {0, 0};
    int32_t nJoysticks = 0;
    int32_t nGamepads = 0;
    for (int nIndex = 0; nIndex < SDL_NumJoysticks(); ++nIndex)
        ++(SDL_IsGameController(nIndex) ? nGamepads : nJoysticks);
    if (!bWasRunning)
        SDL_QuitSubSystem(k_unParts);
    return {nJoysticks, nGamepads};
}

double Average(double flSum, uint32_t unCount) {
    return unCount ? flSum / unCount : 0.0;
}

} // namespace

uint64_t ComputeFnv1a64(const void* pBytes, size_t unLength) {
    uint64_t ulHash = 0xcbf29ce484222325ull;
    for (size_t unIndex = 0; unIndex < unLength; ++unIndex) {
        ulHash ^= static_cast<const unsigned char*>(pBytes)[unIndex];
        ulHash *= 0x100000001b3ull;
    }
    return ulHash;
}

CVRStatsTracker::CVRStatsTracker() = default;
CVRStatsTracker::~CVRStatsTracker() = default;

void CVRStatsTracker::OnQuarnConnected() {
    m_pGameStats = QuarnGameStats();
    m_ulSession = 0;
    m_usbHostController.bValid = false;
    m_sessionIssued.emplace(
        [this](const GameStatsSessionIssued_t& issued) { OnSessionIssued(issued); });
    m_sessionClosed.emplace([](const GameStatsSessionClosed_t&) {});
}

void CVRStatsTracker::OnQuarnDisconnected() {
    m_pGameStats = nullptr;
    m_ulSession = 0;
    m_bCollectingAny = false;
    m_bCollectingDetails = false;
    m_usbHostController.bValid = false;
    m_sessionIssued.reset();
    m_sessionClosed.reset();
}

void CVRStatsTracker::BeginSession() {
    if (m_pGameStats) {
        IQuarnUser* pUser = QuarnUser();
        IQuarnUtils* pUtils = QuarnUtils();
        m_pGameStats->GetNewSession(k_nAccountTypeIndividual, pUser ? pUser->GetUserId() : 0,
                                    GetRuntimeStoreAppId(),
                                    pUtils ? pUtils->GetServerRealTime() : Now());
    }
    ResetRun();
    Timer(Timer_Session).Start();
    IVRSystem* pSystem = VRSystem();
    if (pSystem && IsHeadsetActive(pSystem))
        Timer(Timer_HeadsetActive).Start();
    UpdateControllerTimers();
}

void CVRStatsTracker::ResetRun() {
    for (CAccumulatingTimer& timer : m_timers)
        timer.Reset();
    m_nWiredControllerWarnings = 0;
    m_unNotificationCount = 0;
    m_unSeatedResetsViaSystemMenu = 0;
    m_unSeatedResetsViaApi = 0;
}

void CVRStatsTracker::OnSessionIssued(const GameStatsSessionIssued_t& issued) {
    if (!m_pGameStats) {
        LogInfo("Quarn logging not valid\n");
        return;
    }
    if (issued.eResult != k_EResultOK)
        return;
    m_ulSession = issued.ulSession;
    m_bCollectingAny = issued.bCollectingAny;
    m_bCollectingDetails = issued.bCollectingDetails;
    m_pGameStats->AddSessionAttributeInt(m_ulSession, "AppID",
                                         static_cast<int32_t>(GetRuntimeStoreAppId()));
    LogInfo("Quarn logging valid: %s\n", m_bCollectingAny ? "true" : "false");
}

void CVRStatsTracker::EndSession(const RunErrors_t& errors) {
    // The run ends here: the file and the rows take the same seconds of it, however long the rows
    // take to make.
    for (CAccumulatingTimer& timer : m_timers)
        timer.Stop();
    UpdatePersistentFile();
    if (!m_pGameStats) {
        LogInfo("Quarn logging invalid\n");
    } else {
        if (m_bCollectingAny)
            AddSessionDetailsRow(errors);
        for (const auto& [sTable, request] : m_sessionRows)
            AddOgsRowRequest(m_pGameStats, m_ulSession, request);
        if (m_ulSession) {
            IQuarnUtils* pUtils = QuarnUtils();
            m_pGameStats->EndSession(m_ulSession, pUtils ? pUtils->GetServerRealTime() : Now(),
                                     k_nSessionEndNormal);
        }
    }
    m_ulSession = 0;
    m_bCollectingAny = false;
    m_bCollectingDetails = false;
    m_usbHostController.bValid = false;
    // These seconds are in the file now; without this a run that ends again without a new
    // session (a restart while the store client is away) would add them a second time.
    ResetRun();
}

void CVRStatsTracker::UpdatePersistentFile() {
    const std::string sConfig = PathRegistry_GetConfigPath();
    if (sConfig.empty()) {
        LogWithLevel(LogLevel_Error, "Failed to get config path for persistent statistics.\n");
        return;
    }
    const RunSeconds_t run{
        .unHeadsetActive = static_cast<uint32_t>(Seconds(Timer_HeadsetActive)),
        .unControllerActive = static_cast<uint32_t>(Seconds(Timer_ControllerActive)),
        .unControllerPlugged = static_cast<uint32_t>(Seconds(Timer_ControllerPlugged))};
    m_persistent = UpdatePersistentStats(sConfig, run, Now());
}

void CVRStatsTracker::RegisterMailbox() {
    if (!vr_internal::VRMailbox() || m_mailbox.IsRegistered())
        return;
    if (m_mailbox.Register("ogs") != VRMailboxError_None)
        return;
    m_mailbox.RegisterHandler("add_ogs_row",
                              [this](const Json::Value& request) { OnAddRow(request); });
    m_mailbox.RegisterHandler("session_ogs_row",
                              [this](const Json::Value& request) { OnSessionRow(request); });
}

void CVRStatsTracker::UnregisterMailbox() {
    if (vr_internal::VRMailbox() && m_mailbox.IsRegistered())
        m_mailbox.Unregister();
}

void CVRStatsTracker::PumpMailbox() {
    if (m_mailbox.IsRegistered())
        m_mailbox.PumpMessages();
}

void CVRStatsTracker::OnAddRow(const Json::Value& request) {
    AddOgsRowRequest(m_pGameStats, m_ulSession, request);
}

void CVRStatsTracker::OnSessionRow(const Json::Value& request) {
    const std::optional<std::string> sTable = ReadOgsRowTable(request);
    if (!sTable) {
        LogWithLevel(LogLevel_Error, "Failed to add OGS session row because of parse errors\n");
        return;
    }
    if (sTable->empty()) {
        LogWithLevel(LogLevel_Error, "Failed to add OGS row because request had no table field\n");
        return;
    }
    m_sessionRows[*sTable] = request;
}

void CVRStatsTracker::SetUsbHostControllerInfo(const std::string& sName,
                                               const std::string& sManufacturer,
                                               const std::string& sProvider,
                                               const std::string& sDate,
                                               const std::string& sVersion) {
    if (sName.empty())
        return;
    m_usbHostController = {true, sName, sManufacturer, sProvider, sDate, sVersion};
}

void CVRStatsTracker::StartTimers(std::initializer_list<ETimer> timers, bool bStart) {
    for (ETimer eTimer : timers) {
        if (bStart)
            Timer(eTimer).Start();
        else
            Timer(eTimer).Stop();
    }
}

void CVRStatsTracker::UpdateControllerTimers() {
    const ControllerScan_t scan = ScanControllers();
    StartTimers({Timer_ControllerActive, Timer_AppControllerActive}, scan.bFound);
    StartTimers({Timer_ControllerPlugged, Timer_AppControllerPlugged},
                scan.bFound && scan.bPlugged);
}

void CVRStatsTracker::OnVREvent(const VREvent_t& event) {
    const bool bHeadset = event.unDeviceIndex == k_unTrackedDeviceIndex_Hmd;
    switch (event.eType) {
    case VREvent_TrackedDeviceActivated:
    case VREvent_TrackedDeviceDeactivated:
        return UpdateControllerTimers();
    case VREvent_TrackedDeviceUserInteractionStarted:
    case VREvent_TrackedDeviceUserInteractionEnded:
        if (bHeadset)
            StartTimers({Timer_HeadsetActive, Timer_AppHeadsetActive},
                        event.eType == VREvent_TrackedDeviceUserInteractionStarted);
        return UpdateControllerTimers();
    case VREvent_PropertyChanged:
        if (event.data.property.eProperty == Prop_DeviceIsWireless_Bool ||
            event.data.property.eProperty == Prop_DeviceIsCharging_Bool)
            UpdateControllerTimers();
        return;
    case VREvent_SceneApplicationChanged:
        return OnSceneApplicationChanged(event.data.process.unPid);
    case VREvent_SceneAppPipeDisconnected:
        AddAppPerformanceRow(event.data.process.unOldPid);
        m_nCurrentAppId = 0;
        return;
    case VREvent_DashboardActivated:
    case VREvent_DashboardDeactivated:
        return StartTimers({Timer_DashboardVisible}, event.eType == VREvent_DashboardActivated);
    case VREvent_ShowKeyboard:
    case VREvent_HideKeyboard:
        return StartTimers({Timer_KeyboardVisible}, event.eType == VREvent_ShowKeyboard);
    case VREvent_Notification_Shown:
        ++m_unNotificationCount;
        return;
    case VREvent_SeatedZeroPoseReset:
        // The runtime's event does not tell who asked; a reset from the system menu comes
        // through the same call as an application's.
        ++m_unSeatedResetsViaApi;
        return;
    case VREvent_Compositor_ChaperoneBoundsShown:
    case VREvent_Compositor_ChaperoneBoundsHidden:
        return StartTimers({Timer_BoundsVisible},
                           event.eType == VREvent_Compositor_ChaperoneBoundsShown);
    default:
        return;
    }
}

void CVRStatsTracker::OnSceneApplicationChanged(uint32_t unPid) {
    if (unPid == 0)
        return;
    m_nCurrentAppId = 0;
    IVRApplications* pApplications = VRApplications();
    char rchKey[k_unMaxApplicationKeyLength] = {};
    if (!pApplications || pApplications->GetApplicationKeyForProcess(
                              unPid, rchKey, sizeof(rchKey)) != VRApplicationError_None)
        return;
    const std::string_view svKey(rchKey);
    if (svKey.size() <= k_unAppKeyPrefixLength)
        return;
    const std::string_view svId = svKey.substr(k_unAppKeyPrefixLength);
    int32_t nAppId = 0;
    std::from_chars(svId.data(), svId.data() + svId.size(), nAppId);
    m_nCurrentAppId = nAppId;
    if (nAppId == 0)
        return;
    for (ETimer eTimer : {Timer_AppTime, Timer_AppHeadsetActive, Timer_AppControllerActive,
                          Timer_AppControllerPlugged})
        Timer(eTimer).Reset();
    Timer(Timer_AppTime).Start();
    if (Timer(Timer_HeadsetActive).IsRunning())
        Timer(Timer_AppHeadsetActive).Start();
    if (Timer(Timer_ControllerActive).IsRunning())
        Timer(Timer_AppControllerActive).Start();
    if (Timer(Timer_ControllerPlugged).IsRunning())
        Timer(Timer_AppControllerPlugged).Start();
}

void CVRStatsTracker::AddAppPerformanceRow(uint32_t unPid) {
    IVRSystem* pSystem = VRSystem();
    ISceneMixer* pCompositor = SceneMixer();
    if (unPid == 0 || m_nCurrentAppId == 0 || !pSystem || !pCompositor ||
        pSystem->GetTrackedDeviceClass(k_unTrackedDeviceIndex_Hmd) == TrackedDeviceClass_Invalid)
        return;
    CumulativeStats_t stats{};
    pCompositor->CopyCumulativeStats(&stats, sizeof(stats));
    if (stats.unPid != unPid)
        return;

    const struct {
        const char* pchName;
        uint32_t unValue;
    } counters[] = {
        {"NumFramesWithDepth", stats.unNumFramesWithDepth},
        {"NumFramePresents", stats.total.unPresents},
        {"NumDroppedFrames", stats.total.unDropped},
        {"NumReprojectedFrames", stats.total.unReprojected},
        {"NumFramePresentsOnStartup", stats.onStartup.unPresents},
        {"NumDroppedFramesOnStartup", stats.onStartup.unDropped},
        {"NumReprojectedFramesOnStartup", stats.onStartup.unReprojected},
        {"NumLoading", stats.unNumLoading},
        {"NumFramePresentsLoading", stats.whileLoading.unPresents},
        {"NumDroppedFramesLoading", stats.whileLoading.unDropped},
        {"NumReprojectedFramesLoading", stats.whileLoading.unReprojected},
        {"NumTimedOut", stats.unNumTimedOut},
        {"NumFramePresentsTimedOut", stats.whileTimedOut.unPresents},
        {"NumDroppedFramesTimedOut", stats.whileTimedOut.unDropped},
        {"NumReprojectedFramesTimedOut", stats.whileTimedOut.unReprojected},
    };
    // Every average guards against an application that submitted nothing.
    const struct {
        const char* pchName;
        double flValue;
    } averages[] = {
        {"AvgSubmitsPerFrame", Average(stats.unNumFrameSubmits, stats.total.unPresents)},
        {"AvgCompositorCPUTimeMS", Average(stats.flSumCompositorCpuMs, stats.unNumFrameSubmits)},
        {"AvgCompositorGPUTimeMS", Average(stats.flSumCompositorGpuMs, stats.unNumFrameSubmits)},
        {"AvgApplicationCPUTimeMS", Average(stats.flSumApplicationCpuMs, stats.unNumFrameSubmits)},
        {"AvgApplicationGPUTimeMS", Average(stats.flSumApplicationGpuMs, stats.unNumFrameSubmits)},
        {"AvgTargetFPS", stats.flSumTargetFrameSeconds > 0
                             ? stats.unNumFrameSubmits / stats.flSumTargetFrameSeconds
                             : 0.0},
    };
    const float flAppSeconds = Seconds(Timer_AppTime);
    const float flAppHeadset = Seconds(Timer_AppHeadsetActive);
    const float flAppActive = Seconds(Timer_AppControllerActive);
    const float flAppPlugged = Seconds(Timer_AppControllerPlugged);

    LogInfo("App Performance Stats:\n");
    LogInfo("AppID: %d\n", m_nCurrentAppId);
    for (const auto& counter : counters)
        LogInfo("%s: %d\n", counter.pchName, static_cast<int>(counter.unValue));
    for (const auto& average : averages)
        LogInfo("%s: %f\n", average.pchName, average.flValue);
    LogInfo("AppSeconds: %f\n", flAppSeconds);
    LogInfo("AppHeadsetActiveSeconds: %f\n", flAppHeadset);
    if (flAppActive != 0)
        LogInfo("Onyxa Controller: %f %f\n", flAppPlugged, flAppActive);

    if (!m_pGameStats || !m_bCollectingAny || !m_bCollectingDetails)
        return;
    COgsRow row(m_pGameStats, m_ulSession, "LumetraPerformanceStats");
    row.Int("AppID", m_nCurrentAppId);
    row.Int64("SessionID", static_cast<int64_t>(m_ulSession));
    row.Int64("AccountIDPlayer", static_cast<int64_t>(GetInstallId()));
    row.Int64("OSType", GetWindowsVersion());
    const StatusFacts_t facts = GetStatusFacts();
    char rchName[256] = {};
    GetCPUBrandString(rchName);
    row.String("CpuNameID", rchName);
    row.String("GpuNameID", GetGpuName());
    row.String("GraphicsDriver", facts.sGraphicsDriver);
    std::string sVersion;
    GetRuntimeVersionWithBuild(sVersion);
    row.String("LumetraVersion", sVersion);
    for (const auto& [pchColumn, eProperty] :
         {std::pair{"ModelNumberID", Prop_ModelNumber_String},
          std::pair{"VendorNumberID", Prop_ManufacturerName_String},
          std::pair{"DriverVersion", Prop_DriverVersion_String}}) {
        if (const std::optional<std::string> sValue =
                ReadDeviceString(k_unTrackedDeviceIndex_Hmd, eProperty))
            row.String(pchColumn, *sValue);
    }
    for (const auto& counter : counters)
        row.Int(counter.pchName, static_cast<int32_t>(counter.unValue));
    for (const auto& average : averages)
        row.Float(average.pchName, static_cast<float>(average.flValue));
    row.Int("AppSeconds", static_cast<int32_t>(flAppSeconds));
    row.Int("AppHeadsetActiveSeconds", static_cast<int32_t>(flAppHeadset));
    if (const int32_t nPlugged = static_cast<int32_t>(flAppPlugged); nPlugged != 0)
        row.Int("AppPluggedOnyxaControllerActiveSeconds", nPlugged);
    if (const int32_t nUnplugged = static_cast<int32_t>(flAppActive - flAppPlugged);
        nUnplugged != 0)
        row.Int("AppUnpluggedOnyxaControllerActiveSeconds", nUnplugged);
    row.Commit();
}

void CVRStatsTracker::AddSessionDetailsRow(const RunErrors_t& errors) {
    COgsRow row(m_pGameStats, m_ulSession, "LumetraSessionDetails");
    if (!row.IsOpen())
        return;
    row.Int64("SessionID", static_cast<int64_t>(m_ulSession));
    row.Int64("AccountIDPlayer", static_cast<int64_t>(GetInstallId()));
    row.Int64("OSType", GetWindowsVersion());
    OSVersionInfo_t os;
    GetOSVersionInfo(os);
    row.Int("OSBuild", static_cast<int32_t>(os.unBuild));
    row.Int("IsOnLaptop", HasSystemBattery() ? 1 : 0);
    if (const uint64_t ulMachineHash = ComputeMachineHash())
        row.Int64("MachineHash", static_cast<int64_t>(ulMachineHash));

    if (const std::optional<QString> sReason = ArgumentAfter("-startupreason")) {
        row.Int("StartupReason", sReason->toInt());
        if (const std::optional<QString> sAppId = ArgumentAfter("-startupappid");
            sAppId && sAppId->toInt() != 0)
            row.Int("StartupAppId", sAppId->toInt());
        if (const std::optional<QString> sExe = ArgumentAfter("-startupexename"))
            row.String("StartupExeName", sExe->toStdString());
        if (const std::optional<QString> sType = ArgumentAfter("-startupapptype"))
            row.Int("StartupApplicationType", sType->toInt());
    } else {
        row.Int("StartupReason", k_nStartupReasonNone);
        row.Int("StartupApplicationType", k_nStatusPanelApplicationType);
    }

    if (IQuarnAppList* pAppList = QuarnAppList(); pAppList && QuarnUtils())
        row.Int("BuildID", pAppList->GetAppBuildId(GetRuntimeStoreAppId()));
    if (IQuarnApps* pApps = QuarnApps()) {
        char rchBranch[1024] = {};
        if (pApps->GetCurrentBetaName(rchBranch, sizeof(rchBranch)))
            row.String("BetaBranchName", rchBranch);
    }
    row.String("LumetraVersion", GetRuntimeVersionString());
    row.Float("SessionTime", Seconds(Timer_Session));
    const bool bCompositorError =
        errors.nCompositorError != 0 &&
        std::ranges::count(k_rnReportedCompositorErrors, errors.nInitError) != 0;
    row.Int("ErrorCode", bCompositorError ? errors.nCompositorError : errors.nInitError);

    char rchName[256] = {};
    GetCPUBrandString(rchName);
    row.String("CpuNameID", rchName);
    row.String("GpuNameID", GetGpuName());

    AddHeadsetColumns(row);
    const auto [nJoysticks, nGamepads] = CountJoysticks();
    row.Int("JoysticksFound", nJoysticks);
    row.Int("GamepadsFound", nGamepads);
    AddDeviceColumns(row);
    AddSettingsColumns(row);
    const StatusFacts_t facts = GetStatusFacts();
    if (facts.unWiredWarningShownTime != 0)
        row.Int64("LastOnyxaControllerWarningShowTime", facts.unWiredWarningShownTime);
    if (facts.unWiredWarningDismissedTime != 0)
        row.Int64("LastOnyxaControllerWarningDismissTime", facts.unWiredWarningDismissedTime);

    if (m_persistent.IsValid() && m_persistent.unControllerActiveSeconds != 0) {
        row.Int64("StatsAccumStart", m_persistent.unStartTime);
        row.Int64("StatsAccumHeadsetActiveSeconds", m_persistent.unHeadsetActiveSeconds);
        row.Int64("StatsAccumPluggedOnyxaControllerActiveSeconds",
                  m_persistent.unControllerPluggedSeconds);
        row.Int64("StatsAccumUnluggedOnyxaControllerActiveSeconds",
                  int64_t(m_persistent.unControllerActiveSeconds) -
                      m_persistent.unControllerPluggedSeconds);
    }
    row.Commit();
}

void CVRStatsTracker::AddHeadsetColumns(COgsRow& row) {
    IVRSystem* pSystem = VRSystem();
    const TrackedDeviceIndex_t unHmd = k_unTrackedDeviceIndex_Hmd;
    if (!pSystem || pSystem->GetTrackedDeviceClass(unHmd) == TrackedDeviceClass_Invalid) {
        for (const auto& [pchColumn, pchKey] : {std::pair{"VendorNumberID", "HMDManufacturer"},
                                                std::pair{"ModelNumberID", "HMDModel"}}) {
            if (const std::string sValue = ReadSettingString("LastKnown", pchKey); !sValue.empty())
                row.String(pchColumn, sValue);
        }
        return;
    }
    row.Float("HeadsetActiveTime", Seconds(Timer_HeadsetActive));
    row.Float("BoundsVisibleTime", Seconds(Timer_BoundsVisible));
    row.Float("DashboardVisibleTime", Seconds(Timer_DashboardVisible));
    row.Float("KeyboardVisibleTime", Seconds(Timer_KeyboardVisible));
    row.Int("NotificationCount", static_cast<int32_t>(m_unNotificationCount));
    row.Int("SeatedResetViaSystemMenuCount", static_cast<int32_t>(m_unSeatedResetsViaSystemMenu));
    row.Int("SeatedResetViaAPICallCount", static_cast<int32_t>(m_unSeatedResetsViaApi));
    if (const auto flIpd = ReadDeviceValue(unHmd, Prop_UserIpdMeters_Float,
                                           &IVRSystem::GetFloatTrackedDeviceProperty))
        row.Float("UserIpd", *flIpd);
    for (const auto& [pchColumn, eProperty] :
         {std::pair{"ModelNumberID", Prop_ModelNumber_String},
          std::pair{"VendorNumberID", Prop_ManufacturerName_String},
          std::pair{"DriverVersion", Prop_DriverVersion_String}}) {
        if (const std::optional<std::string> sValue = ReadDeviceString(unHmd, eProperty))
            row.String(pchColumn, *sValue);
    }
    row.Int("DisplayFrequency", static_cast<int32_t>(std::lround(
                                    ReadDeviceValue(unHmd, Prop_DisplayFrequency_Float,
                                                    &IVRSystem::GetFloatTrackedDeviceProperty)
                                        .value_or(0.0f))));
    if (const auto bCamera =
            ReadDeviceValue(unHmd, Prop_HasCamera_Bool, &IVRSystem::GetBoolTrackedDeviceProperty))
        row.Int("HasCamera", *bCamera ? 1 : 0);
    if (const auto ulFirmware = ReadDeviceValue(unHmd, Prop_CameraFirmwareVersion_Uint64,
                                                &IVRSystem::GetUint64TrackedDeviceProperty))
        row.Int("CameraRequiresRecovery", *ulFirmware == k_ulCameraRecoveryFirmware ? 1 : 0);
    std::string sWireless;
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        if (pSystem->GetTrackedDeviceClass(unDevice) == TrackedDeviceClass_DisplayRedirect) {
            sWireless = ReadDeviceString(unDevice, Prop_TrackingSystemName_String).value_or("");
            break;
        }
    }
    row.Int("UsingWireless", sWireless.empty() ? 0 : 1);
    row.String("WirelessSystem", sWireless);
    row.String("ActualTrackingSystemID",
               ReadDeviceString(unHmd, Prop_ActualTrackingSystemName_String).value_or(""));
    row.String("TrackingSystemID",
               ReadDeviceString(unHmd, Prop_TrackingSystemName_String).value_or(""));
}

void CVRStatsTracker::AddDeviceColumns(COgsRow& row) {
    IVRSystem* pSystem = VRSystem();
    int32_t nTrackers = 0;
    int32_t nControllerPresses = 0;
    int32_t nGamepadPresses = 0;
    std::vector<TrackedDeviceIndex_t> controllers;
    std::vector<TrackedDeviceIndex_t> baseStations;
    for (TrackedDeviceIndex_t unDevice = 0; pSystem && unDevice < k_unMaxTrackedDeviceCount;
         ++unDevice) {
        switch (pSystem->GetTrackedDeviceClass(unDevice)) {
        case TrackedDeviceClass_Controller:
            if (ReadDeviceString(unDevice, Prop_TrackingSystemName_String) != "gamepad") {
                nControllerPresses += ReadPressCount(unDevice);
                controllers.push_back(unDevice);
            } else {
                nGamepadPresses += ReadPressCount(unDevice);
            }
            break;
        case TrackedDeviceClass_TrackingReference:
            baseStations.push_back(unDevice);
            break;
        case TrackedDeviceClass_GenericTracker:
            ++nTrackers;
            controllers.push_back(unDevice);
            break;
        default:
            break;
        }
    }
    row.Int("ControllerButtonPresses", nControllerPresses);
    row.Int("GamepadButtonPresses", nGamepadPresses);
    row.Int("BasestationCount", static_cast<int32_t>(baseStations.size()));
    row.Int("TrackerCount", nTrackers);
    for (size_t unIndex = 0; unIndex < controllers.size(); ++unIndex) {
        row.String(FormatString("ControllerModelId%zu", unIndex).c_str(),
                   ReadDeviceString(controllers[unIndex], Prop_ModelNumber_String).value_or(""));
    }
    if (baseStations.size() == 2) {
        const bool bAnyLabelledA = std::ranges::any_of(baseStations, [](auto unDevice) {
            return StringEqualsIgnoreCase(
                ReadDeviceString(unDevice, Prop_ModeLabel_String).value_or(""), "a");
        });
        row.Int("BasestationSyncType", bAnyLabelledA ? 1 : 2);
        TrackedDevicePose_t poses[k_unMaxTrackedDeviceCount] = {};
        pSystem->GetDeviceToAbsoluteTrackingPose(TrackingUniverseStanding, 0, poses,
                                                 k_unMaxTrackedDeviceCount);
        const HmdMatrix34_t& first = poses[baseStations[0]].xfDeviceToAbsoluteTracking;
        const HmdMatrix34_t& second = poses[baseStations[1]].xfDeviceToAbsoluteTracking;
        float flSquares = 0;
        for (int nAxis = 0; nAxis < 3; ++nAxis)
            flSquares += std::pow(first.m[nAxis][3] - second.m[nAxis][3], 2.0f);
        row.Float("BasestationDistance", std::sqrt(flSquares));
    }
    float flWidth = 0;
    float flHeight = 0;
    if (IVRChaperone* pChaperone = VRChaperone();
        pChaperone && pChaperone->GetCalibrationState() < ChaperoneCalibrationState_Error &&
        pChaperone->GetPlayAreaSize(&flWidth, &flHeight)) {
        row.Float("PlayAreaWidth", flWidth);
        row.Float("PlayAreaHeight", flHeight);
    }
    if (m_usbHostController.bValid) {
        // The host controller's name, and each further part that is known under the name and
        // the part joined by an underscore.
        const std::string sColumn = "ViveUSBHCI";
        row.String(sColumn.c_str(), m_usbHostController.sName);
        for (const auto& [pchPart, pValue] :
             {std::pair{"manufacturer", &m_usbHostController.sManufacturer},
              std::pair{"provider", &m_usbHostController.sProvider},
              std::pair{"date", &m_usbHostController.sDate},
              std::pair{"version", &m_usbHostController.sVersion}}) {
            if (!pValue->empty())
                row.String((sColumn + "_" + pchPart).c_str(), *pValue);
        }
    }
}

CVRStatsTracker::StatusFacts_t CVRStatsTracker::GetStatusFacts() const {
    return m_statusFacts ? m_statusFacts() : StatusFacts_t{};
}

std::string CVRStatsTracker::GetGpuName() {
    std::string sGpu = ReadSettingString("GpuSpeed", "gpuSpeedVendor");
    if (sGpu.empty()) {
        char rchName[256] = {};
        GetPrimaryDisplayAdapterName(rchName);
        sGpu = rchName;
    }
    return sGpu;
}

void CVRStatsTracker::AddSettingsColumns(COgsRow& row) {
    IVRSettings* pSettings = VRSettings();
    if (pSettings) {
        row.Int("CameraEnabled", pSettings->GetBool("camera", "enableCamera") ? 1 : 0);
        row.Int("HomeAppEnabled", pSettings->GetBool("lumetra", "enableHomeApp") ? 1 : 0);
        row.Int("MotionSmoothing", pSettings->GetBool("lumetra", "motionSmoothing") ? 1 : 0);
        if (StringEqualsIgnoreCase(
                ReadDeviceString(k_unTrackedDeviceIndex_Hmd, Prop_TrackingSystemName_String)
                    .value_or(""),
                "farspire")) {
            row.Int("BluetoothEnabled", pSettings->GetBool("driver_farspire", "enableBluetooth"));
            row.Int("BaseStationPowerManagementEnabled",
                    pSettings->GetInt32("lumetra", "basestationPowerManagement"));
        }
    }
    row.Int("SafeMode", GetStatusFacts().bSafeMode ? 1 : 0);
    if (!pSettings)
        return;
    row.String("gpuSpeedVendor", ReadSettingString("GpuSpeed", "gpuSpeedVendor"));
    row.String("gpuSpeedDriver", ReadSettingString("GpuSpeed", "gpuSpeedDriver"));
    row.Int("gpuSpeedVersion", pSettings->GetInt32("GpuSpeed", "gpuSpeedVersion"));
    row.Int("gpuSpeedHorsepower", pSettings->GetInt32("GpuSpeed", "gpuSpeedHorsepower"));
    row.Float("gpuSpeedRenderTargetScale",
              pSettings->GetFloat("GpuSpeed", "gpuSpeedRenderTargetScale"));
    const bool bOverride = pSettings->GetBool("lumetra", "supersampleManualOverride");
    row.Int("gpuSpeedManualOverride", bOverride ? 1 : 0);
    row.Float("gpuSpeedManualOverrideScale",
              bOverride ? pSettings->GetFloat("lumetra", "supersampleScale") : 0.0f);
    row.Int("downsampleFiltering",
            pSettings->GetBool("lumetra", "allowSupersampleFiltering") ? 1 : 0);
}
