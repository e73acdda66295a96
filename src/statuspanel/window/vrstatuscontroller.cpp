/*
 * Polls the VR runtime on Qt timers and turns what it finds into signals and cached state for the
 * status window. The pump timer drains runtime events, handing each to the stats tracker and then
 * to DispatchEvent. A status pass, OnCheckStatusNow, refreshes the poses and per-device objects,
 * then the system status, and then publishes a changed state to other processes. Getters read
 * either those caches or the runtime directly. The constructor already starts the event pump,
 * while the periodic passes begin with StartStatusChecks and end with Shutdown.
 */
#include "statuspanel/window/vrstatuscontroller.h"

#include "os/process.h"
#include "os/system.h"
#include "os/usb.h"
#include "outside/quarnapi.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "tandril/containerhandles.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/propertyaccessor.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/log.h"
#include "vrcore/timer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSettings>
#include <QTimer>

#include <cstring>

#include <algorithm>
#include <cmath>

using namespace vr;

namespace {

constexpr int k_nPumpIntervalMs = 20;
constexpr int k_nProcessCheckIntervalMs = 1000;
// Serves twice: as the rate during the fast window and as the lower bound for a configured
// interval.
constexpr int k_nFastCheckIntervalMs = 100;
constexpr int k_nDefaultCheckIntervalMs = 1000;
// At 100 ms per check this gives roughly 50 checks before the configured rate takes over.
constexpr double k_flFastWindowSeconds = 5.0;

/// The processes of the system whose counts are watched, as the other processes name them.
const QStringList k_watchedProcesses = {"scenemixer.exe", "zentrahost.exe", "trackhub.exe",
                                        "webshell.exe", "menushell.exe"};

// Events that the runtime posts to the status app which have no name in the published list.
constexpr uint32_t k_unEventCompositorDisplayDisconnected = 1412;
constexpr uint32_t k_unEventCompositorDisplayReconnected = 1413;
constexpr uint32_t k_unEventCompositorHDCPError = 1414;
constexpr uint32_t k_unEventCompositorOutOfVideoMemory = 1417;
constexpr uint32_t k_unEventCompositorRequestDisconnectReconnect = 1420;
constexpr uint32_t k_unEventMonitorShowHeadsetView = 2000;
// Both ends of this range are inclusive, and DispatchEvent handles the whole range before its
// switch.
constexpr uint32_t k_unEventFirstFarspire = 10000;
constexpr uint32_t k_unEventLastFarspire = 19999;
constexpr uint32_t k_unEventMonitorHideHeadsetView = 2001;

/// Ids whose dismissals the older store held under a name that no longer means the same.
const QStringList k_unmigratedDismissals = {"DismissableWarning_DisplayInExtendedMode",
                                            "DismissableWarning_UpgradeGraphicsDriver"};

// The context string is part of the lookup key in the translation files. Without a matching
// translation Qt returns the token itself, so callers then show the raw name.
QString Translate(const char* pchToken) {
    return QCoreApplication::translate("CQVRStatusController", pchToken);
}

std::string ReadRestartValue(const char* pchPath) {
    return CPathAccessor(VRPaths()).GetString(k_ulRootPathContainer, pchPath);
}

} // namespace

// Created on the first call. The static holds a plain pointer, so no destructor runs for the
// controller when statics are torn down at exit.
CQVRStatusController* CQVRStatusController::Instance() {
    static CQVRStatusController* s_pController = new CQVRStatusController();
    return s_pController;
}

CQVRStatusController::CQVRStatusController()
    : m_pSystemStatus(new CQVRSystemStatus(*this)), m_pPumpTimer(new QTimer(this)),
      m_pActivityTimer(new QTimer(this)) {
    // Comes before any connection is made, because a queued delivery needs its argument types
    // registered.
    RegisterStatusMetaTypes();
    WatchConfigFolder();
    connect(m_pPumpTimer, &QTimer::timeout, this, &CQVRStatusController::OnPumpVREvents);
    // Events are pumped as soon as the Qt event loop runs, without waiting for Init or
    // StartStatusChecks.
    m_pPumpTimer->start(k_nPumpIntervalMs);
    // Single shot: the timeout means that a period of inactivity has passed, and
    // UpdateOnyxaControllerActivityTimer is called again whenever a relevant event arrives.
    m_pActivityTimer->setSingleShot(true);
    connect(m_pActivityTimer, &QTimer::timeout, this,
            &CQVRStatusController::OnOnyxaControllerActivityTimeout);
    CQVRController* pRuntime = CQVRController::Instance();
    connect(pRuntime, &CQVRController::SIG_RuntimeRestarted, this,
            &CQVRStatusController::ResetAfterRestart);
    // The tracker gets a callback instead of values, so safe mode, warning times and driver
    // version are read at the moment it asks. The callback captures this controller, which
    // therefore has to outlive its use.
    pRuntime->GetStatsTracker().SetStatusFactsSource([this] {
        return CVRStatsTracker::StatusFacts_t{
            .bSafeMode = IsSafeModeEnabled(),
            .unWiredWarningShownTime = GetWiredControllerLastShownTime(),
            .unWiredWarningDismissedTime = GetWiredControllerLastDismissedTime(),
            .sGraphicsDriver = std::string(m_graphicsDriver.rchDriverVersion,
                                           strnlen(m_graphicsDriver.rchDriverVersion,
                                                   sizeof(m_graphicsDriver.rchDriverVersion))),
        };
    });
}

