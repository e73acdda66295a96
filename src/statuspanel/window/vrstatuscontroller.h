#pragma once

#include "statuspanel/window/desktopcomposition.h"
#include "statuspanel/window/dismissablewarnings.h"
#include "statuspanel/window/farspireevents.h"
#include "statuspanel/window/statuscodes.h"
#include "statuspanel/window/vrstate.h"
#include "statuspanel/window/vrsystemstatus.h"
#include "tandril/geometry.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/tracking.h"
#include "vrcommon/sharedstate/trackingstate.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QTimer;
namespace vr {
struct VREvent_t;
}

/// The status app's model of the running system, on the GUI thread. Every 20 ms it drains this
/// process's event queue into its signals; its status checks decide the system's state, which
/// goes to the other processes when it changes; it keeps the dismissable warnings.
class CQVRStatusController : public QObject {
    Q_OBJECT

public:
    /// Created on first use; lives until the process ends.
    static CQVRStatusController* Instance();

    /// Opens the tracking state; returns true also when that failed, which readers then skip.
    bool Init();
    /// For a system that starts connecting: process checks every second, status checks every
    /// 100 ms for five seconds and at the set interval after that.
    void StartStatusChecks();
    /// Stops the timers of the checks and closes the tracking state.
    void Shutdown();

    /// While set, status checks do nothing; the pump keeps running.
    void SuspendStatusChecks(bool bSuspend) { m_bChecksSuspended = bSuspend; }
    bool AreStatusChecksSuspended() const { return m_bChecksSuspended; }

    void RequestStatusRefresh() { m_bRefreshRequested = true; }
    bool TakeStatusRefreshRequest() { return std::exchange(m_bRefreshRequested, false); }
    /// After the system came back: the status is built afresh.
    void ResetAfterRestart();
    /// Once the connection to the server is down: the system shows as not ready, its server as
    /// gone and its devices with it, without a check, since nothing is left to ask.
    void ShowServerGone();

    /// Milliseconds; 0 for no periodic check, at least 100 otherwise, 1000 without settings.
    int GetStatusCheckInterval() const;
    void RestartStatusCheckTimer();

    CQVRSystemStatus* GetSystemStatus() const { return m_pSystemStatus; }
    vr::EVRState GetSystemState() const { return m_pSystemStatus->GetVRState(); }

    bool IsTrackingStateOpen() const { return m_trackingState.IsValid(); }

    /// For a system that starts connecting: a headset that reports its play area's universe
    /// already makes that known, and announced, at once.
    void CheckPlayAreaUniverse();
    bool IsUniverseKnown() const { return m_bUniverseKnown; }

    /// Of the last poses read, standing; false for an index out of range.
    bool IsDeviceConnected(int nIndex) const;
    bool IsPoseValidOrNeverTracked(int nIndex) const;
    /// 0 without a system interface.
    uint32_t GetDeviceClass(int nIndex) const;
    /// The devices that had a class since the start or the last restart; one that lost its
    /// class stays among them.
    bool HasTrackedObject(int nIndex) const { return GetTrackedObjectStatus(nIndex) != nullptr; }
    int GetTrackedObjectStatusCount() const;
    /// Null for an index outside 0 to 63 and for a device without a status object.
    CQVRTrackedObjectStatus* GetTrackedObjectStatus(int nIndex) const;
    /// Device to standing space, of the last poses read.
    vr::HmdMatrix34_t GetDevicePose(int nIndex) const;
    /// Ascending indices of connected base stations whose pose is valid or that are never
    /// tracked.
    QVector<int> GetBaseStationIndices() const;

