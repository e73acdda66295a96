#pragma once

// What crosses between the base-station controller (GUI thread), its worker ("BaseStationWorker")
// and the base-station windows. Everything that a queued signal carries is a registered
// meta-type, copied by value.

#include "tandril/basestationwireless.h"

#include <QMetaType>
#include <QVector>

#include <array>
#include <cstdint>
#include <string>

/// What the controller announces with SIG_BaseStationPowerManagementStatusUpdate.
enum EPowerManagementStatusUpdate_t : int32_t {
    PowerManagementStatusUpdate_StartupWake = 0,
    PowerManagementStatusUpdate_ShutdownStandby = 1,
    PowerManagementStatusUpdate_InactivityStandby = 2,
    PowerManagementStatusUpdate_ActivityWake = 3,
};

/// Which radio the controller drives; a value with several bits set binds none.
enum ERadioFeature : uint32_t {
    RadioFeature_None = 0,
    RadioFeature_LinkBox = 1,
    RadioFeature_Internal = 2,
    RadioFeature_External = 4,
};

/// The controller's state as the user sees it; 1 to 12 are named by their translation tokens.
enum EBluetoothControllerStatus : int32_t {
    BluetoothControllerStatus_None = 0,
    BluetoothControllerStatus_ServiceNotFound = 1,
    BluetoothControllerStatus_ServiceError = 2,
    BluetoothControllerStatus_LinkBoxNotDetected = 3,
    BluetoothControllerStatus_NoBluetoothDevice = 4,
    BluetoothControllerStatus_NoBluetoothDeviceUpdateNeeded = 5,
    BluetoothControllerStatus_BluetoothDriverNotInstalled = 6,
    BluetoothControllerStatus_BluetoothDriverNeedsUpdate = 7,
    BluetoothControllerStatus_BluetoothDriverInstalling = 8,
    BluetoothControllerStatus_Connecting = 9,
    BluetoothControllerStatus_Disconnecting = 10,
    BluetoothControllerStatus_FailedConnection = 11,
    BluetoothControllerStatus_Connected = 12,
};

/// The properties that a read asks for; the answer is keyed by each bit's decimal value.
enum EBaseStationProperty : uint32_t {
    BaseStationProperty_BS1Address = 0x1,
    BaseStationProperty_BS1RadioVersion = 0x2,
    BaseStationProperty_BS2Address = 0x10,
    BaseStationProperty_FirmwareVersion = 0x20,
    BaseStationProperty_BootloaderVersion = 0x40,
    BaseStationProperty_McuVersion = 0x80,
    BaseStationProperty_RadioVersion = 0x100,
    BaseStationProperty_HardwareRevision = 0x200,
    BaseStationProperty_Manufacturer = 0x400,
    BaseStationProperty_Model = 0x800,
    BaseStationProperty_SerialText = 0x1000,
    BaseStationProperty_PowerState = 0x2000,
    BaseStationProperty_SyncOnBeamChannel = 0x4000,
    /// Not a property: the controller answers such a request from its records.
    BaseStationProperty_AnswerFromRecords = 0x80000000u,
};

/// The controller's own property queries.
inline constexpr uint32_t k_unBS1RecordProperties = 0x3;
inline constexpr uint32_t k_unBS2RecordProperties = 0x1FF0;

/// One base station heard by a scan, as the windows see it. The worker fills the fields up to
/// nHits; the controller the rest.
struct BaseStationScan_t {
    /// 1 first generation, 2 second generation ("FSX-" and 8 hex digits, or "FSX-DFU").
    int32_t nKind = 0;
    std::string strName;
    /// 12 hexadecimal digits, in text order.
    std::string strAddress;
    std::string strManufacturer;
    /// For the first generation it may hold the station's "FSX-" name.
    std::string strSerial;
    /// dBm.
    int32_t nRssi = 0;
    int32_t nHits = 0;
    /// The tracking system observes the station now.
    bool bTracked = false;
    /// -1 when the station is no tracked device.
    int32_t nDeviceIndex = -1;
    /// First generation: the "FSX-" name that the tracking system reports.
    std::string strTrackedName;
};

/// The controller's knowledge of one base station. The controller owns every record, GUI thread
/// only; a record lives until the controller shuts down.
struct BaseStationRecord_t {
    /// -1 while the station is no tracked device.
    int32_t nDeviceIndex = -1;
    /// "FSX-" and 8 hexadecimal digits.
    std::string sSerial;
    /// The device's hardware revision; 0 when unknown.
    uint64_t nHardwareId = 0;
    /// The firmware manifest's "Radio" version for nHardwareId; 0 when none.
    uint64_t nManifestRadioVersion = 0;
    /// 1 or 2; 0 unknown.
    int32_t nGeneration = 0;
    int32_t nNonce = 0;
    bool bPowerRequestPending = false;
    /// Since the last reset.
    int32_t nPowerRequestCount = 0;
    /// Not 0 while the controller's own property query is out.
    int32_t nPropertyQueryPending = 0;
    bool bPowerManaged = true;
    bool bForgotten = false;
    /// The stored power-managed list must be written again.
    bool bDirty = false;
    /// EBaseStationProperty bits that have a value.
    uint32_t nValidProperties = 0;
    uint64_t nRadioVersion = 0;
    uint64_t nBootloaderVersion = 0;
    uint64_t nMcuVersion = 0;
    std::string sFirmwareVersion;
    /// Manufacturer, model, hardware revision and serial text, joined with ", ".
    std::string sProduct;
    std::string sAddress;
    std::string sHardwareRevision;
    std::string sManufacturer;
    std::string sModel;
    std::string sSerialText;
    /// Seconds since start.
    double fLastFailureTime = 0;
    double fLastSuccessTime = 0;
    /// Consecutive failed contacts.
    int32_t nFailureCount = 0;

    /// A contact was tried and the last one failed.
    bool HasContactFailure() const;
    /// So that the station is tried again.
    void ClearContactHistory();
};

/// 1 or 2 by the hardware id; 0 for every other id.
int GetBaseStationGeneration(uint64_t nHardwareId);

/// A radio address: 12 hexadecimal digits. The bytes are stored last pair first.
using RadioAddressBytes_t = std::array<uint8_t, 6>;

Q_DECLARE_METATYPE(EBaseStationComponent_t)
Q_DECLARE_METATYPE(EBaseStationWirelessError_t)
Q_DECLARE_METATYPE(EDFUProgress_t)
Q_DECLARE_METATYPE(EPowerManagementStatusUpdate_t)
Q_DECLARE_METATYPE(EPowerState_t)
Q_DECLARE_METATYPE(BaseStationScan_t)

/// Registers, once, every type of this file under the names that the string form of connect
/// spells ("QVector< BaseStationScan_t >" among them), and "uint16_t", "uint32_t" and
/// "uintptr_t", which Qt does not name for itself on LP64.
void RegisterBaseStationMetaTypes();
