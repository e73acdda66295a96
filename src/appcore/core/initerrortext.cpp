#include "appcore/core/initerrortext.h"

#include "vrcommon/names/enumnames.h"

#include <algorithm>
#include <iterator>

using namespace vr;

namespace {

struct ClientWording_t {
    EVRInitError eError;
    const char* pchText; ///< Null: the symbol.
};

constexpr ClientWording_t k_clientWordings[] = {
    {VRInitError_Init_StatusPanelNotFound, "Status Panel Not Found (127)"},
    {VRInitError_Init_StatusPanelStartupFailed, "Status Panel startup failed (128)"},
    {VRInitError_Init_MenuShellNotFound, "Menu Shell Not Found (133)"},
    {VRInitError_Init_MenuShellStartupFailed, "Menu Shell startup failed (134)"},
    {VRInitError_Init_HearthNotFound, "Hearthen Not Found (135)"},
    {VRInitError_Init_HearthStartupFailed, "Hearthen startup failed (136)"},
    {VRInitError_Init_MenuShellServicePending,
     "Menu Shell startup failed, sysagent was pending for too long (160)"},
    {VRInitError_Init_MenuShellServiceTimeout,
     "Menu Shell startup failed, attempt to communicate with sysagent timed out (161)"},
    {VRInitError_Init_MenuShellServiceStopped,
     "Menu Shell startup failed, sysagent was stopped (162)"},
    {VRInitError_Init_MenuShellAlreadyStarted,
     "Menu Shell startup failed, menushell was already running (163)"},
    {VRInitError_Init_MenuShellCopyFailed,
     "Menu Shell startup failed, required files did not copy correctly (164)"},
    {VRInitError_Init_MenuShellTokenFailure,
     "Menu Shell startup failed, unable to create appropriate token (165)"},
    {VRInitError_Init_MenuShellEnvironmentFailure,
     "Menu Shell startup failed, unable to create appropriate environment (166)"},
    {VRInitError_Init_MenuShellPathFailure, "Menu Shell startup failed, path error (167)"},
    // These word alike in the rest of the system; applications show which one it was.
    {VRInitError_VendorSpecific_HmdFound_UnableToSendUserDataStart, nullptr},
    {VRInitError_VendorSpecific_HmdFound_UnableToGetUserDataStart, nullptr},
    {VRInitError_VendorSpecific_HmdFound_UnableToGetUserDataNext, nullptr},
    {VRInitError_VendorSpecific_HmdFound_UserDataAddressRange, nullptr},
    {VRInitError_VendorSpecific_HmdFound_UserDataError, nullptr},
    {VRInitError_VendorSpecific_HmdFound_UnexpectedConfiguration_1, nullptr},
};

} // namespace

const char* ClientInitErrorText(EVRInitError eError) {
    const auto* pWording = std::ranges::find(k_clientWordings, eError, &ClientWording_t::eError);
    if (pWording == std::end(k_clientWordings))
        return EVRInitErrorToMessage(eError);
    return pWording->pchText ? pWording->pchText : EVRInitErrorToString(eError);
}
