#pragma once

// The firmware update window. One state machine (SetState) runs the headset, controller, tracker
// and base-station updates as lists of steps; each step starts a tool through StartToolProcess or
// hands the work to the base-station controller or the wired-update thread, and moves on in the
// slot that hears how it ended. Everything runs on the GUI thread except the wired copy.

#include "statuspanel/firmware/firmwaredevicerecord.h"
#include "statuspanel/firmware/firmwaretypes.h"
#include "statuspanel/kit/vrwindow.h"
#include "statuspanel/window/lumetrasystemstate.h"
#include "tandril/basestationwireless.h"
#include "vrcore/processlog.h"

#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <map>
#include <memory>

class CQBaseStationWiredUpdateThread;
class CQFirmwareDeviceOverviewWidget;
class CQFirmwareShutdownVRAppsWidget;
class CQFirmwareStateWidget;
class CQFirmwareWaitingForVRShutdownWidget;
class QCloseEvent;
class QShortcut;
class QTabWidget;
class QTimer;

class CQVRFirmwareWizard : public CQVRWindow {
    Q_OBJECT

public:
    static constexpr size_t k_unDeviceSlots = 64;
    /// Device index that opens the overview in place of one device.
    static constexpr int k_nAllDevices = -1;

    /// Made on first use, without a parent; closing the window forgets it.
    static CQVRFirmwareWizard* Instance();
    ~CQVRFirmwareWizard() override;

    void StartFirmwareUpdate(int nDeviceIndex, EFirmwareRecoveryType eRecoveryType);
    /// From the base-station recovery window; false when the update could not start.
    bool StartBaseStationRecovery(uint64_t ulHardwareId, const QString& sAddress);
    /// The overview in reminder mode, on every device.
    void ShowUpdateReminder();
    /// The notice that a second-generation update needs the wireless services; true when the
    /// user chose to open the wireless settings.
    static bool ShowWirelessServicesRequired();

    /// The only way the state changes.
    void SetState(EFirmwareWizardState eState);
    EFirmwareWizardState GetState() const { return m_eState; }
    EFirmwareFailure GetFailure() const { return m_eFailure; }

    using ProcessFinishedSlot_t = void (CQVRFirmwareWizard::*)(int, QProcess::ExitStatus);
    using ProcessErrorSlot_t = void (CQVRFirmwareWizard::*)(QProcess::ProcessError);
    /// Starts one tool with its arguments as given, no shell between. Whether it really started
    /// is learned through the error slot and the process state.
    bool StartToolProcess(ProcessFinishedSlot_t pfnFinished, ProcessErrorSlot_t pfnError,
                          const QString& sProgram, const QStringList& arguments);

    // The device model.
    bool RefreshDeviceRecords(const QString& sRootPath);
    void BuildUpdatePlan(FirmwareDeviceRecord& record, const QString& sRootPath);
    bool BuildRecoveryPlan(FirmwareDeviceRecord& record, const QString& sRootPath);
    void PrunePlan(FirmwareDeviceRecord& record);
    QString ResolveFirmwareFile(uint64_t ulHardwareId, const QString& sComponent,
                                const QString& sRootPath) const;
    /// Reads the drivers' firmware manifest, when it is not read yet, and looks up the file of
    /// every driver's resource that it names, while the server that answers for the drivers'
    /// folders runs: the update stops it.
    void RememberDriverFirmwareFiles() const;
    EFirmwareFailure CheckFirmwareFile(const FirmwareDeviceRecord& record,
                                       const QString& sComponent, QString* pPath) const;
    /// Whether the file can be sent to a device: it is there and holds something. A file that
    /// is there but empty would otherwise go out as an update of nothing, which the device
    /// may take without a word.
    static EFirmwareFailure CheckFirmwareFileContents(const QString& sPath);
    bool RequeueCurrentEntry();

    FirmwareDeviceRecord* GetTarget() const { return m_pTarget; }
    CVRLog& GetLog() { return m_log; }

    // Slots in the order of the meta-object; a test connects each by name.
public slots:
    void OnShutdownVRAppsYesClicked();
    void OnShutdownVRAppsCancelClicked();
    void OnDeviceOverviewDoneClicked();
    void OnUpdateMoreFirmware();
    void OnUpdateDeviceDone();

