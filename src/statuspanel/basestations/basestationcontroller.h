#pragma once

#include "statuspanel/basestations/basestationtypes.h"
#include "statuspanel/basestations/firmwareupdaterecords.h"
#include "tandril/propertyids.h"
#include "tandril/tracking.h"
#include "vrcore/processlog.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CQBaseStationControllerWorker;
class CQBaseStationAbstractNativeEventFilter;
class CQClockTimer;
class QTimer;

/// A station's stored firmware-update record, of the status app's own settings, group
/// "BaseStationUpdate", one subgroup per station.
struct BaseStationUpdateRecord_t {
    /// The station's serial text, "FSX-" and 8 hexadecimal digits.
    QString sSubgroup;
    /// The station's address in normal operation.
    QString sAddress0;
    /// Its address in update mode: Address0 with the last byte one higher, wrapping.
    QString sAddress1;
    uint64_t nHardwareId = 0;
    int32_t nAttempts = 0;
};

/// The status app's one way to the base stations, on the GUI thread. Each radio operation is a
/// request that is checked against the controller's state and handed by a queued signal to the
/// worker on the thread "BaseStationWorker", which makes the blocking radio call; its answer comes
/// back to a slot here, which updates the records and announces it to every window. A request
/// carries the requester's hContext, which comes back with the answer; each window keeps only
/// answers of its own. The controller writes its own log, "basestation_wireless".
class CQBaseStationController : public QObject {
    Q_OBJECT

public:
    /// Created on first use; lives until the process ends.
    static CQBaseStationController* Instance();

    // Lifetime.
    void Init();
    /// True when a transition was started.
    bool SetActive(bool bActive);
    /// Puts the managed stations into standby unless told not to, and waits, bounded, for the
    /// worker.
    void Shutdown(bool bSkipPowerManagement);
    bool IsInitialized() const { return m_bInitialized; }
    bool IsActive() const { return m_bActive; }
    EBluetoothControllerStatus GetStatus() const { return m_eStatus; }
    /// A list of power-management requests is out.
    bool IsPowerRequestInFlight() const { return m_bPowerRequestInFlight; }

    // Requests; each answers whether it was accepted.
    bool InstallBluetoothDriver();
    bool BaseStationScan(uintptr_t hContext, const QString& strFilter,
                         const QStringList& scanFulfillment, int nTimeoutInSeconds);
    bool BaseStationReadProperties(uintptr_t hContext, const QString& strName,
                                   uint32_t nPropertiesMask, bool bRefreshConnection);
    /// A fresh read of a station that the firmware update now running has just changed: the
    /// update's own question, which the gate lets through while it keeps other requests out.
    bool ReadPropertiesAfterFirmwareUpdate(uintptr_t hContext, const QString& strName,
                                           uint32_t nPropertiesMask);
    bool BaseStationIdentify(uintptr_t hContext, const QString& strSerial);
    bool IdentifyBaseStationByIndex(uintptr_t hContext, int nDeviceIndex);
    bool BS2_SetPowerState(uintptr_t hContext, const QString& strName, EPowerState_t ePowerState);
    bool BS2_SetSyncOnBeamChannel(uintptr_t hContext, const QString& strName, int nChannel);
    /// strSerial may be the station's serial or its radio address.
    bool BaseStationFirmwareUpdate(uint64_t nHardwareId, const QString& strSerial,
                                   EBaseStationComponent_t eComponent, const QString& strBinPath);
    void EndFirmwareUpdate(bool bSystemRestarting);

    // Records. The pointers stay valid until Shutdown.
    void AddOrUpdateBaseStation(int nDeviceIndex);
    void FillBaseStationRecord(BaseStationRecord_t* pRecord, int nDeviceIndex,
                               const std::string& sName, uint64_t nHardwareId, int32_t nNonce);
    BaseStationRecord_t* FindBaseStation(const QString& strName);
    BaseStationRecord_t* FindBaseStationByIndex(int nDeviceIndex);
    void GetBaseStationNames(QStringList& names) const;