// Shared tracking state is optional: a failure to open it is logged and the remaining steps still
// run, so the result is true either way.
bool CQVRStatusController::Init() {
    if (!m_trackingState.Init())
        LogInfo("Unable to initialize Tracking shared state\n");
    MigrateDismissedWarnings();
    ApplyGpuBusMonitoringProperty();
    CheckMultiRefreshRatePrompt();
    RestoreWiredControllerWarning();
    return true;
}

void CQVRStatusController::StartStatusChecks() {
    if (!m_pProcessCheckTimer) {
        m_pProcessCheckTimer = new QTimer(this);
        connect(m_pProcessCheckTimer, &QTimer::timeout, this,
                &CQVRStatusController::OnProcessCheckTimeout);
    }
    m_pProcessCheckTimer->start(k_nProcessCheckIntervalMs);
    m_flFastWindowEnd = GetSecondsSinceStart() + k_flFastWindowSeconds;
    // Needs the window end set above, since that decides the rate of the new timer. It also runs
    // one status pass at once.
    RestartStatusCheckTimer();
}

// Stops the periodic checks but keeps the timer objects, so StartStatusChecks can resume them. The
// exchange clears the watcher pointer before the delete, which makes a second call harmless.
void CQVRStatusController::Shutdown() {
    delete std::exchange(m_pConfigWatcher, nullptr);
    if (m_pProcessCheckTimer)
        m_pProcessCheckTimer->stop();
    if (m_pCheckStatusTimer)
        m_pCheckStatusTimer->stop();
    m_trackingState.Close();
}

// Returns milliseconds, where 0 means no periodic checks. Missing settings or a failed read give
// 1000. Any other value is raised to at least 100: 50 becomes 100, a negative value becomes 100,
// and 2500 stays 2500.
int CQVRStatusController::GetStatusCheckInterval() const {
    IVRSettings* pSettings = VRSettings();
    if (!pSettings)
        return k_nDefaultCheckIntervalMs;
    EVRSettingsError eError = VRSettingsError_None;
    const int32_t nInterval =
        pSettings->GetInt32("userinterface", "spnStatusCheckInterval", &eError);
    if (eError != VRSettingsError_None)
        return k_nDefaultCheckIntervalMs;
    return nInterval == 0 ? 0 : std::max(nInterval, k_nFastCheckIntervalMs);
}

// Replaces the timer instead of adjusting it, so an interval of 0 leaves no timer at all and the
// pointer null. Other methods test that pointer to learn whether periodic checks are on.
void CQVRStatusController::RestartStatusCheckTimer() {
    const int nInterval = GetStatusCheckInterval();
    delete std::exchange(m_pCheckStatusTimer, nullptr);
    if (nInterval > 0) {
        m_pCheckStatusTimer = new QTimer(this);
        connect(m_pCheckStatusTimer, &QTimer::timeout, this,
                &CQVRStatusController::OnCheckStatusTimeout);
        // A window end of 0 means that no fast window is open. With a configured 2500 ms and the
        // window still open, the timer starts at 100 ms, and OnCheckStatusTimeout later moves it
        // to 2500.
        const bool bFast = m_flFastWindowEnd > 0 && GetSecondsSinceStart() < m_flFastWindowEnd;
        m_pCheckStatusTimer->start(bFast ? k_nFastCheckIntervalMs : nInterval);
    }
    // Runs even when the interval is 0, so turning periodic checks off still leaves the display
    // with one fresh pass.
    OnCheckStatusNow();
}

// Does the check and, on the first tick after the fast window has ended, slows the timer down to
// the configured rate.
void CQVRStatusController::OnCheckStatusTimeout() {
    OnCheckStatusNow();
    if (!m_pCheckStatusTimer || m_flFastWindowEnd <= 0 ||
        GetSecondsSinceStart() < m_flFastWindowEnd) {
        return;
    }
    // The setting is read afresh here, since it may have changed during the fast window.
    if (const int nInterval = GetStatusCheckInterval(); nInterval > 0) {
        // Zero marks the window as closed, so later ticks return early above and leave the
        // interval alone.
        m_flFastWindowEnd = 0;
        m_pCheckStatusTimer->setInterval(nInterval);
    } else {
        delete std::exchange(m_pCheckStatusTimer, nullptr);
    }
}

// One full status pass. The order matters: devices are refreshed before the system status, so the
// latter can read this pass's objects and poses, and publishing comes last because it sends the
// state that the pass arrived at.
void CQVRStatusController::OnCheckStatusNow() {
    // The busy flag stops re-entry: signals sent during a pass may run handlers that ask for
    // another check. Such a request is dropped, not queued.
    if (m_bChecksSuspended || m_bBusy)
        return;
    m_bBusy = true;
    // Runs before the objects are checked, so a rebuild request raised by a changed store
    // connection applies to this same pass.
    CheckStoreClient();
    UpdateTrackedObjects();
    m_pSystemStatus->OnStatusChecked();
    emit SIG_StatusChecked();
    PublishSystemState();
    m_bBusy = false;
    // Cleared only at the end, so the device objects and the system status can all see the request
    // during the pass.
    m_bRebuildRequested = false;
}

