#pragma once

// The firmware wizard's states, the kinds of update step and the failures. The wizard's log names
// each by its token, the state page shows the step's display token, and the failure page picks
// its texts by the failure; each list below is the one place that pairs them.

#include <array>
#include <cstdint>

enum EFirmwareWizardState : int32_t {
    FirmwareWizard_State_DeviceOverview = 0,
    FirmwareWizard_State_ShutdownVRApps = 1,
    /// Named only; never entered.
    FirmwareWizard_State_WaitForLumetraPaused = 2,
    /// The first state and the one after close.
    FirmwareWizard_State_Closed = 3,
    FirmwareWizard_State_Headset_Start = 4,
    FirmwareWizard_State_Headset_Progress = 5,
    FirmwareWizard_State_Headset_Success = 6,
    FirmwareWizard_State_Headset_Fail = 7,
    FirmwareWizard_State_Controller_Start = 8,
    FirmwareWizard_State_Controller_Progress = 9,
    FirmwareWizard_State_Controller_Success = 10,
    FirmwareWizard_State_Controller_Fail = 11,
    FirmwareWizard_State_BaseStation_Start = 12,
    FirmwareWizard_State_BaseStation_WiredStart = 13,
    FirmwareWizard_State_BaseStation_WiredProgress = 14,
    FirmwareWizard_State_BaseStation_WiredSuccess = 15,
    FirmwareWizard_State_BaseStation_WiredFail = 16,
    FirmwareWizard_State_BaseStation_WirelessStart = 17,
    FirmwareWizard_State_BaseStation_WirelessProgress = 18,
    FirmwareWizard_State_BaseStation_WirelessSuccess = 19,
    FirmwareWizard_State_BaseStation_WirelessFail = 20,
    FirmwareWizard_State_GenericTracker_Start = 21,
    FirmwareWizard_State_GenericTracker_Progress = 22,
    FirmwareWizard_State_GenericTracker_Success = 23,
    FirmwareWizard_State_GenericTracker_Fail = 24,
};

/// The log's tokens, by value; others print as "Unknown State (%1)".
inline constexpr std::array<const char*, 25> k_firmwareWizardStateTokens{
    "FirmwareWizard_State_DeviceOverview",
    "FirmwareWizard_State_ShutdownVRApps",
    "FirmwareWizard_State_WaitForLumetraPaused",
    "FirmwareWizard_State_Closed",
    "FirmwareWizard_State_Headset_Start",
    "FirmwareWizard_State_Headset_Progress",
    "FirmwareWizard_State_Headset_Success",
    "FirmwareWizard_State_Headset_Fail",
    "FirmwareWizard_State_Controller_Start",
    "FirmwareWizard_State_Controller_Progress",
    "FirmwareWizard_State_Controller_Success",
    "FirmwareWizard_State_Controller_Fail",
    "FirmwareWizard_State_BaseStation_Start",
    "FirmwareWizard_State_BaseStation_WiredStart",
    "FirmwareWizard_State_BaseStation_WiredProgress",
    "FirmwareWizard_State_BaseStation_WiredSuccess",
    "FirmwareWizard_State_BaseStation_WiredFail",
    "FirmwareWizard_State_BaseStation_WirelessStart",
    "FirmwareWizard_State_BaseStation_WirelessProgress",
    "FirmwareWizard_State_BaseStation_WirelessSuccess",
    "FirmwareWizard_State_BaseStation_WirelessFail",
    "FirmwareWizard_State_GenericTracker_Start",
    "FirmwareWizard_State_GenericTracker_Progress",
    "FirmwareWizard_State_GenericTracker_Success",
    "FirmwareWizard_State_GenericTracker_Fail",
};

/// The states in which an update runs; entering any other clears the busy flag.
inline constexpr std::array<EFirmwareWizardState, 5> k_firmwareProgressStates{
    FirmwareWizard_State_Headset_Progress,
    FirmwareWizard_State_Controller_Progress,
    FirmwareWizard_State_BaseStation_WiredProgress,
    FirmwareWizard_State_BaseStation_WirelessProgress,
    FirmwareWizard_State_GenericTracker_Progress,
};