    // Power management.
    /// Mode 0 off, 1 switch off, 2 standby. True when a wake request list was sent.
    bool EnablePowerManagement(int nMode);
    void ChangePowerManagementMode(int nMode);
    bool RestartPowerManagement();
    /// True when a wake request was sent.
    bool SetBaseStationPowerManaged(const QString& strName, bool bManaged);
    /// True when a record of that name exists.
    bool ForgetBaseStation(const QString& strName);
    void SetInactivityStandbyBlocked(bool bBlocked) { m_bInactivityStandbyBlocked = bBlocked; }
    bool IsPromotePowerManagementDialogShown() const { return m_pPromoteDialog != nullptr; }
    /// True when the dialog was created and shown.
    bool ShowPromotePowerManagementDialog();
    void LoadPowerManagedBaseStations();
    void SavePowerManagedBaseStations();

    // Properties and power requests built from the records.
    /// True when the record can answer every bit of the mask; fills pResults when given.
    bool AnswerPropertiesFromCache(const QString& strName, uint32_t nPropertiesMask,
                                   Json::Value* pResults);
    /// True when the device's property container was reached.
    bool PublishBaseStationProperties(BaseStationRecord_t* pRecord);
    void RefreshRadioProperties();
    /// True when at least one request was sent; pSent, when given, receives the entries.
    bool RequestPowerState(bool bWake, bool bIncludeFailing, QStringList* pSent);

    // Firmware-update records.
    /// The count after this attempt.
    int RecordFirmwareUpdateAttempt(const QString& strSerial, const QString& strAddress,
                                    uint64_t nHardwareId);
    void ResetFirmwareUpdateAttempts(const QString& strAddress);
    void SetPromptForRecovery(bool bPrompt);
    bool FindFirmwareUpdateRecord(const QString& strKey, BaseStationUpdateRecord_t* pRecord);
    /// By address or serial.
    void RemoveFirmwareUpdateRecord(const QString& strKey);
    bool IsRecoveryPromptPending();

    // Rules, names, texts and icons.
    static void GetKnownHardwareIds(int nGeneration, std::vector<uint64_t>* pIds);
    bool IsBaseStationSupported(int nGeneration, EBaseStationComponent_t eComponent) const;
    static bool IsVersionSupported(int nGeneration, uint64_t nRadioVersion);
    static bool SupportsWirelessIdentify(uint64_t nHardwareId, uint64_t nFirmwareVersion);
    static bool IsGeneration2FirmwareAvailable();
    static bool HeadsetHasGeneration2Features();
    bool HasRadio() const { return m_nRadioFeatures != RadioFeature_None; }
    bool IsLinkBoxRadio() const { return m_nRadioFeatures == RadioFeature_LinkBox; }
    uint32_t GetRadioFeatures() const { return m_nRadioFeatures; }
    static const char* GetComponentName(EBaseStationComponent_t eComponent);
    /// An unknown value gets a text of its own, valid until the next unknown value.
    static const char* GetWirelessErrorName(EBaseStationWirelessError_t eError);
    QString GetStatusText(EBluetoothControllerStatus eStatus) const;
    static QString GetStatusIcon(EBluetoothControllerStatus eStatus);
    static const char* GetRssiIcon(int nRssi);
    /// Ends with a null entry.
    static const char* const* GetHighlightedBaseStations();
    /// Exactly 12 hexadecimal digits; the bytes, when asked for, are stored last pair first.
    static bool ParseRadioAddress(const std::string& sAddress, RadioAddressBytes_t* pBytes);

