#pragma once

#include "statuspanel/basestations/basestationtypes.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tovask {
class CHidDevice;
}

/// Makes every blocking radio call, on the thread "BaseStationWorker". Each slot answers with
/// exactly one Done signal, also when it fails. The radio library calls back through the
/// listener, on this thread, from inside those calls.
class CQBaseStationControllerWorker : public QObject, public IBaseStationWirelessListener {
    Q_OBJECT

public:
    /// One radio back end (a single ERadioFeature) or none.
    CQBaseStationControllerWorker(uint32_t nRadioFeatures, bool bDetailLogging);
    ~CQBaseStationControllerWorker() override;

    /// The radio, for Cancel from the GUI thread; null before the first Init.
    IBaseStationWireless* GetRadio() const { return m_pRadio.load(); }
    int32_t GetRadioStatus() const { return m_nRadioStatus.load(); }

    /// The hexadecimal digits after "FSX-" of a 12-character name; 0 for any other name.
    static uint32_t GetBS1SerialNumber(const QString& strName);

    // IBaseStationWirelessListener
    void Log(int nLevel, const char* pchText) override;
    void OnFirmwareUpdateProgress(EDFUProgress_t eProgress, int nValue,
                                  int nPercentComplete) override;
    bool EnableBLERadioMode(const char* pchContext) override;
    void DisableBLERadioMode(const char* pchContext) override;
    std::string GetLogFolder() override;

public slots:
    void OnWorker_BluetoothInit();
    void OnWorker_BluetoothShutdown();
    void OnWorker_BluetoothDriverInstall();
    void OnWorker_BaseStationScan(uintptr_t hContext, QString strFilter,
                                  QStringList scanFulfillment, int nTimeoutInSeconds);
    /// Entries "name:state"; answers "name:state:found:success".
    void OnWorker_BaseStationPowerManagement(QStringList addressList);
    void OnWorker_BaseStationReadProperties(uintptr_t hContext, QString strName,
                                            uint32_t nPropertiesMask, bool bRefreshConnection);
    void OnWorker_BaseStationIdentify(uintptr_t hContext, QString strSerial);
    void OnWorker_BaseStationFirmwareUpdate(qulonglong nHardwareId, QString strSerial,
                                            uint32_t nNonce, EBaseStationComponent_t eComponent,
                                            QString strPathToBin);
    void OnWorker_BS2_SetSyncOnBeamChannel(uintptr_t hContext, QString strName, int nSOBChannel);
    void OnWorker_BS2_SetPowerState(uintptr_t hContext, QString strName, EPowerState_t ePowerState);

signals:
    void SIG_BluetoothInitDone();
    void SIG_BluetoothShutdownDone();
    void SIG_BluetoothDriverInstallStarted();
    void SIG_BluetoothDriverInstallDone(bool bSuccess);
    void SIG_BaseStationScanDone(uintptr_t hContext, bool bSuccess,
                                 QVector<BaseStationScan_t> scanResults);
    void SIG_BaseStationPowerManagementDone(QStringList resultList);
    void SIG_BaseStationReadPropertiesDone(uintptr_t hContext, QString strName,
                                           uint32_t nPropertiesMask, bool bSuccess,
                                           QString sJsonResults);
    void SIG_BaseStationIdentifyDone(uintptr_t hContext, QString strName, bool bSuccess);
    void SIG_BaseStationFirmwareUpdateProgress(EDFUProgress_t eProgress, int nPercentComplete);
    void SIG_BaseStationFirmwareUpdateDone(QString strSerial, EBaseStationComponent_t eComponent,
                                           EBaseStationWirelessError_t eWirelessError);
    void SIG_BS2_SetSyncOnBeamChannelDone(uintptr_t hContext, QString strName, int nSOBChannel,
                                          bool bSuccess);
    void SIG_BS2_SetPowerStateDone(uintptr_t hContext, QString strName, EPowerState_t ePowerState,
                                   bool bSuccess);

private:
    /// A station's name resolved by scanning; generation 0 and an empty address when not heard.
    struct ResolvedAddress_t {
        int32_t nGeneration = 0;
        std::string sAddress;
    };

    /// Resolves each name, from the cache or by one scan for the rest, in the order given.
    std::vector<ResolvedAddress_t> ResolveBaseStationAddresses(const QStringList& names);
    void UpdateAddressCache(const std::vector<BaseStationScanRecord>& results);
    bool IsRadioReady() const;
    /// The gate, the resolution of one name and the timed call of a power-state or channel
    /// request; false when any of them fails.
    template <typename Call>
    bool CallOnResolvedStation(const char* pchSlot, const QString& strName, Call&& call);
    /// The headset radio's HID interface, opened when first needed.
    bool OpenRadioHidDevice();
    /// Mode 1 is Bluetooth LE, any other the tracking system's own protocol. True when the mode
    /// report went out through the open HID device.
    bool SetRadioMode(const char* pchTag, int nMode);
    /// Asks the radio for its mode, up to three times: true once it answers Bluetooth LE, false
    /// when it answers otherwise or never.
    bool PollForBleMode();
    void ReleaseRadioHidDevice();
    /// The prefix of the radio library's lines in the base-station log.
    const char* GetLogPrefix() const;

    const uint32_t m_nRadioFeatures;
    bool m_bUpdateInProgress = false;
    /// What Init answered; 0 before it and after Shutdown. Read by the GUI thread too.
    std::atomic<int32_t> m_nRadioStatus{0};
    /// Byte-wise, case-sensitive names.
    std::map<std::string, ResolvedAddress_t> m_addressCache;
    /// Not owned: each library hands out one shared object.
    std::atomic<IBaseStationWireless*> m_pRadio{nullptr};
    const bool m_bDetailLogging;
    std::unique_ptr<tovask::CHidDevice> m_pRadioHidDevice;
    std::string m_sFirmwareUpdateTarget;
    EDFUProgress_t m_eLastProgress = DFUProgress_None;
    int32_t m_nLastProgressValue = 0;
    int32_t m_nLastProgressPercent = 0;
};
