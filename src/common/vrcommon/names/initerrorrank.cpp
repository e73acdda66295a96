/*
 * Sorts init errors into a few ranks with a switch, and lets a caller that goes through several
 * errors keep the highest-ranked one in two variables of its own. The rank is stored beside the
 * error, so a new error is compared with a number and the old one need not be ranked again. No
 * state is kept here between calls, so the caller sets both variables before its first call.
 */
#include "vrcommon/names/initerrorrank.h"

using namespace vr;

namespace {

/// The more an error tells the user about what to mend, the higher it ranks.
int32_t Rank(EVRInitError eError) {
    switch (eError) {
    // These sit below the 0 of an unlisted error, so they give way to an error from any other
    // case. A caller that starts its rank at -1 never has them stored, since the comparison is
    // strict.
    case VRInitError_None:
    case VRInitError_Unknown:
        return -1;
    case VRInitError_Init_HmdNotFound:
    case VRInitError_Init_HmdDriverIdIsNone:
    case VRInitError_Init_HmdNotFoundPresenceFailed:
    case VRInitError_Driver_HmdDriverIdOutOfBounds:
        return 1;
    case VRInitError_Driver_NotCalibrated:
    case VRInitError_Driver_CalibrationInvalid:
    case VRInitError_Driver_HmdDisplayNotFound:
    case VRInitError_Driver_WirelessHmdNotConnected:
    case VRInitError_VendorSpecific_OculusLinkNotEnabled:
        return 2;
    case VRInitError_Driver_HmdDisplayMirrored:
    case VRInitError_Driver_HmdDisplayNotFoundLaptop:
        return 3;
    case VRInitError_Init_ZentraNeedsNewDrivers:
    case VRInitError_Init_ZentraStartupTimedOut:
    case VRInitError_Init_CouldNotStartZentra:
    case VRInitError_Init_ZentraClientInitFailed:
    case VRInitError_Init_ZentraClientStartFailed:
    case VRInitError_Driver_RuntimeOutOfDate:
    case VRInitError_Driver_TrackedDeviceInterfaceUnknown:
    case VRInitError_Driver_PeerDriverNotInstalled:
    case VRInitError_Compositor_CannotDRMLeaseDisplay:
    case VRInitError_Compositor_CannotConnectToDisplayServer:
    case VRInitError_Compositor_GnomeNoDRMLeasing:
    case VRInitError_VendorSpecific_UnableToConnectToOculusRuntime:
    case VRInitError_VendorSpecific_WindowsNotInDevMode:
    case VRInitError_VendorSpecific_HmdFound_CantOpenDevice:
    case VRInitError_VendorSpecific_HmdFound_UnableToRequestConfigStart:
    case VRInitError_VendorSpecific_HmdFound_NoStoredConfig:
    case VRInitError_VendorSpecific_HmdFound_ConfigTooBig:
    case VRInitError_VendorSpecific_HmdFound_ConfigTooSmall:
    case VRInitError_VendorSpecific_HmdFound_UnableToInitZLib:
    case VRInitError_VendorSpecific_HmdFound_CantReadFirmwareVersion:
    case VRInitError_VendorSpecific_HmdFound_ConfigFailedSanityCheck:
    case VRInitError_VendorSpecific_OculusRuntimeBadInstall:
    case VRInitError_VendorSpecific_HmdFound_UnexpectedConfiguration_1:
    case VRInitError_VendorSpecific_Tethra_OutdatedDriverMESA:
    case VRInitError_VendorSpecific_Tethra_OutdatedDriverNVIDIA:
    case VRInitError_VendorSpecific_Tethra_NoVideoSupport:
        return 4;
    // An unlisted error still beats None and Unknown, but loses to those ranked 1 to 4.
    default:
        return 0;
    }
}

} // namespace

void UpdateWorstInitError(EVRInitError* peWorstError, int32_t* pnWorstRank, EVRInitError eError) {
    const int32_t nRank = Rank(eError);
    // On a tie the earlier error stays. From a start of -1, Init_HmdNotFound (1), an unlisted
    // error (0), Driver_NotCalibrated (2) and Driver_CalibrationInvalid (2) end with
    // Driver_NotCalibrated.
    if (peWorstError && pnWorstRank && nRank > *pnWorstRank) {
        *pnWorstRank = nRank;
        *peWorstError = eError;
    }
}