    /// Reads a property of the device; error 6 when the runtime cannot be asked.
    QString GetStringProperty(int nIndex, vr::ETrackedDeviceProperty eProperty,
                              int* pnError = nullptr) const;
    bool GetBoolProperty(int nIndex, vr::ETrackedDeviceProperty eProperty,
                         int* pnError = nullptr) const;
    float GetFloatProperty(int nIndex, vr::ETrackedDeviceProperty eProperty,
                           int* pnError = nullptr) const;
    int32_t GetInt32Property(int nIndex, vr::ETrackedDeviceProperty eProperty,
                             int* pnError = nullptr) const;
    uint64_t GetUint64Property(int nIndex, vr::ETrackedDeviceProperty eProperty,
                               int* pnError = nullptr) const;

    /// Posts the event to every process of the running system.
    void PostGlobalEvent(int nEventType);
    /// Tells the compositor whether to watch the GPU bus, as the application state asks.
    void ApplyGpuBusMonitoringProperty();

    // Read and written by the status checks and the popover.
    bool HasSeenSingleBaseStationHint() const { return m_bSingleBaseStationHintSeen; }
    void SetSeenSingleBaseStationHint(bool bSeen) { m_bSingleBaseStationHintSeen = bSeen; }
    bool AreBaseStationsTooFarApart() const { return m_bBaseStationsTooFarApart; }

    /// The server was started in safe mode, with its drivers held back.
    bool IsSafeModeEnabled() const;

    /// The last count of running processes of the name, of this system ("scenemixer.exe");
    /// counted now when asked to, or when nothing was counted yet.
    int GetProcessCount(const QString& sName, bool bRefresh);

    // Dismissable warnings.
    void AddDismissableWarning(EDismissableWarning eWarning, const QStringList& arguments);
    void RemoveDismissableWarning(EDismissableWarning eWarning);
    void DismissWarning(EDismissableWarning eWarning, bool bAlwaysStore);
    void ResetDismissedWarning(EDismissableWarning eWarning);
    void ResetAllDismissedWarnings();
    bool IsDismissableWarningActive(EDismissableWarning eWarning) const {
        return m_warnings.IsActive(eWarning);
    }
    bool HasActiveDismissableWarnings() const { return m_warnings.HasActive(); }
    bool IsWarningDismissed(EDismissableWarning eWarning) const {
        return m_warnings.IsDismissed(eWarning);
    }
    bool HasActiveDismissableWarningsShownWithAlerts() const {
        return m_warnings.HasActiveShownWithStatusAlerts();
    }
    /// Whether the warning belongs to that category.
    static bool GetDismissCategory(EDismissableWarning eWarning, EDismissCategory eCategory);
    static QString GetDismissableWarningDisplayName(EDismissableWarning eWarning);
    /// Moves dismissals stored under older names to the current ones.
    void MigrateDismissedWarnings();
    uint64_t GetActiveDismissableWarningMask() const { return m_warnings.GetActiveMask(); }
    CDismissableWarningStore& GetDismissableWarnings() { return m_warnings; }

    /// Status codes that the user asked not to see, by their decimal text; "1" suppresses.
    void SetSuppressedWarnings(const QList<QPair<QString, QString>>& items);
    void ClearSuppressedWarnings();
    bool IsWarningSuppressed(int nCode) const { return m_suppressed.value(QString::number(nCode)); }
    bool HasSuppressedWarnings() const { return !m_suppressed.isEmpty(); }

    // Status checks, the event store and the status objects' view of them.
    /// A faster refresh rate that the headset offers, and the render scale that it would leave;
    /// rates in Hz, scales as fractions.
    struct RefreshRateAdvice_t {
        int32_t nCurrentHz;
        int32_t nNextHz;
        int32_t nScalePercent;
        int32_t nScaleAfterPercent;
    };
    /// Nothing when the current rate is not one of the rates, is one of the two fastest, or the
    /// faster one would leave a scale below 0.8.
    static std::optional<RefreshRateAdvice_t> AdviseRefreshRate(std::vector<float> rates,
                                                                float flCurrentHz, float flScale);
    /// Prompts to run the headset at a faster refresh rate where the graphics card has the
    /// headroom for it.
    void CheckMultiRefreshRatePrompt();
    /// The checks that run once when the app starts: the system's age and its displays.
    void CheckDismissableWarningsAtInit();
    /// A headset of the maker whose controllers pair with wireless receivers: fewer than two
    /// receivers are warned about.
    void CheckWirelessReceivers();
    /// The store client's streaming audio devices, switched off, leave a streamed headset mute.
    void CheckStreamingAudioEndpoint();
    static bool IsStreamingAudioEndpointDisabled();
    /// Prompts to make this runtime the one that OpenXR programs use, unless another that the
    /// headset's own tracking system comes with is.
    void CheckOpenXRRuntimePrompt();
    /// A connected store client that lacks a capability the runtime needs asks for an update.
    void CheckQuarnClientVersion(bool bStoreClientConnected);
    bool IsDesktopCompositionEnabled() const { return ::IsDesktopCompositionEnabled(); }

