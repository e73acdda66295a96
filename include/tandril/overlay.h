#pragma once

#include "tandril/errors.h"
#include "tandril/events.h"
#include "tandril/overlaytypes.h"
#include "tandril/textures.h"

#include <cstdint>

namespace vr {

/// Flat or curved images that the compositor draws over the scene, the dashboard and the keyboard.
class IVROverlay {
public:
    /// Keys are compared without regard to case.
    virtual EVROverlayError FindOverlay(const char* pchKey, VROverlayHandle_t* pulOverlay) = 0;
    virtual EVROverlayError CreateOverlay(const char* pchKey, const char* pchName,
                                          VROverlayHandle_t* pulOverlay) = 0;
    /// An overlay that is drawn inside another one of this process.
    virtual EVROverlayError CreateSubviewOverlay(VROverlayHandle_t ulParent, const char* pchKey,
                                                 const char* pchName,
                                                 VROverlayHandle_t* pulOverlay) = 0;
    virtual EVROverlayError DestroyOverlay(VROverlayHandle_t ulOverlay) = 0;
    virtual uint32_t GetOverlayKey(VROverlayHandle_t ulOverlay, char* pchBuffer,
                                   uint32_t unBufferSize, EVROverlayError* peError = nullptr) = 0;
    virtual uint32_t GetOverlayName(VROverlayHandle_t ulOverlay, char* pchBuffer,
                                    uint32_t unBufferSize, EVROverlayError* peError = nullptr) = 0;
    virtual EVROverlayError SetOverlayName(VROverlayHandle_t ulOverlay, const char* pchName) = 0;
    /// Four bytes per pixel. The size is reported even when the buffer is too small.
    virtual EVROverlayError GetOverlayImageData(VROverlayHandle_t ulOverlay, void* pBuffer,
                                                uint32_t unBufferSize, uint32_t* punWidth,
                                                uint32_t* punHeight) = 0;
    virtual const char* GetOverlayErrorNameFromEnum(EVROverlayError eError) = 0;

    /// Lets a second process set the overlay's textures.
    virtual EVROverlayError SetOverlayRenderingPid(VROverlayHandle_t ulOverlay, uint32_t unPid) = 0;
    virtual uint32_t GetOverlayRenderingPid(VROverlayHandle_t ulOverlay) = 0;
    /// `unFlags` are `VROverlayFlags`.
    virtual EVROverlayError SetOverlayFlag(VROverlayHandle_t ulOverlay, uint32_t unFlags,
                                           bool bEnabled) = 0;
    /// Whether any of the flags is set.
    virtual EVROverlayError GetOverlayFlag(VROverlayHandle_t ulOverlay, uint32_t unFlags,
                                           bool* pbEnabled) = 0;
    virtual EVROverlayError GetOverlayFlags(VROverlayHandle_t ulOverlay, uint32_t* punFlags) = 0;