    void OnStartCheckForControllerWithSerialNumberTarget();
    void OnRestartCheckForControllerWithSerialNumberTarget();
    void OnProbeForControllerWithSerialNumberTarget();
    void OnCancelControllerUpdate();
    void OnStartUpdateControllerWithSerialNumberTarget();
    void OnStartControllerVRCUpdate();
    void OnStartControllerSentrelFPGAUpdate();
    void OnStartControllerRadioUpdate();
    void OnControllerEnterBootloaderMode();
    void OnControllerExitBootloaderMode();
    void OnProcessErrorControllerWithTransition(QProcess::ProcessError error);
    void OnProcessFinishedControllerUpdate(int exitCode, QProcess::ExitStatus exitStatus);
    void OnStartControllerSentrelV3PeripheralUpdate();

    void OnStartCheckForGenericTrackerWithSerialNumberTarget();
    void OnRestartCheckForGenericTrackerWithSerialNumberTarget();
    void OnProbeForGenericTrackerWithSerialNumberTarget();
    void OnCancelGenericTrackerUpdate();
    void OnStartUpdateGenericTrackerWithSerialNumberTarget();
    void OnStartGenericTrackerVRCUpdate();
    void OnStartGenericTrackerSentrelFPGAUpdate();
    void OnStartGenericTrackerRadioUpdate();
    void OnGenericTrackerEnterBootloaderMode();
    void OnGenericTrackerExitBootloaderMode();
    void OnProcessErrorGenericTrackerWithTransition(QProcess::ProcessError error);
    void OnProcessFinishedGenericTrackerUpdate(int exitCode, QProcess::ExitStatus exitStatus);

    void OnStartCheckForHeadsetWithSerialNumberTarget();
    void OnRestartCheckForHeadsetWithSerialNumberTarget();
    void OnProbeForHeadsetWithSerialNumberTarget();
    void OnCancelHeadsetUpdate();
    void OnStartUpdateHeadsetWithSerialNumberTarget();
    void OnStartHeadsetSentrelUpdate();
    void OnStartHeadsetSentrelFPGAUpdate();
    void OnStartHeadsetSentrelRecovery();
    void OnStartHeadsetCameraUpdate();
    void OnStartHeadsetCameraRecovery();
    void OnStartHeadsetDisplayUpdate();
    void OnStartHeadsetDisplayFPGAUpdate();
    void OnStartHeadsetAudioUpdate();
    void OnStartHeadsetDongleUpdate();
    void OnStartHeadsetDongleV2Update();
    void OnStartHeadsetAudioBridgeUpdate();
    void OnStartHeadsetImageBridgeUpdate();
    void OnStartHeadsetSentrelV3Recovery();
    void OnProcessErrorHeadsetWithTransition(QProcess::ProcessError error);
    void OnProcessFinishedHeadsetUpdate(int exitCode, QProcess::ExitStatus exitStatus);
    void OnProcessFinishedGetSentrelHardwareId(int exitCode, QProcess::ExitStatus exitStatus);

    void OnStartBaseStationWiredUpdate();
    void OnStartCheckForBaseStationDisk();
    void OnRestartCheckForBaseStationDisk();
    void OnRestartWirelessBaseStationUpdate();
    void OnCancelBaseStationUpdate();
    void OnProbeForBaseStationDrives();
    void OnStartUpdateBaseStationWithDriveTarget();
    void OnStartBaseStationWirelessUpdate();
    void OnContinueBaseStationWirelessUpdate();
    void OnNextBaseStationWirelessUpdate();
    void OnBaseStationWirelessUpdate_Bootloader();
    void OnBaseStationWirelessUpdate_Radio();
    void OnBaseStationWirelessUpdate_MCU();
    void OnBaseStationWiredUpdate_MCU();

    void OnReadyReadStandardOutput();
    void OnReadyReadStandardError();
    void OnDeleteProcess();

private slots:
    void OnShortcutActivated();
    void OnWirelessFirmwareUpdateFinished(QString strSerial, EBaseStationComponent_t eComponent,
                                          EBaseStationWirelessError_t eWirelessError);
    void OnWirelessFirmwareUpdateProgress(EDFUProgress_t eProgress, int nPercentComplete);
    void OnBaseStationWiredUpdateFinished(bool bSuccess);
    void OnLumetraSystemStateChanged(LumetraSystemState_t eOldState,
                                     LumetraSystemState_t eNewState);
    void OnLumetraStoppedForFirmwareUpdate();

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    explicit CQVRFirmwareWizard(QWidget* pParent = nullptr);

    // The State page: the step that runs, and the line below it (empty clears it).
    void ShowStepProgress(EFirmwareUpdateType eType);
    void ShowProgressDetail(const QString& sText);