// Drops what belonged to the previous server run and checks again immediately. Pointers obtained
// earlier from GetTrackedObjectStatus are invalid afterwards; the pass creates new objects and
// announces them through SIG_NewStatusObjectCreated.
void CQVRStatusController::ResetAfterRestart() {
    m_bRebuildRequested = true;
    m_bRefreshRequested = true;
    for (std::unique_ptr<CQVRTrackedObjectStatus>& pObject : m_trackedObjects)
        pObject.reset();
    // The app waits for the state of the new run, which may be the one of the old, and the new
    // server has not been told it.
    m_pSystemStatus->AnnounceNextState();
    m_pSystemStatus->ForgetSystemPrograms();
    // Forces PublishSystemState to send again even if the new run ends up in the same state. As -1
    // is also VRState_Undefined, an undefined state is not sent as the first one.
    m_nLastPublishedState = -1;
    OnCheckStatusNow();
}

// Stands in for a normal pass when the server cannot be asked. Device objects are kept and checked
// against emptied data, and nothing is published to other processes.
void CQVRStatusController::ShowServerGone() {
    // Has to precede the object checks: blank poses make IsDeviceConnected answer false for each
    // device, so the objects do not report the last known positions.
    m_poses.fill({});
    for (std::unique_ptr<CQVRTrackedObjectStatus>& pObject : m_trackedObjects) {
        if (pObject)
            pObject->OnStatusChecked();
    }
    m_pSystemStatus->SetState(Error_TrackHubNotRunning,
                              CQVRController::Instance()->GetCurrentInitError());
    emit SIG_StatusChecked();
}

void CQVRStatusController::CheckStoreClient() {
    // A connection that came or went changes what the status objects report from their first
    // check on.
    if (std::exchange(m_bStoreClientConnected, CQVRController::Instance()->IsQuarnConnected()) !=
        m_bStoreClientConnected)
        m_bRebuildRequested = true;
}

// Without a system interface it returns early and the poses and objects keep their last contents;
// clearing them is left to ShowServerGone and ResetAfterRestart.
void CQVRStatusController::UpdateTrackedObjects() {
    IVRSystem* pSystem = VRSystem();
    if (!pSystem)
        return;
    // The 0 asks for poses without prediction. One call fills the whole array, so all objects
    // checked below work from the same snapshot.
    pSystem->GetDeviceToAbsoluteTrackingPose(TrackingUniverseStanding, 0, m_poses.data(),
                                             m_poses.size());
    for (uint32_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        std::unique_ptr<CQVRTrackedObjectStatus>& pObject = m_trackedObjects[unDevice];
        // An object is created when a slot first has a valid device class. It is kept when the
        // device later disconnects, so the slot's status can still be shown.
        const bool bCreated =
            !pObject && pSystem->GetTrackedDeviceClass(unDevice) != TrackedDeviceClass_Invalid;
        if (bCreated)
            pObject = std::make_unique<CQVRTrackedObjectStatus>(static_cast<int32_t>(unDevice));
        if (!pObject)
            continue;
        // The first check runs before the creation signal, so listeners receive an object that
        // already has its status filled in.
        pObject->OnStatusChecked();
        if (bCreated)
            emit SIG_NewStatusObjectCreated(static_cast<int>(unDevice));
    }
    // Placed after the loop because it can then rely on the fresh poses and on objects for newly
    // found stations.
    CheckBaseStationDistance();
}

// Sends only changes: going from Ready to Standby posts one event, and further passes in Standby
// post nothing.
void CQVRStatusController::PublishSystemState() {
    const EVRState eState = m_pSystemStatus->GetVRState();
    if (eState == m_nLastPublishedState)
        return;
    m_nLastPublishedState = eState;
    // The state that other processes read is the one shown here.
    if (IVRControlPanel* pControlPanel = VRControlPanel())
        pControlPanel->SetTrackingStateValue(static_cast<uint32_t>(eState));
    VREvent_t event{
        .eType = VREvent_StatusUpdate, .unDeviceIndex = 0, .flAgeSeconds = 0, .data = {}};
    event.data.unStatus = static_cast<uint32_t>(eState);
    PostEventToAll(event, "PostGlobalSystemStatusEvent: No system latest available\n");
}

void CQVRStatusController::PostGlobalEvent(int nEventType) {
    const VREvent_t event{.eType = static_cast<EVREventType>(nEventType),
                          .unDeviceIndex = 0,
                          .flAgeSeconds = 0,
                          .data = {}};
    PostEventToAll(event, "PostGlobalEvent: No system latest available\n");
}

// The interface is requested for each post instead of being cached, so a pointer from an earlier
// runtime connection is never reused.
void CQVRStatusController::PostEventToAll(const VREvent_t& event,
                                          const char* pchMissingSystemLine) {
    auto* pSystem = static_cast<ISceneMixerSystemInternal*>(
        VR_GetGenericInterface(ISceneMixerSystemInternal_Version, nullptr));
    if (!pSystem) {
        // One line per process, whichever of the two posts missed the interface first.
        if (std::exchange(m_bMayLogMissingSystem, false))
            LogInfo("%s", pchMissingSystemLine);
        return;
    }
    pSystem->PostGlobalEvent(event, 0);
}