    // The warning about controllers of the headset's family that are used on their cable.
    bool IsWiredOnyxaControllerInUse() const;
    /// Started on the first sign of such use, stopped when it ends; it runs out after 30 s.
    void UpdateOnyxaControllerActivityTimer();
    void OnWiredControllerWarningDismissed();
    /// Seconds since 1970; 0 when unknown.
    /// The prefix of the wired-controller warning's time keys in "DismissedWarnings", which
    /// holds the store client's signed-in account.
    static std::string GetWiredControllerWarningKeyPrefix();
    uint32_t GetWiredControllerLastShownTime() const;
    uint32_t GetWiredControllerLastDismissedTime() const;
    /// Set after a restart until the next check has run: the status objects then redo their
    /// first checks.
    bool IsRebuildRequested() const { return m_bRebuildRequested; }
    /// The graphics driver as the runtime reported it at the last read.
    const vr::GpuCapabilities_t& GetGraphicsDriverInfo() const { return m_graphicsDriver; }
    /// The prompts to install the driver of a device that is plugged in but has none; whether
    /// the one without a headset raised one.
    void CheckInstallPromptsWithHeadset();
    bool CheckInstallPromptsWithoutHeadset();
    /// Prompts for the mixed-display headsets' driver when such a headset is plugged in and no
    /// driver that serves it is installed.
    bool CheckInstallWMRPrompt();
    /// Raises the warning when no driver of the name is installed while a USB device of the ids
    /// is plugged in, unless it was dismissed.
    bool CheckInstallDriverPrompt(const char* pchDriverName, int nUsbVendorId, int nUsbProductId,
                                  EDismissableWarning eWarning);
    /// Whether the first two base stations are farther apart than they can cover; stores the
    /// distance, in metres.
    bool AreBaseStationsTooFarApart(float* pflDistance);
    float GetLastBaseStationDistance() const { return m_flLastBaseStationDistance; }
    /// Counts a check that finds the headset's hub without the headset; the fourth in a row
    /// means its tether is off.
    void CheckTether();

    void ExpireFarspireEvents();
    bool HasFarspireEvents(uint32_t unKey) const { return m_farspireEvents.Has(unKey); }
    bool HasFarspireWarningEvent(uint32_t unKey, uint32_t unType) const {
        return m_farspireEvents.HasWarningEvent(unKey, unType);
    }
    uint32_t GetMostSevereFarspireEvent(uint32_t unKey) const {
        return m_farspireEvents.GetMostSevere(unKey);
    }
    int32_t GetFarspireEventValue(uint32_t unKey, uint32_t unType) const {
        return m_farspireEvents.GetValue(unKey, unType);
    }

    static QString GetDismissableWarningName(EDismissableWarning eWarning) {
        return CDismissableWarningStore::GetName(eWarning);
    }
    static bool IsShownWithStatusAlerts(EDismissableWarning eWarning) {
        return CDismissableWarningStore::IsShownWithStatusAlerts(eWarning);
    }
    bool WasDismissedWarningLogged(EDismissableWarning eWarning) const {
        return m_warnings.WasDismissedLogged(eWarning);
    }
    void MarkDismissedWarningLogged(EDismissableWarning eWarning) {
        m_warnings.MarkDismissedLogged(eWarning);
    }
    QDateTime GetDismissableWarningTime(EDismissableWarning eWarning) const {
        return m_warnings.GetTime(eWarning);
    }
    QStringList GetDismissableWarningArguments(EDismissableWarning eWarning) const {
        return m_warnings.GetArguments(eWarning);
    }

