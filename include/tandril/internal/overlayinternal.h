#pragma once

#include "tandril/errors.h"
#include "tandril/events.h"
#include "tandril/notifications.h"
#include "tandril/overlaytypes.h"
#include "tandril/textures.h"

#include <cstdint>

namespace vr {

/// How an overlay's texture is divided between the eyes.
enum EOverlayStereoscopy : uint32_t {
    OverlayStereoscopy_FromFlags = 0,
    OverlayStereoscopy_SideBySideParallel = 1,
    OverlayStereoscopy_SideBySideCrossed = 2,
    OverlayStereoscopy_Panorama = 3,
    OverlayStereoscopy_StereoPanorama = 4,
    OverlayStereoscopy_LeftEyeOnly = 5,
    OverlayStereoscopy_RightEyeOnly = 6,
};

enum EOverlayInternalFlags : uint32_t {
    OverlayInternalFlag_WhiteLaser = 1,
};

/// A notification, as the process that draws toasts needs it.
struct ToastInfo_t {
    EVRNotificationType eType;
    char rchOwnerName[k_unMaxOverlayNameLength];
    char rchText[k_unMaxNotificationTextLength];
    uint32_t unStyle;
    VROverlayHandle_t ulOwner;
    bool bHasImage;
    NotificationBitmap_t image;
    void* pImageBlock; ///< Keeps the pixels mapped until `ReleaseToastInfo`.
};

struct OverlayListEntry_t {
    VROverlayHandle_t ulOverlay;
    VROverlayHandle_t ulThumbnail;
    VROverlayType eKind;
    uint32_t unFlags;
};
static_assert(sizeof(OverlayListEntry_t) == 24);

/// One call of `IVROverlay::ShowMessageOverlay` that awaits its answer.
struct MessageOverlayRequest_t {
    static constexpr uint32_t k_unNoProcess = 0xFFFFFFFF;
    static constexpr uint32_t k_unTextSize = 1024;
    static constexpr uint32_t k_unButtonCount = 4;

    uint32_t unProcessId;
    char rchMessageText[k_unTextSize];
    char rchCaptionText[k_unTextSize];
    char rchButtonTexts[k_unButtonCount][k_unTextSize];
};
static_assert(sizeof(MessageOverlayRequest_t) == 6148);

/// The side of overlays that the dashboard, the keyboard and the toast renderer use.
class IVROverlayInternal {
public:
    virtual EVROverlayError HideDashboard(const char* pchReason) = 0;
    virtual EVROverlayError SwitchDashboardOverlay(const char* pchReason,
                                                   const char* pchOverlayKey) = 0;

    virtual EVROverlayError GetToastInfo(VRNotificationId_t unId, ToastInfo_t* pInfo) = 0;
    virtual EVROverlayError GetToastOverlay(VROverlayHandle_t* pulOverlay) = 0;
    virtual EVROverlayError TakeToastOverlayRendering() = 0;
    virtual EVROverlayError ReleaseToastInfo(ToastInfo_t* pInfo) = 0;

    /// Delivers typed text to whoever showed the keyboard.
    virtual EVROverlayError SetKeyboardText(const char* pchText) = 0;
    virtual EVROverlayError CloseKeyboard() = 0;

    virtual bool HasCameraRoomViewCapability() = 0;
    virtual EVROverlayError SetCameraRoomViewEnabledForSceneApps(bool bEnabled) = 0;
    virtual EVROverlayError ToggleCameraRoomViewForSceneApps() = 0;
    virtual bool IsRoomViewForSceneApps() = 0;
    virtual void SetPassthroughPortalEnabled(bool bEnabled) = 0;
    virtual bool GetPassthroughPortalEnabled() = 0;

    virtual EVROverlayError GetKeyboardTargetOverlay(VROverlayHandle_t* pulOverlay) = 0;
    /// Each pointer may be null.
    virtual void GetKeyboardState(EKeyboardInputMode* peInputMode, EKeyboardLineMode* peLineMode,
                                  uint32_t* punFlags, bool* pbShown,
                                  VROverlayHandle_t* pulTarget) = 0;
    /// Cuts the text to the buffer.
    virtual void GetKeyboardTextRaw(char* pchBuffer, uint32_t unBufferSize) = 0;
    virtual EVROverlayError SendKeyboardDone() = 0;
    /// There are two keyboards; number 1 is preferred.
    virtual EVROverlayError SetKeyboardOverlay(uint32_t unIndex, VROverlayHandle_t ulOverlay) = 0;
    virtual EVROverlayError GetKeyboardShown(bool* pbShown, uint32_t* punFlags) = 0;