// Also the place where m_graphicsDriver is filled. The stats callback set up in the constructor
// takes the driver version from it, which is why the query comes before the vendor test.
void CQVRStatusController::ApplyGpuBusMonitoringProperty() {
    IAppCoreInternal* pAppCore = vr_internal::AppCoreInternal();
    if (!pAppCore)
        return;
    pAppCore->GetGpuCapabilities(&m_graphicsDriver);
    IVRProperties* pProperties = vr_internal::VRProperties();
    if (m_graphicsDriver.eVendor != GpuVendor_Nvidia || !pProperties)
        return;
    const CPropertyAccessor properties(pProperties);
    const PropertyContainerHandle_t ulHeadset =
        properties.TrackedDeviceToPropertyContainer(k_unTrackedDeviceIndex_Hmd);
    // The container is invalid while there is no headset to carry the property, and then nothing
    // is written.
    if (ulHeadset != k_ulInvalidPropertyContainer)
        properties.SetBoolProperty(ulHeadset, Prop_Hmd_SupportsGpuBusMonitoring_Bool, true);
}

// Covers the case where the universe was set before this process began listening: it raises the
// same signal and flag as the runtime event does.
void CQVRStatusController::CheckPlayAreaUniverse() {
    IVRSystem* pSystem = VRSystem();
    if (!pSystem)
        return;
    ETrackedPropertyError eError = TrackedProp_Success;
    // An id of 0 is taken as no universe yet, which also covers a failed read that returns 0.
    if (pSystem->GetUint64TrackedDeviceProperty(k_unTrackedDeviceIndex_Hmd,
                                                Prop_CurrentUniverseId_Uint64, &eError) == 0) {
        return;
    }
    m_bUniverseKnown = true;
    emit SIG_VREvent_ChaperoneUniverseHasChanged();
}

// Answers from the last pose snapshot, not from the runtime. The index is tested first, so an
// unknown one never reaches the array.
bool CQVRStatusController::IsDeviceConnected(int nIndex) const {
    return IsKnownIndex(nIndex) && m_poses[nIndex].bDeviceConnected;
}

// A device that declares itself never tracked has no valid pose by design, so it counts as fine.
// Without the runtime only the cached pose decides.
bool CQVRStatusController::IsPoseValidOrNeverTracked(int nIndex) const {
    if (!IsKnownIndex(nIndex))
        return false;
    if (IVRSystem* pSystem = VRSystem()) {
        ETrackedPropertyError eError = TrackedProp_Success;
        if (pSystem->GetBoolTrackedDeviceProperty(nIndex, Prop_NeverTracked_Bool, &eError))
            return true;
    }
    return m_poses[nIndex].bPoseIsValid;
}

// Returns 0 for an unknown index or without a runtime, which GetTrackedDeviceClassName shows as
// the invalid class.
uint32_t CQVRStatusController::GetDeviceClass(int nIndex) const {
    IVRSystem* pSystem = VRSystem();
    return pSystem && IsKnownIndex(nIndex) ? pSystem->GetTrackedDeviceClass(nIndex) : 0;
}

// Reads the string in up to two calls. The error, if asked for, is that of the last call made, and
// any error gives an empty string.
QString CQVRStatusController::GetStringProperty(int nIndex, ETrackedDeviceProperty eProperty,
                                                int* pnError) const {
    IVRSystem* pSystem = VRSystem();
    if (!pSystem) {
        if (pnError)
            *pnError = TrackedProp_CouldNotContactServer;
        return {};
    }
    std::vector<char> buffer(4096);
    ETrackedPropertyError eError = TrackedProp_Success;
    uint32_t unSize = pSystem->GetStringTrackedDeviceProperty(nIndex, eProperty, buffer.data(),
                                                              buffer.size(), &eError);
    // On a short buffer the runtime reports the size it needs: a 5000 byte value fails with 4096,
    // the buffer grows to 5000, and the second call overwrites the error.
    if (eError == TrackedProp_BufferTooSmall && unSize > 0) {
        buffer.resize(unSize);
        pSystem->GetStringTrackedDeviceProperty(nIndex, eProperty, buffer.data(), buffer.size(),
                                                &eError);
    }
    if (pnError)
        *pnError = eError;
    return eError == TrackedProp_Success ? QString::fromUtf8(buffer.data()) : QString();
}

// A missing or unreadable entry counts as safe mode off.
bool CQVRStatusController::IsSafeModeEnabled() const {
    return CPathAccessor(VRPaths())
        .TryGet<bool>(k_ulRootPathContainer, "/safe_mode/enabled")
        .value_or(false);
}

// Counts come from the last process check; the first call or bRefresh triggers a new one, which
// also runs CheckTether. The name must be spelled as in the watch list, ".exe" included, or the
// result is 0.
int CQVRStatusController::GetProcessCount(const QString& sName, bool bRefresh) {
    if (!m_bProcessesChecked || bRefresh)
        OnProcessCheckTimeout();
    return m_processCounts.value(sName, 0);
}

void CQVRStatusController::OnProcessCheckTimeout() {
    // Set before CheckTether runs, so a GetProcessCount call made from there without bRefresh
    // reads the counts just taken instead of starting another check.
    m_bProcessesChecked = true;
    for (const QString& sName : k_watchedProcesses) {
        // The name map drops ".exe", as the processes of this system are named here.
        const int nCount = static_cast<int>(
            os::FindProcessesByName(QString(sName).remove(".exe").toStdString()).size());
        m_processCounts.insert(sName, nCount);
    }
    CheckTether();
}

