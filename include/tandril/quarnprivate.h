#pragma once

#include "tandril/errors.h"
#include "tandril/events.h"
#include "tandril/notifications.h"
#include "tandril/overlaytypes.h"

#include <cstddef>
#include <cstdint>

namespace vr {

/// Bits of `GetQuarnOverlayPermissions`.
enum EQuarnOverlayPermissions : uint32_t {
    QuarnOverlayPermission_Overlays = 1,
    QuarnOverlayPermission_GamepadUI = 2,
    QuarnOverlayPermission_MatchHmdFrameRate = 4,
};

/// One hand's controller as a gamepad. A caller may leave the motion part off.
struct QuarnControllerInputState_t {
    uint32_t unButtons;
    uint32_t unPadding;
    float flTrigger;
    float flTrackpadX, flTrackpadY; ///< Always 0.
    float flGrip;
    float flThumbstickX, flThumbstickY;
    uint64_t ulReserved;

    HmdVector3_t vAcceleration;
    HmdVector3_t vAngularVelocity;
    uint64_t rulMotionReserved[2];
};
static_assert(sizeof(QuarnControllerInputState_t) == 80);
static_assert(offsetof(QuarnControllerInputState_t, vAcceleration) == 40);

/// Everything that the store client asks of the runtime. The operations on overlays and the
/// keyboard are those of `IVROverlayInternal`.
class IVRQuarnPrivate {
public:
    virtual EVROverlayError NotifyOculusSDKAppStarted() = 0;
    virtual void NotifyAppLaunchEvent(uint32_t unAppId, const char* pchEvent, const char* pchState,
                                      const char* pchData) = 0;
    virtual EVROverlayError NotifyMicroTxnFinished() = 0;
    virtual bool QuitAll() = 0;
    virtual bool QuitProcess(uint32_t unPid) = 0;
    virtual uint64_t GetWebServerSecret() = 0;
    virtual bool CanBecomeActiveOpenXRRuntime() = 0;
    virtual bool ShouldKillTheaterPancakeProcess(uint32_t unPid) = 0;

    virtual EVROverlayError CreateSubviewOverlay(VROverlayHandle_t ulParent, const char* pchKey,
                                                 const char* pchName,
                                                 VROverlayHandle_t* pulOverlay) = 0;
    virtual EVROverlayError SetSubviewPixelPosition(VROverlayHandle_t ulOverlay, uint32_t unX,
                                                    uint32_t unY) = 0;
    virtual uint32_t GetQuarnOverlayPermissions() = 0;

    /// Each cursor reads the events from its first use on. With `pulOverlay`, the events of this
    /// process's overlays come too.
    virtual bool PollNextEvent(VREvent_t* pEvent, uint32_t unEventSize, uint32_t* punCursor,
                               VROverlayHandle_t* pulOverlay) = 0;
    virtual bool PollNextOverlayEvent(VROverlayHandle_t ulOverlay, VREvent_t* pEvent,
                                      uint32_t unEventSize, uint32_t* punCursor) = 0;

    virtual EVROverlayError SetOverlayInternalFlags(VROverlayHandle_t ulOverlay, uint32_t unFlags,
                                                    bool bEnabled) = 0;
    virtual EVROverlayError GetOverlayInternalFlag(VROverlayHandle_t ulOverlay, uint32_t unFlags,
                                                   bool* pbEnabled) = 0;
    virtual EVROverlayError GetOverlayInternalFlags(VROverlayHandle_t ulOverlay,
                                                    uint32_t* punFlags) = 0;
    /// Hand 0 is the left one, 1 the right.
    virtual bool GetControllerInputState(uint32_t unHand, QuarnControllerInputState_t* pState,
                                         uint32_t unStateSize) = 0;
    virtual EVROverlayError TriggerLaserMouseHapticPreset(VROverlayHandle_t ulOverlay,
                                                          ELaserMouseHapticPreset ePreset,
                                                          uint32_t unCursorIndex) = 0;

    virtual EVROverlayError SetKeyboardText(const char* pchText) = 0;
    virtual EVROverlayError SendKeyboardDone() = 0;
    virtual EVROverlayError SetKeyboardOverlay(uint32_t unIndex, VROverlayHandle_t ulOverlay) = 0;
    virtual TrackedDeviceIndex_t
    PropertyContainerToDeviceIndex(PropertyContainerHandle_t ulContainer) = 0;
    virtual EVROverlayError GetKeyboardShown(bool* pbShown, uint32_t* punFlags) = 0;

    /// Passes the store client's capabilities in, and those that both sides have out.
    virtual EVROverlayError ExchangeCapabilities(bool* pbCapabilities, uint32_t unCount) = 0;
    virtual uint32_t GetServerProcessId() = 0;
    virtual EVROverlayError HideDashboard() = 0;
    virtual EVROverlayError SwitchToDashboardOverlay(const char* pchOverlayKey) = 0;
    virtual EVRNotificationError CreateOverlayToast(VROverlayHandle_t ulOwner,
                                                    VROverlayHandle_t ulContent,
                                                    uint32_t unDisplayMs,
                                                    VRNotificationId_t* punId) = 0;
    virtual EVRNotificationError RemoveNotification(VRNotificationId_t unId) = 0;
    virtual EVROverlayError FindOverlayByKey(const char* pchKey, VROverlayHandle_t* pulOverlay) = 0;
    virtual void ExtendActivityTimeout(int32_t nActivity, double flSeconds) = 0;
    virtual bool RegisterLocalOverlay(VROverlayHandle_t ulOverlay, bool bAll) = 0;

    virtual ~IVRQuarnPrivate() = default;
};

inline constexpr char IVRQuarnPrivate_Version[] = "IVRQuarnPrivate_025";

} // namespace vr
