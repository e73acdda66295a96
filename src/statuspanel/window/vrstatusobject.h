#pragma once

#include "statuspanel/window/statuscodes.h"
#include "statuspanel/window/vrstate.h"
#include "tandril/geometry.h"

#include <QObject>
#include <QString>

#include <cstdint>

/// The state and warnings of the whole system or of one device, decided anew at each status
/// check. The status controller owns every status object and deletes them after a restart, so
/// nobody keeps a pointer to one across checks. GUI thread only.
class CQVRStatusObject : public QObject {
    Q_OBJECT

public:
    /// True when the resulting state is Ready; announces a change with SIG_StatusChanged.
    virtual bool SetState(EStatusError eCode, int32_t nDetail);
    virtual vr::EVRState GetVRState() const;
    virtual EStatusError GetStateCode() const;
    virtual int32_t GetStateDetail() const;
    virtual uint64_t GetWarnings() const;
    /// The bit is widened with its sign to the 64-bit set.
    virtual void AddWarning(int32_t nBit);
    virtual void RemoveWarning(int32_t nBit);
    /// The name that the warning log lines show: empty for the system.
    virtual QString GetLogName() const;
    virtual bool HasWarnings() const;
    /// The play area's calibration state, which the system status holds for every object.
    virtual int32_t GetChaperoneState() const;
    virtual void SetFarspireEvent(EFarspireEvent eEvent);
    EFarspireEvent GetFarspireEvent() const { return m_eFarspireEvent; }
    /// The next SetState announces its state even when that is the one held.
    void AnnounceNextState() { m_bChanged = true; }

public slots:
    virtual void OnFirstCheck();
    virtual void OnStatusChecked();

signals:
    void SIG_StatusChanged();

protected:
    explicit CQVRStatusObject(QObject* pParent = nullptr);

    /// A warning bit changed since the last SetState, which then announces a change.
    bool m_bChanged = true;
    EStatusError m_eStateCode = Error_None;
    vr::EVRState m_eLevel = vr::VRState_Ready;
    int32_t m_nStateDetail = 0;
    uint64_t m_ulWarnings = 0;
    EFarspireEvent m_eFarspireEvent = Farspire_None;
    bool m_bFirstCheckPending = true;
};

/// One tracked device's status, by its device index 0 to 63. Its reads go through the status
/// controller's pose table and property accessors.
class CQVRTrackedObjectStatus : public CQVRStatusObject {
    Q_OBJECT

public:
    /// The controller gives the index right after construction.
    explicit CQVRTrackedObjectStatus(int32_t nDeviceIndex);

    vr::EVRState GetVRState() const override;
    QString GetLogName() const override;

    int32_t GetDeviceIndex() const { return m_nDeviceIndex; }
    bool IsConnected() const;
    /// True also for a device that is never tracked.
    bool HasValidPose() const;
    /// Device to standing space, as of the last check.
    void GetPose(vr::HmdMatrix34_t* pPose) const;

    /// The error pointer may be null; it gets 6 when the runtime cannot be asked.
    bool GetBoolProperty(int32_t nProperty, int32_t* pnError) const;
    float GetFloatProperty(int32_t nProperty, int32_t* pnError) const;
    int32_t GetInt32Property(int32_t nProperty, int32_t* pnError) const;
    uint64_t GetUint64Property(int32_t nProperty, int32_t* pnError) const;
    QString GetStringProperty(int32_t nProperty, int32_t* pnError) const;

    /// 0 before the first check.
    int32_t GetDeviceClass() const { return m_nDeviceClass; }
    QString GetDeviceClassName() const;
    QString GetName() const { return m_sSerialNumber; }
    uint64_t GetHardwareRevision() const { return m_ulHardwareRevision; }

    /// Cached until invalidated.
    bool NeedsFirmwareUpdate();
    /// For a station whose radio firmware is older than the manifest's.
    void MarkFirmwareUpdateNeeded();
    void RecheckFirmwareUpdate();

public slots:
    void OnFirstCheck() override;
    void OnStatusChecked() override;

private:
    /// Serial number, revision, maker and model; a property that cannot be read stays empty.
    void ReadIdentity();

    int32_t m_nDeviceIndex = -1;
    QString m_sSerialNumber;
    /// The serial's value as 8 upper-case hexadecimal digits.
    QString m_sSerialHex;
    /// The digits behind the serial's first "-", read as hexadecimal; 0 when they are none.
    uint32_t m_unSerialValue = 0;
    /// 1 headset, 2 controller, 3 generic tracker, 4 base station.
    int32_t m_nDeviceClass = 0;
    uint64_t m_ulHardwareRevision = 0;
    QString m_sManufacturer;
    QString m_sModelNumber;
    bool m_bNeedsFirmwareUpdate = false;
    bool m_bFirmwareAnswerValid = false;
    /// The next check sets or clears the firmware warning from m_bNeedsFirmwareUpdate.
    bool m_bFirmwareWarningUpdateRequested = false;
    /// Not 0: every check sets this code instead of looking at the device.
    int32_t m_nForcedStateCode = 0;
    /// Whether the no-pose warning is managed at all.
    bool m_bPoseWarningEnabled = true;
};