// Drains the whole queue on each tick, so a burst of events is not spread over several 20 ms
// intervals.
void CQVRStatusController::OnPumpVREvents() {
    CVRStatsTracker& stats = CQVRController::Instance()->GetStatsTracker();
    stats.PumpMailbox();
    for (;;) {
        // Fetched again for each event, because a handler run by the previous one may have closed
        // or replaced the connection.
        IVRSystem* pSystem = VRSystem();
        VREvent_t event{};
        if (!pSystem || !pSystem->PollNextEvent(&event, sizeof(event)))
            return;
        // Comes before the dispatch, so the tracker also sees events that DispatchEvent ignores or
        // that lead a handler to shut down.
        stats.OnVREvent(event);
        DispatchEvent(event);
    }
}

// Translates one runtime event into at most one signal of this class, plus internal updates where
// needed. Those updates come before the signal, so listeners that call back find current state.
void CQVRStatusController::DispatchEvent(const VREvent_t& event) {
    const TrackedDeviceIndex_t unDevice = event.unDeviceIndex;
    const uint32_t unType = event.eType;
    // The whole range ends here: an event numbered 10000 to 19999 never reaches the switch, even
    // when the headset is of another kind.
    if (unType >= k_unEventFirstFarspire && unType <= k_unEventLastFarspire) {
        // The base stations' events mean nothing for a headset that other means track.
        if (CQVRController::Instance()->IsFarspireHeadset())
            RecordFarspireEventFromPump(event);
        return;
    }
    switch (unType) {
    case VREvent_TrackedDeviceActivated:
        UpdateOnyxaControllerActivityTimer();
        return emit SIG_VREvent_TrackedDeviceActivated(unDevice);
    case VREvent_TrackedDeviceDeactivated:
        UpdateOnyxaControllerActivityTimer();
        return emit SIG_VREvent_TrackedDeviceDeactivated(unDevice);
    case VREvent_TrackedDeviceUserInteractionStarted:
    case VREvent_TrackedDeviceUserInteractionEnded:
        return UpdateOnyxaControllerActivityTimer();
    case VREvent_EnterStandbyMode:
        return emit SIG_VREvent_EnterStandbyMode(unDevice);
    case VREvent_LeaveStandbyMode:
        return emit SIG_VREvent_LeaveStandbyMode(unDevice);
    case VREvent_PropertyChanged:
        // Charging and wireless state both feed the activity timer, so a change in either
        // re-evaluates it; other properties are only passed on.
        if (event.data.property.eProperty == Prop_DeviceIsWireless_Bool ||
            event.data.property.eProperty == Prop_DeviceIsCharging_Bool) {
            UpdateOnyxaControllerActivityTimer();
        }
        return emit SIG_VREvent_PropertyChanged(unDevice, event.data.property.eProperty);
    case VREvent_SceneApplicationChanged:
        return emit SIG_VREvent_SceneApplicationChanged(
            static_cast<int>(event.data.process.unPid),
            static_cast<int>(event.data.process.unOldPid));
    case VREvent_InputFocusChanged:
        return emit SIG_VREvent_SceneFocusChanged(static_cast<int>(event.data.process.unPid),
                                                  static_cast<int>(event.data.process.unOldPid));
    case VREvent_SceneApplicationUsingWrongGraphicsAdapter:
        return emit SIG_VREvent_SceneApplicationUsingWrongGraphicsAdapter(
            static_cast<int>(event.data.process.unPid));
    case VREvent_SceneApplicationStateChanged:
        return emit SIG_VREvent_ApplicationStateHasChanged();
    case VREvent_ConsoleOpened:
        return emit SIG_VREvent_ConsoleOpened(event.data.rulWords[0]);
    case VREvent_ConsoleClosed:
        return emit SIG_VREvent_ConsoleClosed(event.data.rulWords[0]);
    case VREvent_DesktopMightBeVisible:
        return emit SIG_VREvent_DesktopMightBeVisible();
    case VREvent_DesktopMightBeHidden:
        return emit SIG_VREvent_DesktopMightBeHidden();
    case VREvent_Quit:
        return emit SIG_VREvent_Quit(event.data.process.bConnectionLost,
                                     event.data.process.bForced);
    case VREvent_DriverRequestedQuit:
        return emit SIG_VREvent_DriverRequestedQuit();
    case VREvent_RestartRequested:
        return EmitRestartRequested();
    case VREvent_ChaperoneUniverseHasChanged:
        // Set before the signal, so a handler that looks at the flag already finds the universe
        // known.
        m_bUniverseKnown = true;
        return emit SIG_VREvent_ChaperoneUniverseHasChanged();
    case VREvent_PowerSettingsHaveChanged:
        return emit SIG_VREvent_PowerSettingsHaveChanged();
    case VREvent_UserInterfaceSectionSettingChanged:
        return OnUserInterfaceSettingsChanged();
    case VREvent_PerfSectionSettingChanged:
        return emit SIG_VREvent_PerfSectionSettingChanged();
    case VREvent_LastKnownSectionSettingChanged:
        return CQVRController::Instance()->ReloadLastKnownHmd();
    case VREvent_ProcessConnected:
        return RememberSceneApplication();
    case VREvent_StatusUpdate:
        return emit SIG_VREvent_StatusUpdate(static_cast<EVRState>(event.data.unStatus));
    case k_unEventCompositorDisplayDisconnected:
        // Checked right away instead of waiting up to a second for the next process check.
        CheckTether();
        return emit SIG_VREvent_Compositor_DisplayDisconnected();
    case k_unEventCompositorDisplayReconnected:
        CheckTether();
        return emit SIG_VREvent_Compositor_DisplayReconnected();
    case k_unEventCompositorHDCPError:
        return emit SIG_VREvent_Compositor_HDCPError(
            static_cast<EHDCPError>(event.data.unHdcpError));
    case k_unEventCompositorOutOfVideoMemory:
        return emit SIG_VREvent_Compositor_OutOfVideoMemory();
    case k_unEventCompositorRequestDisconnectReconnect:
        return emit SIG_VREvent_Compositor_RequestDisconnectReconnect();
    case k_unEventMonitorShowHeadsetView:
        return emit SIG_VREvent_Monitor_ShowHeadsetView();
    case k_unEventMonitorHideHeadsetView:
        return emit SIG_VREvent_Monitor_HideHeadsetView();
    default:
        return;
    }
}

