#pragma once

#include "statuspanel/window/vrstate.h"

#include <cstdint>

/// Why the system is not ready: 0 when it is; the detail that goes with a code is an error of the
/// connection or of the compositor.
enum EStatusError : int32_t {
    Error_None = 0,
    Error_NoHMDAvailable = -101,
    Error_HMDDoesNotTrack = -102,
    Error_HMDInStandby = -103,
    Error_NoCompositorAvailable = -201,
    Error_CompositorNotFullscreen = -202,
    Error_CompositorNotRunning = -203,
    Error_CompositorTooManyRunning = -204,
    Error_ZentraNotRunning = -205,
    Error_TrackHubNotRunning = -301,
    /// The programs that the system keeps running beside its server, gone after they ran.
    Error_WebHelperNotRunning = -302,
    Error_DashboardNotRunning = -303,
    Error_Chaperone_Error = -401,
    Error_TrackingDevice_NotValid = -501,
    Error_FarspireEvent = -601,
    Error_LumetraServiceNotInstalled = -701,
};

/// Bits of a status object's warnings.
enum EStatusWarning : uint64_t {
    StatusWarning_System_NoQuarnAvailable = 1,
    StatusWarning_System_Chaperone_Warning = 2,
    StatusWarning_TrackingDevice_FirmwareUpdateNeeded = 4,
    StatusWarning_TrackingDevice_NoPose = 8,
    StatusWarning_System_ConnectionRefusedByQuarn = 16,
    StatusWarning_System_NeedDirectModeGraphicsDriverUpdate = 32,
};

/// The "Error_NoHMDAvailable" of a code; empty for one without a name.
const char* GetStatusErrorName(int32_t nCode);
/// The state that a code puts a status object in.
vr::EVRState StatusErrorToVRState(int32_t nCode);

/// A blocking event of the base-station tracking system, as a status object keeps it; 0 none.
enum EFarspireEvent : int32_t {
    Farspire_None = 0,
    Farspire_BasestationFactoryError = 10001,
    Farspire_Disambiguator_TooManyBasestations = 10002,
    Farspire_Disambiguator_TdmConfigurationError = 10003,
    Farspire_Optical_Basestation_Sync_Warning = 10004,
    Farspire_BasestationSingleBaseModeHint = 10005,
    Farspire_BasestationSingleLaserFailed = 10006,
    Farspire_Disambiguator_TdmMasterBaseInSlaveMode = 10007,
    Farspire_BasestationInternalFault_01 = 10008,
    Farspire_BasestationInternalFault_02 = 10009,
    Farspire_BasestationInternalFault_03 = 10010,
    Farspire_BasestationInternalFault_04 = 10011,
    Farspire_BasestationInternalFault_05 = 10012,
    Farspire_BasestationInternalFault_06 = 10013,
    Farspire_BasestationInternalFault_07 = 10014,
    Farspire_RecommendControllerUpgradeOverUsb = 10016,
    /// Two stations share a channel; the event's value is the channel, counted from 0.
    Farspire_BasestationsSyncOnBeamChannelConflict = 10017,
};