    virtual EVROverlayError IsSystemUIOverlay(VROverlayHandle_t ulOverlay, bool* pbSystemUI) = 0;
    /// Night mode ends by itself at five in the morning.
    virtual EVROverlayError SetNightMode(bool bEnabled) = 0;
    virtual EVROverlayError GetNightMode(bool* pbEnabled) = 0;
    /// Entries beyond the last overlay are zeroed.
    virtual EVROverlayError EnumerateOverlays(OverlayListEntry_t* pEntries, uint32_t unCount) = 0;
    virtual uint64_t GetOverlayFlagsChangeCount() = 0;

    /// The oldest request; false when there is none.
    virtual bool GetMessageOverlayRequest(MessageOverlayRequest_t* pRequest) = 0;
    virtual EVROverlayError SetMessageOverlayResponse(EMessageOverlayResponse eResponse) = 0;
    virtual bool HasMessageOverlay() = 0;

    virtual VROverlayHandle_t GetOverlayParent(VROverlayHandle_t ulOverlay) = 0;
    virtual VROverlayHandle_t GetDashboardThumbnail(VROverlayHandle_t ulOverlay) = 0;
    virtual EVROverlayError SetDashboardValue(VROverlayHandle_t ulOverlay, float flValue) = 0;
    virtual EVROverlayError SetOverlayStereoscopy(VROverlayHandle_t ulOverlay,
                                                  EOverlayStereoscopy eStereoscopy) = 0;
    virtual EVROverlayError PostOverlayClosed(VROverlayHandle_t ulOverlay) = 0;
    virtual EVROverlayError PostOverlayButtonPress(VROverlayHandle_t ulOverlay,
                                                   EVRButtonId eButton) = 0;
    virtual EVROverlayError PostOverlayButtonUnpress(VROverlayHandle_t ulOverlay,
                                                     EVRButtonId eButton) = 0;
    virtual EVROverlayError CreateSubviewOverlay(VROverlayHandle_t ulParent, const char* pchKey,
                                                 const char* pchName,
                                                 VROverlayHandle_t* pulOverlay) = 0;
    virtual EVROverlayError SetSubviewPixelPosition(VROverlayHandle_t ulOverlay, uint32_t unX,
                                                    uint32_t unY) = 0;
    virtual EVROverlayError SetOverlayTransformSystem(VROverlayHandle_t ulOverlay) = 0;

    /// `unFlags` are `EOverlayInternalFlags`.
    virtual EVROverlayError SetOverlayInternalFlags(VROverlayHandle_t ulOverlay, uint32_t unFlags,
                                                    bool bEnabled) = 0;
    virtual EVROverlayError GetOverlayInternalFlag(VROverlayHandle_t ulOverlay, uint32_t unFlags,
                                                   bool* pbEnabled) = 0;
    virtual EVROverlayError GetOverlayInternalFlags(VROverlayHandle_t ulOverlay,
                                                    uint32_t* punFlags) = 0;
    virtual EVROverlayError TriggerLaserMouseHapticPreset(VROverlayHandle_t ulOverlay,
                                                          ELaserMouseHapticPreset ePreset,
                                                          uint32_t unCursorIndex) = 0;

    /// `punReasons`, which may be null, receives the three bits that each make an overlay visible.
    virtual EVROverlayError GetOverlayShownState(VROverlayHandle_t ulOverlay, bool* pbShown,
                                                 uint32_t* punReasons) = 0;
    virtual EVROverlayError GetOverlayVisibleTime(VROverlayHandle_t ulOverlay,
                                                  float* pflSeconds) = 0;
    virtual bool IsTextureInUse(SharedTextureHandle_t ulTexture) = 0;
    virtual EVROverlayError GetOverlayKind(VROverlayHandle_t ulOverlay, VROverlayType* peKind) = 0;
    virtual const char* GetOverlayTypeNameFromEnum(VROverlayType eKind) = 0;
    /// Has this process receive the events of that overlay, or with `bAll` of every overlay.
    virtual bool RegisterLocalOverlay(VROverlayHandle_t ulOverlay, bool bAll) = 0;
    /// `SetOverlayTexture` for a composition layer. `pBounds` may be null.
    virtual EVROverlayError SetOverlayTextureXR(VROverlayHandle_t ulOverlay,
                                                const Texture_t* pTexture,
                                                const VRTextureBounds_t* pBounds,
                                                uint32_t unArrayIndex, EVRSubmitFlags eFlags) = 0;
    /// Short codes of the flags, for logs. Returns the text's length.
    virtual uint32_t GetOverlayFlagCodes(char* pchBuffer, uint32_t unBufferSize,
                                         uint32_t unFlags) = 0;

    virtual ~IVROverlayInternal() = default;
};

inline constexpr char IVROverlayInternal_Version[] = "IVROverlayInternal_XXX";

} // namespace vr