// Adds the running scene application to the recent list by its key. A process id of 0 means no
// scene is running, and a process without a key, or one whose key does not fit into 128 bytes, is
// skipped.
void CQVRStatusController::RememberSceneApplication() {
    IVRApplications* pApplications = VRApplications();
    if (!pApplications)
        return;
    const uint32_t unPid = pApplications->GetCurrentSceneProcessId();
    std::array<char, 128> rchKey{};
    if (unPid != 0 && pApplications->GetApplicationKeyForProcess(
                          unPid, rchKey.data(), rchKey.size()) == VRApplicationError_None) {
        CQVRController::Instance()->AddRecentSceneApplication(QString::fromUtf8(rchKey.data()));
    }
}

// The event itself carries no details, so the five values are read from the runtime's path store
// at the moment of sending.
void CQVRStatusController::EmitRestartRequested() {
    emit SIG_VREvent_RestartRequested(
        QString::fromStdString(ReadRestartValue("/restart/source")),
        QString::fromStdString(ReadRestartValue("/restart/reason")),
        QString::fromStdString(ReadRestartValue("/restart/executable")),
        QString::fromStdString(ReadRestartValue("/restart/arguments")),
        QString::fromStdString(ReadRestartValue("/restart/working_directory")));
}

// The runtime reports only that something in the section changed. Comparing the interval keeps an
// unrelated setting from rebuilding the timer and forcing an extra pass.
void CQVRStatusController::OnUserInterfaceSettingsChanged() {
    if (const int nInterval = GetStatusCheckInterval(); nInterval != m_nLastCheckInterval) {
        m_nLastCheckInterval = nInterval;
        RestartStatusCheckTimer();
    }
    emit SIG_VREvent_UserInterfaceSectionSettingChanged();
}

void CQVRStatusController::AddDismissableWarning(EDismissableWarning eWarning,
                                                 const QStringList& arguments) {
    m_warnings.Add(eWarning, arguments);
}

void CQVRStatusController::RemoveDismissableWarning(EDismissableWarning eWarning) {
    m_warnings.Remove(eWarning);
}

// The wired controller warning needs a further step, because the times it was shown and dismissed
// are tracked separately and reported in the stats facts.
void CQVRStatusController::DismissWarning(EDismissableWarning eWarning, bool bAlwaysStore) {
    m_warnings.Dismiss(eWarning, bAlwaysStore);
    if (eWarning == DismissableWarning_WiredOnyxaControllerActivity)
        OnWiredControllerWarningDismissed();
}

void CQVRStatusController::ResetDismissedWarning(EDismissableWarning eWarning) {
    m_warnings.ResetDismissed(eWarning);
}

void CQVRStatusController::ResetAllDismissedWarnings() {
    m_warnings.ResetAllDismissed();
}

// Applies changes on top of the current set: "1" suppresses a key, any other value lifts it, and
// keys not in the list keep their state. One refresh at the end covers the whole list.
void CQVRStatusController::SetSuppressedWarnings(const QList<QPair<QString, QString>>& items) {
    for (const auto& [sKey, sValue] : items) {
        if (sValue == "1") {
            m_suppressed.insert(sKey, true);
            LogInfo("[Status] Surpress warning %s\n", sKey.toUtf8().constData());
        } else {
            m_suppressed.remove(sKey);
            LogInfo("[Status] Remove surpressed warning %s\n", sKey.toUtf8().constData());
        }
    }
    RequestStatusRefresh();
}

void CQVRStatusController::ClearSuppressedWarnings() {
    m_suppressed.clear();
    RequestStatusRefresh();
}

void CQVRStatusController::SetTestError(int32_t nCode, int32_t nDetail) {
    m_pSystemStatus->SetForcedState(nCode, nDetail);
}

// Indexes by the state's value, so the order has to follow EVRState from 0: state 2 gives
// VRState_SearchingWithAlert. Unlike VRStateName, it returns a translated text, and an unknown one
// instead of an empty string.
QString CQVRStatusController::GetVRStateName(EVRState eState) {
    static constexpr std::array<const char*, 8> k_names = {
        "VRState_Off",     "VRState_Searching",        "VRState_SearchingWithAlert",
        "VRState_Ready",   "VRState_ReadyWithAlert",   "VRState_NotReady",
        "VRState_Standby", "VRState_ReadyWithAlertLow"};
    // The sign test covers VRState_Undefined, which is -1 and has no slot in the table.
    const bool bKnown = eState >= 0 && static_cast<size_t>(eState) < k_names.size();
    return Translate(bKnown ? k_names[eState] : "VRState_UnknownState");
}