    /// Shows this state whatever the checks find (-101 with an error), or 0 and 0 to stop.
    void SetTestError(int32_t nCode, int32_t nDetail);

    /// "Error_NoHMDAvailable", untranslated; empty for a code without a name.
    static const char* GetStatusErrorName(int32_t nCode) { return ::GetStatusErrorName(nCode); }
    static vr::EVRState StatusErrorToVRState(int32_t nCode) {
        return ::StatusErrorToVRState(nCode);
    }
    // Translated names.
    static QString GetVRStateName(vr::EVRState eState);
    static QString GetTrackedDeviceClassName(uint32_t unClass);
    static QString GetStatusWarningName(uint64_t ulBits);
    /// Plain text, not translated.
    static const char* GetFarspireEventName(uint32_t unEventType);

public slots:
    void OnCheckStatusNow();
    /// Forgets every recorded event of the base-station tracking system.
    void EmitResetFarspireEvents();

signals:
    /// A warning that shows already took new arguments: the status window's rows show them.
    void SIG_StatusWindowUpdateRequested();
    void SIG_VREvent_Quit(bool bConnectionLost, bool bForced);
    void SIG_VREvent_TrackedDeviceActivated(vr::TrackedDeviceIndex_t nIndex);
    void SIG_VREvent_TrackedDeviceDeactivated(vr::TrackedDeviceIndex_t nIndex);
    void SIG_VREvent_SceneApplicationUsingWrongGraphicsAdapter(int nPid);
    void SIG_VREvent_SceneApplicationChanged(int nNew, int nOld);
    void SIG_VREvent_SceneFocusChanged(int nNew, int nOld);
    void SIG_VREvent_StatusUpdate(vr::EVRState eState);
    void SIG_VREvent_ChaperoneUniverseHasChanged();
    void SIG_VREvent_ApplicationStateHasChanged();
    void SIG_VREvent_UserInterfaceSectionSettingChanged();
    void SIG_VREvent_PowerSettingsHaveChanged();
    void SIG_VREvent_PerfSectionSettingChanged();
    void SIG_VREvent_DriverRequestedQuit();
    void SIG_VREvent_RestartRequested(QString strSource, QString strReason, QString strExecutable,
                                      QString strArguments, QString strWorkingDirectory);
    void SIG_VREvent_Compositor_DisplayDisconnected();
    void SIG_VREvent_Compositor_DisplayReconnected();
    void SIG_VREvent_Compositor_HDCPError(vr::EHDCPError eCode);
    void SIG_VREvent_Compositor_OutOfVideoMemory();
    void SIG_VREvent_Compositor_RequestDisconnectReconnect();
    /// A base station's event, with its serial number or 0 for events of the whole system.
    void SIG_VREvent_Farspire_Event(int eventType, uint32_t unBasestationSerialNumber);
    void SIG_VREvent_Farspire_ResetEvents();
    void SIG_VREvent_ConsoleOpened(vr::WebConsoleHandle_t hWebConsole);
    void SIG_VREvent_ConsoleClosed(vr::WebConsoleHandle_t hWebConsole);
    void SIG_VREvent_PropertyChanged(vr::TrackedDeviceIndex_t nIndex,
                                     vr::ETrackedDeviceProperty eProperty);
    void SIG_VREvent_EnterStandbyMode(vr::TrackedDeviceIndex_t nIndex);
    void SIG_VREvent_LeaveStandbyMode(vr::TrackedDeviceIndex_t nIndex);
    void SIG_VREvent_Monitor_ShowHeadsetView();
    void SIG_VREvent_Monitor_HideHeadsetView();
    void SIG_VREvent_DesktopMightBeVisible();
    void SIG_VREvent_DesktopMightBeHidden();
    void SIG_StatusChecked();
    void SIG_NewStatusObjectCreated(int nIndex);
    /// The play-area file got a new modification time.
    void SIG_ChaperoneDataHasChanged();
    /// After four positive tether checks in a row, and at the first negative one after that.
    void SIG_TetherDisconnected();
    void SIG_TetherReconnected();

private slots:
    void OnPumpVREvents();
    void OnCheckStatusTimeout();
    void OnProcessCheckTimeout();
    /// The play-area file may have been created or replaced.
    void OnConfigDirectoryChanged(QString strFile);
    void OnConfigFileChanged(QString strFile);
    void OnOnyxaControllerActivityTimeout();

private:
    CQVRStatusController();