enum EFirmwareUpdateType : uint32_t {
    FirmwareWizard_UpdateType_Unknown = 0,
    FirmwareWizard_UpdateType_SentrelUpdate = 1,
    FirmwareWizard_UpdateType_SentrelFPGAUpdate = 2,
    FirmwareWizard_UpdateType_SentrelRecovery = 3,
    FirmwareWizard_UpdateType_DongleUpdate = 4,
    FirmwareWizard_UpdateType_DongleV2Update = 5,
    FirmwareWizard_UpdateType_CameraUpdate = 6,
    FirmwareWizard_UpdateType_CameraRecovery = 7,
    FirmwareWizard_UpdateType_RadioUpdate = 8,
    FirmwareWizard_UpdateType_VRCUpdate = 9,
    FirmwareWizard_UpdateType_DisplayUpdate = 10,
    FirmwareWizard_UpdateType_DisplayFPGAUpdate = 11,
    FirmwareWizard_UpdateType_AudioUpdate = 12,
    FirmwareWizard_UpdateType_EnterBootloaderMode = 13,
    FirmwareWizard_UpdateType_ExitBootloaderMode = 14,
    FirmwareWizard_UpdateType_BaseStationWiredMCUUpdate = 15,
    FirmwareWizard_UpdateType_BaseStationWirelessBootloaderUpdate = 16,
    FirmwareWizard_UpdateType_BaseStationWirelessRadioUpdate = 17,
    FirmwareWizard_UpdateType_BaseStationWirelessMCUUpdate = 18,
    FirmwareWizard_UpdateType_AudioBridgeUpdate = 19,
    FirmwareWizard_UpdateType_ImageBridgeUpdate = 20,
    FirmwareWizard_UpdateType_SentrelV3Recovery = 21,
    FirmwareWizard_UpdateType_SentrelV3PeripheralUpdate = 22,
};

struct FirmwareUpdateTypeTokens_t {
    /// For the log; others print as "Unknown Update (%1)".
    const char* pchNameToken;
    /// The step's name on the state page; empty for Unknown.
    const char* pchDisplayToken;
};

/// By value. Some steps share a display token, and the last shows its name token.
inline constexpr std::array<FirmwareUpdateTypeTokens_t, 23> k_firmwareUpdateTypeTokens{{
    {"FirmwareWizard_UpdateType_Unknown", ""},
    {"FirmwareWizard_UpdateType_SentrelUpdate", "FirmwareWizard_SentrelUpdate"},
    {"FirmwareWizard_UpdateType_SentrelFPGAUpdate", "FirmwareWizard_SentrelFPGAUpdate"},
    {"FirmwareWizard_UpdateType_SentrelRecovery", "FirmwareWizard_SentrelRecovery"},
    {"FirmwareWizard_UpdateType_DongleUpdate", "FirmwareWizard_DongleUpdate"},
    {"FirmwareWizard_UpdateType_DongleV2Update", "FirmwareWizard_DongleUpdate"},
    {"FirmwareWizard_UpdateType_CameraUpdate", "FirmwareWizard_CameraUpdate"},
    {"FirmwareWizard_UpdateType_CameraRecovery", "FirmwareWizard_CameraRecovery"},
    {"FirmwareWizard_UpdateType_RadioUpdate", "FirmwareWizard_RadioUpdate"},
    {"FirmwareWizard_UpdateType_VRCUpdate", "FirmwareWizard_VRCUpdate"},
    {"FirmwareWizard_UpdateType_DisplayUpdate", "FirmwareWizard_DisplayUpdate"},
    {"FirmwareWizard_UpdateType_DisplayFPGAUpdate", "FirmwareWizard_DisplayFPGAUpdate"},
    {"FirmwareWizard_UpdateType_AudioUpdate", "FirmwareWizard_AudioUpdate"},
    {"FirmwareWizard_UpdateType_EnterBootloaderMode", "FirmwareWizard_EnterBootloaderMode"},
    {"FirmwareWizard_UpdateType_ExitBootloaderMode", "FirmwareWizard_ExitBootloaderMode"},
    {"FirmwareWizard_UpdateType_BaseStationWiredMCUUpdate", "FirmwareWizard_SentrelDiskUpdate"},
    {"FirmwareWizard_UpdateType_BaseStationWirelessBootloaderUpdate",
     "FirmwareWizard_BaseStationBluetoothBootloaderUpdate"},
    {"FirmwareWizard_UpdateType_BaseStationWirelessRadioUpdate",
     "FirmwareWizard_BaseStationBluetoothRadioUpdate"},
    {"FirmwareWizard_UpdateType_BaseStationWirelessMCUUpdate",
     "FirmwareWizard_BaseStationBluetoothMCUUpdate"},
    {"FirmwareWizard_UpdateType_AudioBridgeUpdate", "FirmwareWizard_AudioBridgeUpdate"},
    {"FirmwareWizard_UpdateType_ImageBridgeUpdate", "FirmwareWizard_ImageBridgeUpdate"},
    {"FirmwareWizard_UpdateType_SentrelV3Recovery", "FirmwareWizard_SentrelRecovery"},
    {"FirmwareWizard_UpdateType_SentrelV3PeripheralUpdate",
     "FirmwareWizard_UpdateType_SentrelV3PeripheralUpdate"},
}};