// The table position is the numeric class value, so entries must keep the runtime's order. Being
// unsigned, the value needs only the upper bound test.
QString CQVRStatusController::GetTrackedDeviceClassName(uint32_t unClass) {
    static constexpr std::array<const char*, 5> k_names = {
        "TrackedDeviceClass_Invalid", "TrackedDeviceClass_HMD", "TrackedDeviceClass_Controller",
        "TrackedDeviceClass_GenericTracker", "TrackedDeviceClass_TrackingReference"};
    return Translate(unClass < k_names.size() ? k_names[unClass] : "TrackedDeviceClass_Unknown");
}

// Matches a single warning exactly. A value with several bits set is not split up; it falls to the
// default, which hands its hexadecimal form to the text.
QString CQVRStatusController::GetStatusWarningName(uint64_t ulBits) {
    switch (ulBits) {
    case 0:
        return {};
    case StatusWarning_System_NoQuarnAvailable:
        return Translate("StatusWarning_System_NoQuarnAvailable");
    case StatusWarning_System_Chaperone_Warning:
        return Translate("StatusWarning_System_Chaperone_Warning");
    case StatusWarning_TrackingDevice_FirmwareUpdateNeeded:
        return Translate("StatusWarning_TrackingDevice_FirmwareUpdateNeeded");
    case StatusWarning_TrackingDevice_NoPose:
        return Translate("StatusWarning_TrackingDevice_NoPose");
    case StatusWarning_System_ConnectionRefusedByQuarn:
        return Translate("StatusWarning_System_ConnectionRefusedByQuarn");
    case StatusWarning_System_NeedDirectModeGraphicsDriverUpdate:
        return Translate("StatusWarning_System_NeedDirectModeGraphicsDriverUpdate");
    default:
        return Translate("StatusWarning_UnknownWarning").arg(ulBits, 0, 16);
    }
}

// The controller keeps ownership, and the pointer is valid only until ResetAfterRestart. Null
// means an unknown index or a slot where no device has been seen.
CQVRTrackedObjectStatus* CQVRStatusController::GetTrackedObjectStatus(int nIndex) const {
    return IsKnownIndex(nIndex) ? m_trackedObjects[nIndex].get() : nullptr;
}

// Counts slots that hold an object, including devices that have since disconnected.
int CQVRStatusController::GetTrackedObjectStatusCount() const {
    return static_cast<int>(std::ranges::count_if(
        m_trackedObjects, [](const auto& pObject) { return pObject != nullptr; }));
}

HmdMatrix34_t CQVRStatusController::GetDevicePose(int nIndex) const {
    return IsKnownIndex(nIndex) ? m_poses[nIndex].xfDeviceToAbsoluteTracking : HmdMatrix34_t{};
}

// Lists stations that have an object, are connected and have a usable pose. After ShowServerGone
// the list is empty, since the cleared poses report nothing as connected.
QVector<int> CQVRStatusController::GetBaseStationIndices() const {
    QVector<int> indices;
    IVRSystem* pSystem = VRSystem();
    for (int nIndex = 0; nIndex < static_cast<int>(k_unMaxTrackedDeviceCount); ++nIndex) {
        const CQVRTrackedObjectStatus* pObject = m_trackedObjects[nIndex].get();
        if (!pObject || pObject->GetDeviceClass() != TrackedDeviceClass_TrackingReference ||
            !IsDeviceConnected(nIndex)) {
            continue;
        }
        // With a runtime, stations that are never tracked count as placed; without one, that
        // property cannot be asked and the cached pose alone decides.
        const bool bPlaced =
            pSystem ? IsPoseValidOrNeverTracked(nIndex) : m_poses[nIndex].bPoseIsValid;
        if (bPlaced)
            indices.push_back(nIndex);
    }
    return indices;
}

namespace {

/// A typed property read of the system interface, with error 6 when there is none.
template <class T, class Read>
T ReadDeviceProperty(int nIndex, ETrackedDeviceProperty eProperty, int* pnError, Read read) {
    IVRSystem* pSystem = VRSystem();
    // This starting value is what the caller gets when there is no interface; otherwise the read
    // overwrites it.
    ETrackedPropertyError eError = TrackedProp_CouldNotContactServer;
    T value{};
    if (pSystem)
        value = (pSystem->*read)(static_cast<TrackedDeviceIndex_t>(nIndex), eProperty, &eError);
    if (pnError)
        *pnError = eError;
    return pSystem ? value : T{};
}

} // namespace

// This getter and the three after it differ only in the interface method they pass to
// ReadDeviceProperty. A false or 0 can therefore be a real value or a failed read, and only
// pnError tells them apart.
bool CQVRStatusController::GetBoolProperty(int nIndex, ETrackedDeviceProperty eProperty,
                                           int* pnError) const {
    return ReadDeviceProperty<bool>(nIndex, eProperty, pnError,
                                    &IVRSystem::GetBoolTrackedDeviceProperty);
}

float CQVRStatusController::GetFloatProperty(int nIndex, ETrackedDeviceProperty eProperty,
                                             int* pnError) const {
    return ReadDeviceProperty<float>(nIndex, eProperty, pnError,
                                     &IVRSystem::GetFloatTrackedDeviceProperty);
}

int32_t CQVRStatusController::GetInt32Property(int nIndex, ETrackedDeviceProperty eProperty,
                                               int* pnError) const {
    return ReadDeviceProperty<int32_t>(nIndex, eProperty, pnError,
                                       &IVRSystem::GetInt32TrackedDeviceProperty);
}