    void DispatchEvent(const vr::VREvent_t& event);
    void EmitRestartRequested();
    void RememberSceneApplication();
    void OnUserInterfaceSettingsChanged();
    void UpdateTrackedObjects();
    /// Connects the store client once it runs, again once it runs after a stop, and
    /// rebuilds the status when the connection came or went.
    void CheckStoreClient();
    /// With the headset's display not found: a desktop display that several monitors show.
    void CheckMirroredDisplays();
    static bool IsKnownIndex(int nIndex) {
        return nIndex >= 0 && nIndex < static_cast<int>(vr::k_unMaxTrackedDeviceCount);
    }
    void PublishSystemState();
    void PostEventToAll(const vr::VREvent_t& event, const char* pchMissingSystemLine);
    void WatchConfigFolder();
    /// Announces a new modification time of the play-area file.
    void NotePlayAreaFileTime();
    void CheckBaseStationDistance();
    void RecordFarspireEventFromPump(const vr::VREvent_t& event);
    /// A wired-controller warning that was on show when the app last quit comes back.
    void RestoreWiredControllerWarning();
    uint32_t ReadWiredControllerTime(const char* pchKey) const;

    CQVRSystemStatus* m_pSystemStatus;
    QTimer* m_pPumpTimer;
    QTimer* m_pCheckStatusTimer = nullptr;
    QTimer* m_pProcessCheckTimer = nullptr;
    CReadOnlySharedBlock<TrackingState_t> m_trackingState;
    CDismissableWarningStore m_warnings;
    QHash<QString, bool> m_suppressed;
    QHash<QString, int> m_processCounts;
    std::array<vr::TrackedDevicePose_t, vr::k_unMaxTrackedDeviceCount> m_poses{};
    std::array<std::unique_ptr<CQVRTrackedObjectStatus>, vr::k_unMaxTrackedDeviceCount>
        m_trackedObjects;
    QFileSystemWatcher* m_pConfigWatcher = nullptr;
    QDateTime m_playAreaFileTime;
    CFarspireEventStore m_farspireEvents;
    vr::GpuCapabilities_t m_graphicsDriver{};
    float m_flLastBaseStationDistance = 0;
    int m_nTwoBaseStationChecks = 0;
    int m_nTetherCount = 0;
    bool m_bDistanceCheckDone = false;
    bool m_bLastStoreClientConnected = false;
    QTimer* m_pActivityTimer;
    bool m_bWiredControllerUseLogged = false;
    double m_flFastWindowEnd = 0;
    int m_nLastPublishedState = -1;
    int m_nLastCheckInterval = -1;
    bool m_bChecksSuspended = false;
    bool m_bBusy = false;
    bool m_bRefreshRequested = false;
    bool m_bRebuildRequested = false;
    bool m_bStoreClientConnected = false;
    bool m_bProcessesChecked = false;
    bool m_bUniverseKnown = false;
    bool m_bMayLogMissingSystem = true;
    bool m_bSingleBaseStationHintSeen = false;
    bool m_bBaseStationsTooFarApart = false;
};