    virtual EVROverlayError SetOverlayColor(VROverlayHandle_t ulOverlay, float flRed, float flGreen,
                                            float flBlue) = 0;
    virtual EVROverlayError GetOverlayColor(VROverlayHandle_t ulOverlay, float* pflRed,
                                            float* pflGreen, float* pflBlue) = 0;
    virtual EVROverlayError SetOverlayAlpha(VROverlayHandle_t ulOverlay, float flAlpha) = 0;
    virtual EVROverlayError GetOverlayAlpha(VROverlayHandle_t ulOverlay, float* pflAlpha) = 0;
    /// A texel's width over its height.
    virtual EVROverlayError SetOverlayTexelAspect(VROverlayHandle_t ulOverlay, float flAspect) = 0;
    virtual EVROverlayError GetOverlayTexelAspect(VROverlayHandle_t ulOverlay,
                                                  float* pflAspect) = 0;
    virtual EVROverlayError SetOverlaySortOrder(VROverlayHandle_t ulOverlay,
                                                uint32_t unSortOrder) = 0;
    virtual EVROverlayError GetOverlaySortOrder(VROverlayHandle_t ulOverlay,
                                                uint32_t* punSortOrder) = 0;
    virtual EVROverlayError SetOverlayWidthInMeters(VROverlayHandle_t ulOverlay, float flWidth) = 0;
    virtual EVROverlayError GetOverlayWidthInMeters(VROverlayHandle_t ulOverlay,
                                                    float* pflWidth) = 0;
    /// 0 is flat.
    virtual EVROverlayError SetOverlayCurvature(VROverlayHandle_t ulOverlay, float flCurvature) = 0;
    virtual EVROverlayError GetOverlayCurvature(VROverlayHandle_t ulOverlay,
                                                float* pflCurvature) = 0;
    /// The pitch of the curve, in radians.
    virtual EVROverlayError SetOverlayCurvatureExtra(VROverlayHandle_t ulOverlay,
                                                     float flPitch) = 0;
    virtual EVROverlayError GetOverlayCurvatureExtra(VROverlayHandle_t ulOverlay,
                                                     float* pflPitch) = 0;
    virtual EVROverlayError SetOverlayTextureColorSpace(VROverlayHandle_t ulOverlay,
                                                        EColorSpace eColorSpace) = 0;
    virtual EVROverlayError GetOverlayTextureColorSpace(VROverlayHandle_t ulOverlay,
                                                        EColorSpace* peColorSpace) = 0;
    virtual EVROverlayError SetOverlayTextureBounds(VROverlayHandle_t ulOverlay,
                                                    const VRTextureBounds_t* pBounds) = 0;
    virtual EVROverlayError GetOverlayTextureBounds(VROverlayHandle_t ulOverlay,
                                                    VRTextureBounds_t* pBounds) = 0;

    /// Each transform getter answers only for an overlay that is placed in that way.
    virtual EVROverlayError GetOverlayTransformType(VROverlayHandle_t ulOverlay,
                                                    VROverlayTransformType* peType) = 0;
    virtual EVROverlayError SetOverlayTransformAbsolute(VROverlayHandle_t ulOverlay,
                                                        ETrackingUniverseOrigin eOrigin,
                                                        const HmdMatrix34_t* pOverlayToOrigin) = 0;
    virtual EVROverlayError GetOverlayTransformAbsolute(VROverlayHandle_t ulOverlay,
                                                        ETrackingUniverseOrigin* peOrigin,
                                                        HmdMatrix34_t* pOverlayToOrigin) = 0;
    virtual EVROverlayError
    SetOverlayTransformTrackedDeviceRelative(VROverlayHandle_t ulOverlay,
                                             TrackedDeviceIndex_t unDevice,
                                             const HmdMatrix34_t* pOverlayToDevice) = 0;
    virtual EVROverlayError
    GetOverlayTransformTrackedDeviceRelative(VROverlayHandle_t ulOverlay,
                                             TrackedDeviceIndex_t* punDevice,
                                             HmdMatrix34_t* pOverlayToDevice) = 0;
    /// Draws the overlay on a component of the device's render model.
    virtual EVROverlayError SetOverlayTransformTrackedDeviceComponent(VROverlayHandle_t ulOverlay,
                                                                      TrackedDeviceIndex_t unDevice,
                                                                      const char* pchComponent) = 0;
    virtual EVROverlayError
    GetOverlayTransformTrackedDeviceComponent(VROverlayHandle_t ulOverlay,
                                              TrackedDeviceIndex_t* punDevice, char* pchBuffer,
                                              uint32_t unBufferSize) = 0;
    /// Makes the overlay a cursor for other overlays.
    virtual EVROverlayError SetOverlayTransformCursor(VROverlayHandle_t ulOverlay,
                                                      const HmdVector2_t* pvHotspot) = 0;
    virtual EVROverlayError GetOverlayTransformCursor(VROverlayHandle_t ulOverlay,
                                                      HmdVector2_t* pvHotspot) = 0;
    /// Makes the overlay one eye's view from a pose.
    virtual EVROverlayError SetOverlayTransformProjection(VROverlayHandle_t ulOverlay,
                                                          ETrackingUniverseOrigin eOrigin,
                                                          const HmdMatrix34_t* pOverlayToOrigin,
                                                          const OverlayProjection_t* pProjection,
                                                          EVREye eEye) = 0;
    virtual EVROverlayError SetSubviewPosition(VROverlayHandle_t ulOverlay, float flX,
                                               float flY) = 0;