enum EFirmwareFailure : int32_t {
    FirmwareWizard_Failure_None = 0,
    FirmwareWizard_Failure_Canceled = 1,
    FirmwareWizard_Failure_Timeout = 2,
    FirmwareWizard_Failure_CouldNotGetValue = 3,
    FirmwareWizard_Failure_NoUpdateNecessary = 4,
    FirmwareWizard_Failure_ProcessError = 5,
    FirmwareWizard_Failure_BinNotInManifest = 6,
    FirmwareWizard_Failure_ProcessDidNotStart = 7,
    FirmwareWizard_Failure_TooManyDrives = 8,
    FirmwareWizard_Failure_NoSerialNumber = 9,
    FirmwareWizard_Failure_NoTrackedObject = 10,
    FirmwareWizard_Failure_CouldNotRetrieveConnectedDongleSerialNumber = 11,
    FirmwareWizard_Failure_UpdateStepFailed = 12,
    FirmwareWizard_Failure_CouldNotGetCurrentUpdate = 13,
    FirmwareWizard_Failure_CouldNotStartCurrentUpdate = 14,
    FirmwareWizard_Failure_NoDrive = 15,
    FirmwareWizard_Failure_BinNotOnDisk = 16,
    FirmwareWizard_Failure_CouldNotStartWirelessUpdate = 17,
    FirmwareWizard_Failure_CouldNotRetrieveWirelessProgress = 18,
    FirmwareWizard_Failure_WirelessUpdate = 19,
    FirmwareWizard_Failure_WirelessUpdateNonceRejected = 20,
    FirmwareWizard_Failure_WirelessUpdatePairingLockout = 21,
    FirmwareWizard_Failure_WirelessUpdateVersionRejected = 22,
    FirmwareWizard_Failure_WirelessUpdateUSBConnected = 23,
    FirmwareWizard_Failure_WirelessUpdateBaseStuckInDFU = 24,
    FirmwareWizard_Failure_WirelessUpdateBaseNeedsPowerCycle = 25,
    FirmwareWizard_Failure_BinEmpty = 26,
    FirmwareWizard_Failure_BinDamaged = 27,
    /// The update ran to its end, but the station reports another version than it was to get.
    FirmwareWizard_Failure_WirelessUpdateNotTaken = 28,
};