uint64_t CQVRStatusController::GetUint64Property(int nIndex, ETrackedDeviceProperty eProperty,
                                                 int* pnError) const {
    return ReadDeviceProperty<uint64_t>(nIndex, eProperty, pnError,
                                        &IVRSystem::GetUint64TrackedDeviceProperty);
}

bool CQVRStatusController::GetDismissCategory(EDismissableWarning eWarning,
                                              EDismissCategory eCategory) {
    return CDismissableWarningStore::GetCategory(eWarning) == eCategory;
}

// The stored name doubles as the translation token, so renaming a warning affects both the saved
// dismissals and its visible text.
QString CQVRStatusController::GetDismissableWarningDisplayName(EDismissableWarning eWarning) {
    return Translate(CDismissableWarningStore::GetName(eWarning).toUtf8().constData());
}

// Moves dismissals from the older QSettings store into the runtime settings. The old group is
// removed at the end, so later starts find nothing to move. Without runtime settings it returns
// before touching the store, and the next start can try again.
void CQVRStatusController::MigrateDismissedWarnings() {
    IVRSettings* pSettings = VRSettings();
    if (!pSettings)
        return;
    QSettings store;
    const QStringList groups = store.childGroups();
    // The group name is compared without regard to case, and the spelling found is used from here
    // on to open and remove it.
    const auto group = std::ranges::find_if(groups, [](const QString& sGroup) {
        return sGroup.compare("dismissedWarnings", Qt::CaseInsensitive) == 0;
    });
    if (group == groups.end())
        return;
    store.beginGroup(*group);
    QStringList keys = store.childKeys();
    // The group is closed before the removal below, because remove works relative to the open
    // group and would otherwise look for a nested one.
    store.endGroup();
    keys.removeIf([](const QString& sKey) {
        return k_unmigratedDismissals.contains(sKey, Qt::CaseInsensitive);
    });
    // Added only when an old group was found, so a user with earlier dismissals is treated as
    // having dismissed these two as well, while a new one is not.
    keys << "DismissableWarning_RunTutorialAgain"
         << "DismissableWarning_WarningsForTheFirstTime";
    // The presence of a key is what counts: each one is written as true, whatever value the old
    // store held.
    for (const QString& sKey : keys)
        pSettings->SetBool(CDismissableWarningStore::k_pchSettingsSection,
                           sKey.toUtf8().constData(), true);
    // Done after the copy, so the old entries exist until the new ones have been handed over; sync
    // then writes the removal out.
    store.remove(*group);
    store.sync();
}

// Looks the name up by distance from the first event. Returned strings are literals, so callers
// need not free or copy them.
const char* CQVRStatusController::GetFarspireEventName(uint32_t unEventType) {
    static constexpr std::array<const char*, 16> k_names = {
        "Farspire_BasestationFactoryError",
        "Farspire_Disambiguator_TooManyBasestations",
        "Farspire_Disambiguator_TdmConfigurationError",
        "Farspire_Optical_Basestation_Sync_Warning",
        "Farspire_BasestationSingleBaseModeHint",
        "Farspire_BasestationSingleLaserFailed",
        "Farspire_Disambiguator_TdmMasterBaseInSlaveMode",
        "Farspire_BasestationInternalFault_01",
        "Farspire_BasestationInternalFault_02",
        "Farspire_BasestationInternalFault_03",
        "Farspire_BasestationInternalFault_04",
        "Farspire_BasestationInternalFault_05",
        "Farspire_BasestationInternalFault_06",
        "Farspire_BasestationInternalFault_07",
        nullptr, // 10015 has no name.
        "Farspire_RecommendControllerUpgradeOverUsb"};
    // Unsigned subtraction lets one comparison cover both ends: a type below the first event wraps
    // to a very large slot and fails the size test, just like one past the end.
    const uint32_t unSlot = unEventType - Farspire_BasestationFactoryError;
    const char* pchName = unSlot < k_names.size() ? k_names[unSlot] : nullptr;
    return pchName ? pchName : "Farspire_UnknownEvent";
}

void CQVRStatusController::ExpireFarspireEvents() {
    m_farspireEvents.Expire(GetSecondsSinceStart());
}

// The records are cleared before the signal, so listeners that look again find none.
void CQVRStatusController::EmitResetFarspireEvents() {
    m_farspireEvents.ClearAll();
    emit SIG_VREvent_Farspire_ResetEvents();
}

// Keeps each event under key 0, which collects those of all stations, and again under the
// station's serial number if it has one. An event for station 1234 is thus recorded twice, one for
// station 0 once.
void CQVRStatusController::RecordFarspireEventFromPump(const VREvent_t& event) {
    // A base station's event names it by its serial number; 0 ties it to none.
    const uint32_t unStation = event.data.rulWords[0] & 0xFFFFFFFFu;
    // Taken once, so both records carry the same time and do not drift apart when events expire by
    // age.
    const double flNow = GetSecondsSinceStart();
    const auto nValue = static_cast<int32_t>(unStation);
    m_farspireEvents.Record(0, event.eType, nValue, flNow);
    if (unStation != 0)
        m_farspireEvents.Record(unStation, event.eType, nValue, flNow);
    emit SIG_VREvent_Farspire_Event(static_cast<int>(event.eType), unStation);
}