    virtual EVROverlayError ShowOverlay(VROverlayHandle_t ulOverlay) = 0;
    virtual EVROverlayError HideOverlay(VROverlayHandle_t ulOverlay) = 0;
    virtual bool IsOverlayVisible(VROverlayHandle_t ulOverlay) = 0;
    /// The pose of a point that is given in mouse units.
    virtual EVROverlayError GetTransformForOverlayCoordinates(VROverlayHandle_t ulOverlay,
                                                              ETrackingUniverseOrigin eOrigin,
                                                              HmdVector2_t vCoordinates,
                                                              HmdMatrix34_t* pTransform) = 0;
    /// Blocks until the compositor's next frame.
    virtual EVROverlayError WaitFrameSync(uint32_t unTimeoutMs) = 0;

    virtual bool PollNextOverlayEvent(VROverlayHandle_t ulOverlay, VREvent_t* pEvent,
                                      uint32_t unEventSize) = 0;
    virtual EVROverlayError GetOverlayInputMethod(VROverlayHandle_t ulOverlay,
                                                  VROverlayInputMethod* peMethod) = 0;
    virtual EVROverlayError SetOverlayInputMethod(VROverlayHandle_t ulOverlay,
                                                  VROverlayInputMethod eMethod) = 0;
    /// The overlay's size in the units of its mouse events.
    virtual EVROverlayError GetOverlayMouseScale(VROverlayHandle_t ulOverlay,
                                                 HmdVector2_t* pvScale) = 0;
    virtual EVROverlayError SetOverlayMouseScale(VROverlayHandle_t ulOverlay,
                                                 const HmdVector2_t* pvScale) = 0;
    virtual bool ComputeOverlayIntersection(VROverlayHandle_t ulOverlay, const OverlayRay_t* pRay,
                                            OverlayIntersection_t* pIntersection) = 0;
    /// Whether the laser pointer is on this overlay.
    virtual bool IsPointerOverlay(VROverlayHandle_t ulOverlay) = 0;
    virtual EVROverlayError
    SetOverlayIntersectionMask(VROverlayHandle_t ulOverlay,
                               const OverlayMaskPrimitive_t* pPrimitives, uint32_t unCount,
                               uint32_t unPrimitiveSize = sizeof(OverlayMaskPrimitive_t)) = 0;
    virtual EVROverlayError TriggerLaserMouseHapticVibration(VROverlayHandle_t ulOverlay,
                                                             float flDurationSeconds,
                                                             float flFrequency,
                                                             float flAmplitude) = 0;
    /// `k_ulOverlayHandleInvalid` removes the cursor.
    virtual EVROverlayError SetOverlayCursor(VROverlayHandle_t ulOverlay,
                                             VROverlayHandle_t ulCursor) = 0;
    virtual EVROverlayError SetOverlayCursorPositionOverride(VROverlayHandle_t ulOverlay,
                                                             const HmdVector2_t* pvPosition) = 0;
    virtual EVROverlayError ClearOverlayCursorPositionOverride(VROverlayHandle_t ulOverlay) = 0;

