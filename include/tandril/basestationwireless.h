#pragma once

// The radio interface through which the status app drives the tracking base stations. Two
// libraries offer it: our own link-box library, which the status app links, and the headset
// radio's library, which is loaded by name. Both are built against this one declaration: the
// order of the slots, the order of their arguments and the two fields of the result are a calling
// contract, so nothing here is reordered or widened. Every operation blocks until it is done, on
// the caller's thread; Cancel may come from any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}

/// The category of a radio operation's result; the status app names them for its log.
enum EBaseStationWirelessError_t : int32_t {
    BaseStationWireless_Success = 0,
    BaseStationWireless_Error = 1,
    BaseStationWireless_InvalidArgument = 2,
    BaseStationWireless_FailedToAcquireRadio = 3,
    BaseStationWireless_InvalidTargetAdapter = 4,
    BaseStationWireless_InvalidTargetAddress = 5,
    BaseStationWireless_InvalidPropertyQuery = 6,
    BaseStationWireless_DFUError_VersionRejected = 7,
    BaseStationWireless_DFUError_NonceRejected = 8,
    BaseStationWireless_DFUError_PairingLockout = 9,
    BaseStationWireless_DFUError_USBConnected = 10,
    BaseStationWireless_DFUError_BaseStuckInDFU = 11,
    BaseStationWireless_DFUError_BaseNeedsPowerCycle = 12,
    BaseStationWireless_NRF_RPC_Error = 13,
};

/// What a firmware update writes.
enum EBaseStationComponent_t : int32_t {
    BaseStationComponent_None = 0,
    BaseStationComponent_Bootloader = 1,
    BaseStationComponent_MCU = 2,
    BaseStationComponent_Radio = 3,
};

/// The stage of a second-generation firmware transfer, as the listener hears it.
enum EDFUProgress_t : int32_t {
    DFUProgress_None = 0,
    DFUProgress_UpdateStarted = 1,
    DFUProgress_InitPacket = 2,
    DFUProgress_FirmwareImage = 3,
    DFUProgress_SearchStarted = 4,
    DFUProgress_SearchEnded = 5,
};

/// A base station's power state; the stored power-management entries use the same numbers.
enum EPowerState_t : int32_t {
    PowerState_Off = 0,
    PowerState_On = 1,
    PowerState_Standby = 2,
};

/// What Init of the link-box library answers. The headset radio's library has codes of its own:
/// 245 ready, 200 or 300 no radio device.
enum ELinkStatus : int32_t {
    LinkStatus_None = 0,
    LinkStatus_ProgramNotFound = 100,
    LinkStatus_ExecuteFailed = 101,
    LinkStatus_VersionUnsupported = 102,
    LinkStatus_DriverVersionUnreadable = 103,
    LinkStatus_StatusUnreadable = 104,
    LinkStatus_LinkBoxNotConnected = 105,
    LinkStatus_DriverVersionInvalid = 106,
    LinkStatus_DriverNotInstalled = 107,
    LinkStatus_DriverOutdated = 108,
    LinkStatus_Ready = 109,
    LinkStatus_CommunicationFailed = 110,
    LinkStatus_Running = 111,
    LinkStatus_Stopped = 112,
    LinkStatus_Unknown = 113,
};

/// Returned by value by every operation from InstallDriver on. Callers read only eError;
/// nDetail is the library's own code behind it, 0 where none applies.
struct BaseStationWirelessResult_t {
    EBaseStationWirelessError_t eError;
    int32_t nDetail;
};
static_assert(sizeof(BaseStationWirelessResult_t) == 8);

/// One base station heard by a scan.
struct BaseStationScanRecord {
    /// 1 first generation, 2 second generation ("FSX-" names), other values other devices.
    int32_t nKind = 0;
    std::string sName;
    /// 12 upper-case hexadecimal digits.
    std::string sAddress;
    /// Empty when the advertisement has none.
    std::string sManufacturer;
    /// The name or address asked for that this station satisfied; empty when none.
    std::string sMatchedCandidate;
    /// dBm, averaged over the sightings.
    int32_t nRssi = 0;
    int32_t nSightings = 0;
};

