/*
 * Declares the internal overlay interface as a thin layer over CVROverlayLatest. Overlay creation,
 * textures and the keyboard are passed on to that object, while most other calls go straight to
 * the shared block it uses. Because the data is shared between processes, two calls in a row may
 * see different states; values that must agree should come from a single call.
 */
#pragma once

#include "appcore/overlay/vroverlaylatest.h"
#include "tandril/internal/overlayinternal.h"

namespace vr {

/// Overlays as the system's own user interface sees them. It keeps no state. For any thread.
class CVROverlayInternalLatest final : public IVROverlayInternal {
public:
    // The block reference is bound through m_services, so m_services must stay declared before
    // m_block: members are initialised in order of declaration, not in the order written here.
    explicit CVROverlayInternalLatest(CVROverlayLatest& overlays)
        : m_overlays(overlays), m_services(overlays.GetServices()), m_block(m_services.block) {}

    EVROverlayError HideDashboard(const char* pchReason) override;
    EVROverlayError SwitchDashboardOverlay(const char* pchReason,
                                           const char* pchOverlayKey) override;
    // On success the struct may own an image block; pass it to ReleaseToastInfo when done with it.
    EVROverlayError GetToastInfo(VRNotificationId_t unId, ToastInfo_t* pInfo) override;
    EVROverlayError GetToastOverlay(VROverlayHandle_t* pulOverlay) override;
    EVROverlayError TakeToastOverlayRendering() override;
    EVROverlayError ReleaseToastInfo(ToastInfo_t* pInfo) override;
    EVROverlayError SetKeyboardText(const char* pchText) override;
    EVROverlayError CloseKeyboard() override;
    bool HasCameraRoomViewCapability() override;
    EVROverlayError SetCameraRoomViewEnabledForSceneApps(bool bEnabled) override;
    EVROverlayError ToggleCameraRoomViewForSceneApps() override;
    bool IsRoomViewForSceneApps() override;
    void SetPassthroughPortalEnabled(bool bEnabled) override;
    bool GetPassthroughPortalEnabled() override;
    EVROverlayError GetKeyboardTargetOverlay(VROverlayHandle_t* pulOverlay) override;
    // Any pointer may be null if its value is not wanted.
    void GetKeyboardState(EKeyboardInputMode* peInputMode, EKeyboardLineMode* peLineMode,
                          uint32_t* punFlags, bool* pbShown, VROverlayHandle_t* pulTarget) override;
    // Always leaves the buffer alone if it is null or its size is 0.
    void GetKeyboardTextRaw(char* pchBuffer, uint32_t unBufferSize) override;
    EVROverlayError SendKeyboardDone() override;
    EVROverlayError SetKeyboardOverlay(uint32_t unIndex, VROverlayHandle_t ulOverlay) override;
    EVROverlayError GetKeyboardShown(bool* pbShown, uint32_t* punFlags) override;
    EVROverlayError IsSystemUIOverlay(VROverlayHandle_t ulOverlay, bool* pbSystemUI) override;
    // Enabling lasts until the next 05:00 local time; disabling takes effect at once in the shared
    // state.
    EVROverlayError SetNightMode(bool bEnabled) override;
    EVROverlayError GetNightMode(bool* pbEnabled) override;
    // Entries beyond the last overlay are reset to defaults. ArrayTooSmall still leaves the array
    // filled as far as it goes, so a caller can retry with a larger one.
    EVROverlayError EnumerateOverlays(OverlayListEntry_t* pEntries, uint32_t unCount) override;
    // Lets a caller compare two readings to notice a change of flags without listing the overlays;
    // 0 is returned while not connected.
    uint64_t GetOverlayFlagsChangeCount() override;
    // Returns true while a request waits. Handle it, then call SetMessageOverlayResponse once,
    // since each response removes one request.
    bool GetMessageOverlayRequest(MessageOverlayRequest_t* pRequest) override;
    EVROverlayError SetMessageOverlayResponse(EMessageOverlayResponse eResponse) override;
    bool HasMessageOverlay() override;
    VROverlayHandle_t GetOverlayParent(VROverlayHandle_t ulOverlay) override;
    VROverlayHandle_t GetDashboardThumbnail(VROverlayHandle_t ulOverlay) override;
    // Accepted only for main dashboard overlays.
    EVROverlayError SetDashboardValue(VROverlayHandle_t ulOverlay, float flValue) override;
    EVROverlayError SetOverlayStereoscopy(VROverlayHandle_t ulOverlay,
                                          EOverlayStereoscopy eStereoscopy) override;
    EVROverlayError PostOverlayClosed(VROverlayHandle_t ulOverlay) override;
    EVROverlayError PostOverlayButtonPress(VROverlayHandle_t ulOverlay,
                                           EVRButtonId eButton) override;
    EVROverlayError PostOverlayButtonUnpress(VROverlayHandle_t ulOverlay,
                                             EVRButtonId eButton) override;
    EVROverlayError CreateSubviewOverlay(VROverlayHandle_t ulParent, const char* pchKey,
                                         const char* pchName,
                                         VROverlayHandle_t* pulOverlay) override;
    EVROverlayError SetSubviewPixelPosition(VROverlayHandle_t ulOverlay, uint32_t unX,
                                            uint32_t unY) override;
    EVROverlayError SetOverlayTransformSystem(VROverlayHandle_t ulOverlay) override;
    EVROverlayError SetOverlayInternalFlags(VROverlayHandle_t ulOverlay, uint32_t unFlags,
                                            bool bEnabled) override;
    EVROverlayError GetOverlayInternalFlag(VROverlayHandle_t ulOverlay, uint32_t unFlags,
                                           bool* pbEnabled) override;
    EVROverlayError GetOverlayInternalFlags(VROverlayHandle_t ulOverlay,
                                            uint32_t* punFlags) override;
    EVROverlayError TriggerLaserMouseHapticPreset(VROverlayHandle_t ulOverlay,
                                                  ELaserMouseHapticPreset ePreset,
                                                  uint32_t unCursorIndex) override;
    // pbShown is required, punReasons optional.
    EVROverlayError GetOverlayShownState(VROverlayHandle_t ulOverlay, bool* pbShown,
                                         uint32_t* punReasons) override;
    // Gives the overlay's stored visible ticks in seconds; pflSeconds is required.
    EVROverlayError GetOverlayVisibleTime(VROverlayHandle_t ulOverlay, float* pflSeconds) override;
    bool IsTextureInUse(SharedTextureHandle_t ulTexture) override;
    EVROverlayError GetOverlayKind(VROverlayHandle_t ulOverlay, VROverlayType* peKind) override;
    const char* GetOverlayTypeNameFromEnum(VROverlayType eKind) override;
    bool RegisterLocalOverlay(VROverlayHandle_t ulOverlay, bool bAll) override;
    EVROverlayError SetOverlayTextureXR(VROverlayHandle_t ulOverlay, const Texture_t* pTexture,
                                        const VRTextureBounds_t* pBounds, uint32_t unArrayIndex,
                                        EVRSubmitFlags eFlags) override;
    // May be called with a null buffer to learn the length first.
    uint32_t GetOverlayFlagCodes(char* pchBuffer, uint32_t unBufferSize, uint32_t unFlags) override;

private:
    // Asks the scene mixer client; the answer may change right after the call.
    bool IsConnected() const;

    // All three references lead to objects owned elsewhere, so the CVROverlayLatest given to the
    // constructor and its services must outlive this object.
    CVROverlayLatest& m_overlays;
    const OverlayServices_t& m_services;
    const COverlayBlock& m_block;
};

} // namespace vr