    virtual EVROverlayError SetOverlayTexture(VROverlayHandle_t ulOverlay,
                                              const Texture_t* pTexture) = 0;
    virtual EVROverlayError ClearOverlayTexture(VROverlayHandle_t ulOverlay) = 0;
    /// Raw pixels and files end in `VREvent_ImageLoaded` or `VREvent_ImageFailed`.
    virtual EVROverlayError SetOverlayRaw(VROverlayHandle_t ulOverlay, const void* pPixels,
                                          uint32_t unWidth, uint32_t unHeight,
                                          uint32_t unBytesPerPixel) = 0;
    virtual EVROverlayError SetOverlayFromFile(VROverlayHandle_t ulOverlay,
                                               const char* pchPath) = 0;
    /// Opens the texture on the caller's device; `ReleaseNativeOverlayHandle` gives it back.
    virtual EVROverlayError GetOverlayTexture(VROverlayHandle_t ulOverlay, void** ppNativeTexture,
                                              void* pNativeDevice, uint32_t* punWidth,
                                              uint32_t* punHeight, uint32_t* punNativeFormat,
                                              ETextureType* peType, EColorSpace* peColorSpace,
                                              VRTextureBounds_t* pBounds) = 0;
    virtual EVROverlayError ReleaseNativeOverlayHandle(VROverlayHandle_t ulOverlay,
                                                       void* pNativeTexture) = 0;
    virtual EVROverlayError GetOverlayTextureSize(VROverlayHandle_t ulOverlay, uint32_t* punWidth,
                                                  uint32_t* punHeight) = 0;

    virtual EVROverlayError CreateDashboardOverlay(const char* pchKey, const char* pchName,
                                                   VROverlayHandle_t* pulMain,
                                                   VROverlayHandle_t* pulThumbnail) = 0;
    virtual bool IsDashboardVisible() = 0;
    virtual bool IsActiveDashboardOverlay(VROverlayHandle_t ulOverlay) = 0;
    /// The scene process that a dashboard overlay goes with.
    virtual EVROverlayError SetOverlayAuxiliaryValue(VROverlayHandle_t ulOverlay,
                                                     uint32_t unValue) = 0;
    virtual EVROverlayError GetOverlayAuxiliaryValue(VROverlayHandle_t ulOverlay,
                                                     uint32_t* punValue) = 0;
    /// `pchOverlayKey` may be null.
    virtual void ShowDashboard(const char* pchOverlayKey) = 0;
    virtual TrackedDeviceIndex_t GetPrimaryDashboardDevice() = 0;

    /// `unFlags` are `EKeyboardFlags`; the user value comes back in the keyboard's events.
    virtual EVROverlayError ShowKeyboard(EKeyboardInputMode eInputMode, EKeyboardLineMode eLineMode,
                                         uint32_t unFlags, const char* pchDescription,
                                         uint32_t unMaxCharacters, const char* pchExistingText,
                                         uint64_t ulUserValue) = 0;
    virtual EVROverlayError
    ShowKeyboardForOverlay(VROverlayHandle_t ulOverlay, EKeyboardInputMode eInputMode,
                           EKeyboardLineMode eLineMode, uint32_t unFlags,
                           const char* pchDescription, uint32_t unMaxCharacters,
                           const char* pchExistingText, uint64_t ulUserValue) = 0;
    /// Returns the text's length without the terminator.
    virtual uint32_t GetKeyboardText(char* pchBuffer, uint32_t unBufferSize) = 0;
    virtual void HideKeyboard() = 0;
    virtual void SetKeyboardTransformAbsolute(ETrackingUniverseOrigin eOrigin,
                                              const HmdMatrix34_t* pKeyboardToOrigin) = 0;
    virtual void SetKeyboardPositionForOverlay(VROverlayHandle_t ulOverlay,
                                               HmdRect2_t avoidRect) = 0;

    /// Blocks until the user has answered.
    virtual EMessageOverlayResponse ShowMessageOverlay(const char* pchText, const char* pchCaption,
                                                       const char* pchButton0,
                                                       const char* pchButton1 = nullptr,
                                                       const char* pchButton2 = nullptr,
                                                       const char* pchButton3 = nullptr) = 0;
    virtual void CloseMessageOverlay() = 0;

protected:
    ~IVROverlay() = default;
};

inline constexpr char IVROverlay_Version[] = "IVROverlay_028";

} // namespace vr
