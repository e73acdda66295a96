#pragma once

#include "tandril/legacy/systemrecords.h"
#include "tandril/overlay.h"

namespace vr::adapters {

EVROverlayError SetOverlayFlag_020(VROverlayHandle_t ulOverlay, uint32_t unBitNumber,
                                   bool bEnabled);
EVROverlayError GetOverlayFlag_020(VROverlayHandle_t ulOverlay, uint32_t unBitNumber,
                                   bool* pbEnabled);

/// A gamma above 1 stands for the gamma colour space, any other for the linear one.
EVROverlayError SetOverlayGamma(VROverlayHandle_t ulOverlay, float flGamma);

EVROverlayError GetOverlayGamma(VROverlayHandle_t ulOverlay, float* pflGamma);

/// Also sets the pitch of the overlay's curve, to the elevation of its z axis in the room.
EVROverlayError SetOverlayTransformAbsolute_025(VROverlayHandle_t ulOverlay,
                                                ETrackingUniverseOrigin eOrigin,
                                                const HmdMatrix34_t* pOverlayToOrigin);

/// Hides the overlay: there are no such transforms any more.
EVROverlayError SetOverlayTransformOverlayRelative(VROverlayHandle_t ulOverlay,
                                                   VROverlayHandle_t ulParent,
                                                   const HmdMatrix34_t* pOverlayToParent);

EVROverlayError GetOverlayTransformOverlayRelative(VROverlayHandle_t ulOverlay,
                                                   VROverlayHandle_t* pulParent,
                                                   HmdMatrix34_t* pOverlayToParent);
bool PollNextOverlayEvent_009(VROverlayHandle_t ulOverlay, VREvent_010_t* pEvent);
EVROverlayError SetOverlayInputMethod_022(VROverlayHandle_t ulOverlay,
                                          VROverlayInputMethod eMethod);

/// Lets the laser send mouse events. Always false.
bool EnableOverlayInputMethod(VROverlayHandle_t ulOverlay, uint32_t unUnused);

/// Of the type that the compositor interface's `SetGraphicsApi` chose. Null clears the texture.
EVROverlayError SetOverlayTexture_001(VROverlayHandle_t ulOverlay, void* pTexture);

EVROverlayError SetOverlayTexture_006(VROverlayHandle_t ulOverlay, ETextureType eType,
                                      void* pTexture);
EVROverlayError GetOverlayTexture_013(VROverlayHandle_t ulOverlay, void** ppNativeTexture,
                                      void* pNativeDevice, uint32_t* punWidth, uint32_t* punHeight,
                                      uint32_t* punNativeFormat, ETextureType* peType,
                                      EColorSpace* peColorSpace);
EVROverlayError ShowKeyboard_005(EKeyboardInputMode eInputMode, EKeyboardLineMode eLineMode,
                                 const char* pchDescription, uint32_t unMaxCharacters,
                                 const char* pchExistingText, bool bSendCharacters);
EVROverlayError ShowKeyboard_023(EKeyboardInputMode eInputMode, EKeyboardLineMode eLineMode,
                                 const char* pchDescription, uint32_t unMaxCharacters,
                                 const char* pchExistingText, bool bSendCharacters,
                                 uint64_t ulUserValue);
EVROverlayError ShowKeyboardForOverlay_023(VROverlayHandle_t ulOverlay,
                                           EKeyboardInputMode eInputMode,
                                           EKeyboardLineMode eLineMode, const char* pchDescription,
                                           uint32_t unMaxCharacters, const char* pchExistingText,
                                           bool bSendCharacters, uint64_t ulUserValue);

} // namespace vr::adapters