/// Given by the host. The library calls it from inside its operations, on their thread.
class IBaseStationWirelessListener {
public:
    /// Level 0 information, 1 detail (the host may drop it), 2 warning, 3 error.
    virtual void Log(int nLevel, const char* pchText) = 0;
    /// Percent is 0 to 100.
    virtual void OnFirmwareUpdateProgress(EDFUProgress_t eProgress, int nValue,
                                          int nPercentComplete) = 0;
    /// Around its Bluetooth LE work, the headset radio's library asks for the radio's mode.
    virtual bool EnableBLERadioMode(const char* pchContext) = 0;
    virtual void DisableBLERadioMode(const char* pchContext) = 0;
    virtual std::string GetLogFolder() = 0;

protected:
    ~IBaseStationWirelessListener() = default;
};

/// Each library hands out one object that lives until the process ends; the host never
/// deletes it.
class IBaseStationWireless {
public:
    /// Null stops logging and the log-folder question.
    virtual void SetListener(IBaseStationWirelessListener* pListener) = 0;
    /// Aborts the operation that runs and every later one until Shutdown and a new Init.
    virtual void Cancel() = 0;
    /// The options are empty, "-internal" (the headset's radio) or "-external".
    virtual int32_t Init(const std::string& sOptions) = 0;
    virtual void Shutdown() = 0;
    virtual BaseStationWirelessResult_t InstallDriver() = 0;
    /// nStopRule 0 ends the scan once every candidate was heard, 1 at the first one. The
    /// results, strongest first, are filled also when the result is not a success.
    virtual BaseStationWirelessResult_t BS_Scan(const std::string& sNameFilter,
                                                const std::vector<std::string>& candidates,
                                                int nStopRule, int nTimeoutInSeconds,
                                                std::vector<BaseStationScanRecord>* pResults) = 0;
    /// Fills an object keyed by the decimal value of each property bit of the mask.
    virtual BaseStationWirelessResult_t
    BS_ReadProperties(int nGeneration, const std::string& sAddress, uint32_t unSerialNumber,
                      uint32_t unPropertyMask, bool bRefreshConnection,
                      Json::Value* pProperties) = 0;
    virtual BaseStationWirelessResult_t BS1_PowerManagement(const std::string& sAddress,
                                                            uint32_t unSerialNumber,
                                                            EPowerState_t ePowerMode) = 0;
    virtual BaseStationWirelessResult_t BS1_Identify(const std::string& sAddress,
                                                     uint32_t unSerialNumber) = 0;
    virtual BaseStationWirelessResult_t BS1_PerformDFU(const std::string& sAddress,
                                                       uint32_t unSerialNumber,
                                                       EBaseStationComponent_t eComponent,
                                                       const std::string& sFirmwarePath) = 0;
    virtual BaseStationWirelessResult_t BS2_SetPowerState(const std::string& sAddress,
                                                          EPowerState_t ePowerState) = 0;
    virtual BaseStationWirelessResult_t BS2_SetSyncOnBeamChannel(const std::string& sAddress,
                                                                 int nChannel) = 0;
    virtual BaseStationWirelessResult_t BS2_Identify(const std::string& sAddress) = 0;
    /// A nonce of 0xFFFFFFFF says the station already waits in its update mode; bRestart false
    /// continues an interrupted transfer.
    virtual BaseStationWirelessResult_t BS2_PerformDFU(const std::string& sAddress, int32_t nNonce,
                                                       const std::string& sPackagePath,
                                                       bool bRestart) = 0;

protected:
    ~IBaseStationWireless() = default;
};

/// The link-box library's one export; the argument is ignored (the host passes 0).
extern "C" IBaseStationWireless* PylonRadio_GetBaseStationWirelessInterface(int nUnused);
