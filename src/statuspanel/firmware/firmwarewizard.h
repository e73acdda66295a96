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
    /// The notice that a second-generation update needs the wireless services.
    void ShowWirelessServicesRequired();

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
    EFirmwareFailure CheckFirmwareFile(const FirmwareDeviceRecord& record,
                                       const QString& sComponent, QString* pPath) const;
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

    /// The wired copy; the window waits for it before it closes.
    std::unique_ptr<CQBaseStationWiredUpdateThread> m_pWiredUpdateThread;

    std::array<std::unique_ptr<FirmwareDeviceRecord>, k_unDeviceSlots> m_devices;
    /// Points into m_devices, or at m_pAddressedBaseStation.
    FirmwareDeviceRecord* m_pTarget = nullptr;
    std::unique_ptr<FirmwareDeviceRecord> m_pAddressedBaseStation;

    /// "firmware_update" in the log folder.
    CVRLog m_log;
};