    /// The base-station log; any thread may write.
    CVRLog& GetLog() { return m_log; }

signals:
    void SIG_BluetoothInit();
    void SIG_BluetoothShutdown();
    void SIG_BluetoothDriverNeedsInstallation(bool bIsUpdate);
    void SIG_ActivationStateChangeCompleted();
    void SIG_BluetoothDriverInstall();
    void SIG_BluetoothDriverInstallStarted();
    void SIG_BluetoothDriverInstallDone(bool bSuccess);
    void SIG_BaseStationDiscovered(int nDeviceIndex);
    void SIG_BaseStationIdentify(uintptr_t hContext, QString strSerial);
    void SIG_BaseStationIdentifyDone(uintptr_t hContext, QString strName, bool bSuccess);
    void SIG_BaseStationScan(uintptr_t hContext, QString strFilter, QStringList scanFulfillment,
                             int nTimeoutInSeconds);
    void SIG_BaseStationScanDone(uintptr_t hContext, bool bSuccess,
                                 QVector<BaseStationScan_t> scanResults);
    void SIG_BaseStationPowerManagementStatusUpdate(EPowerManagementStatusUpdate_t eStatusUpdate);
    void SIG_BaseStationPowerManagement(QStringList addressList);
    void SIG_BaseStationPowerManagementDone();
    void SIG_BaseStationReadProperties(uintptr_t hContext, QString strName,
                                       uint32_t nPropertiesMask, bool bRefreshConnection);
    void SIG_BaseStationReadPropertiesDone(uintptr_t hContext, QString strName,
                                           uint32_t nPropertiesMask, bool bSuccess,
                                           QString sJsonResults);
    void SIG_BaseStationFirmwareUpdateProgress(EDFUProgress_t eProgress, int nPercentComplete);
    void SIG_BaseStationFirmwareUpdate(qulonglong nHardwareId, QString strSerial, uint32_t nNonce,
                                       EBaseStationComponent_t eComponent, QString strBinPath);
    void SIG_BaseStationFirmwareUpdateDone(QString strSerial, EBaseStationComponent_t eComponent,
                                           EBaseStationWirelessError_t eWirelessError);
    void SIG_BS2_SetSyncOnBeamChannel(uintptr_t hContext, QString strName, int nSOBChannel);
    void SIG_BS2_SetSyncOnBeamChannelDone(uintptr_t hContext, QString strName, int nSOBChannel,
                                          bool bSuccess);
    void SIG_BS2_SetPowerState(uintptr_t hContext, QString strName, EPowerState_t ePowerState);
    void SIG_BS2_SetPowerStateDone(uintptr_t hContext, QString strName, EPowerState_t ePowerState,
                                   bool bSuccess);

private slots:
    void OnBluetoothInitDone();
    void OnBluetoothShutdownDone();
    void OnBluetoothDriverInstallStarted();
    void OnBluetoothDriverInstallDone(bool bSuccess);
    void OnNewStatusObjectCreated(int nDeviceIndex);
    void OnPropertyChanged(vr::TrackedDeviceIndex_t nDeviceIndex,
                           vr::ETrackedDeviceProperty eDeviceProperty);
    void OnEnterStandbyMode(vr::TrackedDeviceIndex_t nDeviceIndex);
    void OnLeaveStandbyMode(vr::TrackedDeviceIndex_t nDeviceIndex);
    void OnSystemInactivityTimeout();
    void OnBaseStationScanDone(uintptr_t hContext, bool bSuccess,
                               QVector<BaseStationScan_t> scanResults);
    void OnBaseStationPowerManagementDone(QStringList resultList);
    void OnBaseStationReadPropertiesDone(uintptr_t hContext, QString strName,
                                         uint32_t nPropertiesMask, bool bSuccess,
                                         QString strJsonResults);
    void OnBaseStationIdentifyDone(uintptr_t hContext, QString strName, bool bSuccess);
    void OnBaseStationFirmwareUpdateProgress(EDFUProgress_t eProgress, int nPercentComplete);
    void OnBaseStationFirmwareUpdateDone(QString strSerial, EBaseStationComponent_t eComponent,
                                         EBaseStationWirelessError_t eWirelessError);
    void On_BS2_SetSyncOnBeamChannelDone(uintptr_t hContext, QString strName, int nSOBChannel,
                                         bool bSuccess);
    void On_BS2_SetPowerStateDone(uintptr_t hContext, QString strName, EPowerState_t ePowerState,
                                  bool bSuccess);
    void OnDeviceChanged();
    void OnPromotePowerManagementDialogClosed(bool bEnablePowerManagement);

private:
    CQBaseStationController();
    ~CQBaseStationController() override;