/// The log's tokens, by value; others print as "Unknown Failure (%1)".
inline constexpr std::array<const char*, 29> k_firmwareFailureTokens{
    "FirmwareWizard_Failure_None",
    "FirmwareWizard_Failure_Canceled",
    "FirmwareWizard_Failure_Timeout",
    "FirmwareWizard_Failure_CouldNotGetValue",
    "FirmwareWizard_Failure_NoUpdateNecessary",
    "FirmwareWizard_Failure_ProcessError",
    "FirmwareWizard_Failure_BinNotInManifest",
    "FirmwareWizard_Failure_ProcessDidNotStart",
    "FirmwareWizard_Failure_TooManyDrives",
    "FirmwareWizard_Failure_NoSerialNumber",
    "FirmwareWizard_Failure_NoTrackedObject",
    "FirmwareWizard_Failure_CouldNotRetrieveConnectedDongleSerialNumber",
    "FirmwareWizard_Failure_UpdateStepFailed",
    "FirmwareWizard_Failure_CouldNotGetCurrentUpdate",
    "FirmwareWizard_Failure_CouldNotStartCurrentUpdate",
    "FirmwareWizard_Failure_NoDrive",
    "FirmwareWizard_Failure_BinNotOnDisk",
    "FirmwareWizard_Failure_CouldNotStartWirelessUpdate",
    "FirmwareWizard_Failure_CouldNotRetrieveWirelessProgress",
    "FirmwareWizard_Failure_WirelessUpdate",
    "FirmwareWizard_Failure_WirelessUpdateNonceRejected",
    "FirmwareWizard_Failure_WirelessUpdatePairingLockout",
    "FirmwareWizard_Failure_WirelessUpdateVersionRejected",
    "FirmwareWizard_Failure_WirelessUpdateUSBConnected",
    "FirmwareWizard_Failure_WirelessUpdateBaseStuckInDFU",
    "FirmwareWizard_Failure_WirelessUpdateBaseNeedsPowerCycle",
    "FirmwareWizard_Failure_BinEmpty",
    "FirmwareWizard_Failure_BinDamaged",
    "FirmwareWizard_Failure_WirelessUpdateNotTaken",
};

/// What a radio update's error category (EBaseStationWirelessError_t) becomes; a category that
/// is not listed, and a pairing code that came through raw, is
/// FirmwareWizard_Failure_WirelessUpdate.
struct WirelessFailure_t {
    int32_t nWirelessError;
    EFirmwareFailure eFailure;
};
inline constexpr std::array<WirelessFailure_t, 7> k_wirelessFailures{{
    // The radio library could not use what it was given: the package cannot be read or is cut
    // short, found before anything went over the air, or the station refused its image as not
    // the one that the package announced.
    {2, FirmwareWizard_Failure_BinDamaged},
    {7, FirmwareWizard_Failure_WirelessUpdateVersionRejected},
    {8, FirmwareWizard_Failure_WirelessUpdateNonceRejected},
    {9, FirmwareWizard_Failure_WirelessUpdatePairingLockout},
    {10, FirmwareWizard_Failure_WirelessUpdateUSBConnected},
    {11, FirmwareWizard_Failure_WirelessUpdateBaseStuckInDFU},
    {12, FirmwareWizard_Failure_WirelessUpdateBaseNeedsPowerCycle},
}};

/// The kind of start that the wizard was asked for. The status app's recovery actions each pass
/// one; the numbers are stored nowhere but are fixed by those callers.
enum EFirmwareRecoveryType : int32_t {
    FirmwareRecovery_None = 0,
    FirmwareRecovery_HMD = 1,
    FirmwareRecovery_Sentrel = 2,
    FirmwareRecovery_Controller = 3,
    FirmwareRecovery_Dongle = 4,
    FirmwareRecovery_DongleV2 = 5,
    FirmwareRecovery_GenericTracker = 6,
    /// A base station picked in the recovery window.
    FirmwareRecovery_BaseStation = 7,
    FirmwareRecovery_SentrelV3 = 8,
    FirmwareRecovery_OnyxaCamera = 9,
};