    // Taking the next entry of the target's plan, and what the steps share.
    struct DeviceKind_t;
    struct ToolStep_t;
    static const DeviceKind_t& HeadsetKind();
    static const DeviceKind_t& ControllerKind();
    static const DeviceKind_t& TrackerKind();
    void StartNextHeadsetUpdate();
    void StartNextControllerUpdate();
    void StartNextGenericTrackerUpdate();
    void StartNextBaseStationUpdate(bool bWired);
    /// The station's updates from the first, or the success page when it needs none.
    void StartBaseStationUpdates(bool bWired);
    void StartNextDeviceUpdate(const DeviceKind_t& kind);
    void ProbeForSerialNumber(const DeviceKind_t& kind);
    void FailStep(const DeviceKind_t& kind, EFirmwareFailure eFailure);
    /// False, and the step failed, without a target.
    bool HasStepTarget(const DeviceKind_t& kind);
    /// False, and the step failed, when the manifest or the disk lacks the component's file.
    bool TakeFirmwareFile(const DeviceKind_t& kind, const char* pchComponent, QString* pFile);
    bool RunToolStep(const DeviceKind_t& kind, const ToolStep_t& step);
    void RunSentrelStep(const DeviceKind_t& kind, const char* pchSlot, const char* pchComponent,
                        const char* pchDefaultArguments, const QString& sSerial, bool bMultiUpdate,
                        const char* pchLogPrefix);
    void RunBootloaderStep(const DeviceKind_t& kind, const char* pchSlot, bool bEnter);
    void RunHeadsetToolStep(const char* pchSlot, const char* pchComponent, const char* pchCommand,
                            int nPostStepDelayMs, const char* pchLogPrefix);
    void FinishDeviceStep(const DeviceKind_t& kind, int nExitCode, QProcess::ExitStatus eStatus);
    void FailToolProcess(const DeviceKind_t& kind, QProcess::ProcessError eError);
    /// Whether this end of the running tool is the first one the steps hear of.
    bool TakeProcessOutcome();
    /// Logs and hands over what the tool still had to say, and lets the process go.
    void ReleaseProcess(bool bAccumulate);
    void RetryCurrentEntry(const DeviceKind_t& kind, const QString& sReason);
    void RunWirelessComponent(const char* pchComponent, EBaseStationComponent_t eComponent);
    /// After an update that ended well, asks the station for the version of the component that
    /// it runs now: the update succeeded only when that is the version it was to get.
    void CheckStationVersion(EBaseStationComponent_t eComponent);
    void OnStationVersionRead(uintptr_t hContext, QString strName, uint32_t nPropertiesMask,
                              bool bSuccess, QString strJsonResults);
    /// The current wireless entry is done: on to the next one, or the success page.
    void TakeNextWirelessEntry();
    /// Waits, pumping events, on a clock that does not wrap.
    void Delay(int nMilliseconds);

    // Pages.
    QTabWidget* m_pPages = nullptr;
    CQFirmwareShutdownVRAppsWidget* m_pShutdownVRAppsPage = nullptr;
    CQFirmwareWaitingForVRShutdownWidget* m_pWaitingForShutdownPage = nullptr;
    CQFirmwareDeviceOverviewWidget* m_pDeviceOverviewPage = nullptr;
    CQFirmwareStateWidget* m_pStatePage = nullptr;

    // The state machine.
    EFirmwareWizardState m_eState = FirmwareWizard_State_Closed;
    EFirmwareWizardState m_ePreviousState = FirmwareWizard_State_Closed;
    /// The start state asked for while the system was not yet paused.
    EFirmwareWizardState m_ePendingStartState = FirmwareWizard_State_Closed;
    EFirmwareFailure m_eFailure = FirmwareWizard_Failure_None;
    /// An update runs; cleared on entering any state but the five progress states.
    bool m_bBusy = false;
    /// A headset step ran: closing reboots the headset in place of restarting the system.
    bool m_bRebootHeadsetAtClose = false;
    bool m_bForceAll = false;
    bool m_bForceFix = false;

    // Probes; every probe shares the counter.
    int32_t m_nProbeCount = 0;
    QTimer* m_pControllerProbeTimer = nullptr;
    QTimer* m_pTrackerProbeTimer = nullptr;
    QTimer* m_pHeadsetProbeTimer = nullptr;
    QTimer* m_pDriveProbeTimer = nullptr;
    QShortcut* m_pForceAllShortcut = nullptr;
    QShortcut* m_pForceFixShortcut = nullptr;

    // Tools, by absolute path; empty when not found.
    QString m_sSentrelUpdateTool;
    QString m_sHeadsetTool;
    QString m_sConsoleTool;
    QString m_sDfuTool;
    QString m_sRootPath;