    void CreateWorker();
    void SetStatus(EBluetoothControllerStatus eStatus);
    /// "basestation_wireless" in the log folder, once that is known.
    void OpenLog();
    /// The headset's radio features, then the override setting.
    void ChooseRadio();
    void RemoveRadioWarnings();
    void Activate();
    void Deactivate();
    /// The radio is up: records, power management, then the end of the transition.
    void CompleteReadyActivation();
    void RemoveDeviceChangeFilter();
    /// Tells the worker to shut the radio down and waits for it, bounded.
    void StopRadio(bool bStandbySent);
    /// Ends the link box's helper that this process started.
    void EndLinkHelper();

    // Power management's part in the controller's lifetime, and the request gate it passes.
    /// Init: makes the inactivity timer when "InactivityTimeoutForBaseStations" asks for one.
    void CreateInactivityTimer();
    /// Activation with the radio ready: switches to the stored mode. True when wake requests
    /// went out; their answer then completes the activation.
    bool ApplyStoredPowerManagementMode();
    /// The first step of Shutdown; true when standby requests went out.
    bool RequestShutdownStandby(bool bSkipPowerManagement);
    /// Initialized, active and, unless the request is a firmware update, no update running;
    /// otherwise one line names the operation and the requester's name.
    bool PassesRequestGate(const char* pchOperation, const QString& strName,
                           bool bFirmwareUpdateRequest = false);
    /// Init: an update that did not finish in an earlier run is offered for recovery.
    void RaiseRecoveryPromptWarning();
    /// The stations named by the tracking system that observes them, as the farspire driver
    /// publishes them; empty when that cannot be read.
    QStringList ReadObservedBaseStations() const;
    void MarkScanResults(QVector<BaseStationScan_t>* pResults) const;
    void UpdateRecordFromProperties(BaseStationRecord_t* pRecord, uint32_t nPropertiesMask,
                                    const Json::Value& properties);

    bool m_bInitialized = false;
    bool m_bPowerRequestInFlight = false;
    bool m_bTransition = false;
    bool m_bActive = false;
    bool m_bShutdownPending = false;
    bool m_bFirmwareUpdate = false;
    bool m_bInactivityStandbyBlocked = false;
    bool m_bActivatedAtStartup = false;
    bool m_bStartupWakePending = false;
    bool m_bInactivityStandby = false;
    uint32_t m_nRadioFeatures = RadioFeature_None;
    EBluetoothControllerStatus m_eStatus = BluetoothControllerStatus_None;
    QThread m_workerThread;
    /// Lives in m_workerThread once made.
    CQBaseStationControllerWorker* m_pWorker = nullptr;
    /// In the order of discovery, never reordered.
    std::vector<std::unique_ptr<BaseStationRecord_t>> m_records;
    CVRLog m_log;
    /// Reads the os layer's timer clock.
    CQClockTimer* m_pInactivityTimer = nullptr;
    int32_t m_nPowerManagementMode = 0;
    /// The stored update records and the attempts of stations that cannot have one; the worker
    /// uses them too.
    CFirmwareUpdateRecords m_updateRecords;
    /// Present while a firmware update runs.
    CQBaseStationAbstractNativeEventFilter* m_pDeviceChangeFilter = nullptr;
    /// The promote-power-management dialog while it is shown.
    QObject* m_pPromoteDialog = nullptr;
};