    // The running tool.
    QPointer<QProcess> m_pProcess;
    QProcess::ProcessError m_eLastProcessError = QProcess::UnknownError;
    /// A crashing tool reports an error and then its end; the step acts once.
    bool m_bProcessOutcomeHandled = false;
    QString m_sLastOutputChunk;
    QString m_sProcessOutput;
    QString m_sWirelessProgressTrace;
    /// The name under which the station of the wireless update runs its firmware again once
    /// the update is done, and its generation.
    QString m_sUpdatedStationName;
    int m_nUpdatedStationGeneration = 0;

    /// The wired copy; the window waits for it before it closes.
    std::unique_ptr<CQBaseStationWiredUpdateThread> m_pWiredUpdateThread;

    std::array<std::unique_ptr<FirmwareDeviceRecord>, k_unDeviceSlots> m_devices;
    /// Points into m_devices, or at m_pAddressedBaseStation.
    FirmwareDeviceRecord* m_pTarget = nullptr;
    std::unique_ptr<FirmwareDeviceRecord> m_pAddressedBaseStation;
    /// A driver's resource name ("{driver}/firmware/file.bin") to its file, as last found.
    mutable std::map<QString, QString> m_driverFirmwareFiles;

    /// "firmware_update" in the log folder.
    CVRLog m_log;

    // What the pages and the device rows read and do.
public:
    /// Null for an empty slot or an index outside 0..63.
    FirmwareDeviceRecord* GetDeviceRecord(int nDeviceIndex) const;
    bool IsBusy() const { return m_bBusy; }
    const QString& GetRootPath() const { return m_sRootPath; }
    QWidget* GetCurrentPage() const;
    void ShowPage(QWidget* pPage);
    /// Whether the base-station controller reaches the station at that tracked device index.
    static bool IsBaseStationReachable(int nDeviceIndex);
    /// "statuspanel://identifycontroller/?index=N": the controller of slot N shows itself.
    void OpenIdentifyControllerLink(const QString& sLink);
    void IdentifyController(const QString& sSerial);

private:
    void ProceedWithShutdown();
    /// Closes through the wizard's own paths; the window system's close is refused.
    void CloseWizard();
    void EnterState(EFirmwareWizardState eState);
    /// Fills the state page; gives the slot that the state runs next, or none.
    using FollowUpSlot_t = void (CQVRFirmwareWizard::*)();
    FollowUpSlot_t ApplyStatePage(EFirmwareWizardState eState);
    void ScheduleFollowUp(FollowUpSlot_t pfnSlot);
    void StopProbeTimers();
    void LogSchedule(const FirmwareDeviceRecord& record);
    void LogUpdateEntry(int nNumber, const FirmwareUpdateEntry& entry);
    /// The generation of the target's base station, else of the first known one; 0 for none.
    int GetPageBaseStationGeneration() const;
    /// Starts a headset, controller or tracker update from its Start state's check.
    void StartDeviceCheck(QTimer* pProbeTimer, void (CQVRFirmwareWizard::*pfnProbe)());
    void CancelDeviceUpdate(QTimer* pProbeTimer, EFirmwareWizardState eProgressState);
    void StartDeviceUpdate(QTimer* pProbeTimer, EFirmwareWizardState eSuccessState,
                           EFirmwareWizardState eFailState, void (CQVRFirmwareWizard::*pfnNext)());
    void RestartDeviceCheck(EFirmwareWizardState eProgressState, EFirmwareWizardState eStartState);
    /// Waits for a running wired copy to end, and lets it go.
    void FinishWiredUpdateThread();
    bool ReadBoolProperty(uint32_t unDevice, int32_t eProperty, bool* pValue) const;
    bool ReadUint64Property(uint32_t unDevice, int32_t eProperty, uint64_t* pValue) const;
    bool ReadStringProperty(uint32_t unDevice, int32_t eProperty, QString* pValue) const;
    void AddComponentEntry(FirmwareDeviceRecord& record, const char* pchComponent,
                           int32_t eProperty, EFirmwareUpdateType eType, const QString& sRootPath);
    void AddDongleEntries(FirmwareDeviceRecord& record, const QString& sRootPath);
    void AddBaseStationEntries(FirmwareDeviceRecord& record, const QString& sRootPath);
    void AppendBootloaderEntries(FirmwareDeviceRecord& record);
    bool AddRecoveryEntry(FirmwareDeviceRecord& record, const char* pchComponent,
                          EFirmwareUpdateType eType, const QString& sRootPath);
    bool BuildSentrelV3RecoveryPlan(FirmwareDeviceRecord& record, const QString& sRootPath);
    bool BuildDongleV2RecoveryPlan(FirmwareDeviceRecord& record, const QString& sRootPath);

    /// The wizard that Instance() gives; cleared at close.
    static CQVRFirmwareWizard* s_pInstance;
};
