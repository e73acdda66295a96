/*
 * Maps earlier overlay calls onto the current overlay interface. Some arguments are translated,
 * such as bit numbers into flag masks, gamma into a colour space and a yes or no into keyboard
 * flags. Others are filled in, such as the texture type and colour space that older texture calls
 * did not carry. Calls for overlays placed relative to other overlays have no counterpart any more
 * and end in a hidden overlay or an error. The overlay's own state lives behind the interface, and
 * the texture path reads its colour space from there.
 */
#include "appcore/adapters/conversions/overlay.h"

#include "appcore/adapters/earlierevent.h"
#include "appcore/adapters/earliertexturetype.h"
#include "appcore/adapters/latest.h"
#include "tandril/internal/overlayinternal.h"
#include "tandril/system.h"
#include "vrcommon/math/matrix34.h"
#include "vrcore/log.h"

#include <cmath>

namespace vr::adapters {

namespace {

// An input method that SetOverlayInputMethod_022 rejects before the current interface sees it.
constexpr uint32_t k_unRefusedInputMethod = 2;

uint32_t MakeKeyboardFlags(bool bSendCharacters) {
    // The keyboard is modal in either case; the caller's choice adds just the second flag.
    return KeyboardFlag_Modal | (bSendCharacters ? KeyboardFlag_SendCharacters : 0u);
}

// Gives the transform from the chosen origin to the standing space. An origin other than seated or
// raw, which includes standing itself, gets the identity.
HmdMatrix34_t GetOriginToStanding(ETrackingUniverseOrigin eOrigin) {
    if (eOrigin == TrackingUniverseSeated)
        return Latest<IVRSystem>().GetSeatedZeroPoseToStandingAbsoluteTrackingPose();
    if (eOrigin == TrackingUniverseRaw)
        return Latest<IVRSystem>().GetRawZeroPoseToStandingAbsoluteTrackingPose();
    return k_identityMatrix34;
}

} // namespace

EVROverlayError SetOverlayFlag_020(VROverlayHandle_t ulOverlay, uint32_t unBitNumber,
                                   bool bEnabled) {
    // Earlier callers pass a bit number where a mask is now expected, so 3 becomes 8. `%` binds
    // tighter than `<<`, and the remainder keeps the shift below the width of the type: 33 counts
    // as 1 and becomes 2.
    return Latest<IVROverlay>().SetOverlayFlag(ulOverlay, 1u << unBitNumber % 32, bEnabled);
}

EVROverlayError GetOverlayFlag_020(VROverlayHandle_t ulOverlay, uint32_t unBitNumber,
                                   bool* pbEnabled) {
    return Latest<IVROverlay>().GetOverlayFlag(ulOverlay, 1u << unBitNumber % 32, pbEnabled);
}

EVROverlayError SetOverlayGamma(VROverlayHandle_t ulOverlay, float flGamma) {
    // The exact gamma is lost, as there are just two outcomes: 2.2 selects the gamma colour space,
    // while 1 or less selects the linear one.
    return Latest<IVROverlay>().SetOverlayTextureColorSpace(
        ulOverlay, flGamma > 1 ? ColorSpace_Gamma : ColorSpace_Linear);
}

EVROverlayError GetOverlayGamma(VROverlayHandle_t ulOverlay, float* pflGamma) {
    EColorSpace eColorSpace = ColorSpace_Auto;
    const EVROverlayError eError =
        Latest<IVROverlay>().GetOverlayTextureColorSpace(ulOverlay, &eColorSpace);
    // Gives a typical value for the colour space, not the number once set: a gamma of 1.8 reads
    // back as 2.2. If the query fails and leaves the initial value in place, the result is 1.0
    // along with the error.
    if (pflGamma)
        *pflGamma = eColorSpace == ColorSpace_Gamma ? 2.2f : 1.0f;
    return eError;
}

EVROverlayError SetOverlayTransformAbsolute_025(VROverlayHandle_t ulOverlay,
                                                ETrackingUniverseOrigin eOrigin,
                                                const HmdMatrix34_t* pOverlayToOrigin) {
    IVROverlay& overlays = Latest<IVROverlay>();
    const EVROverlayError eError =
        overlays.SetOverlayTransformAbsolute(ulOverlay, eOrigin, pOverlayToOrigin);
    // The pointer is dereferenced below, so null has to leave here, with whatever the current
    // interface answered.
    if (eError || !pOverlayToOrigin)
        return eError;
    // Column 2 is the overlay's Z axis, here expressed in the standing space so that Y is up
    // whatever the origin.
    const auto [x, y, z] =
        Matrix34_GetColumn(GetOriginToStanding(eOrigin) * *pOverlayToOrigin, 2).v;
    // Passes the angle of that axis above the horizontal plane, in radians. An upright overlay
    // with axis (0, 0, 1) gives 0, and one lying flat with (0, 1, 0) gives about 1.57. `atan2`
    // copes with a horizontal length of zero, where a plain division would not.
    return overlays.SetOverlayCurvatureExtra(ulOverlay, std::atan2(y, std::hypot(x, z)));
}

EVROverlayError SetOverlayTransformOverlayRelative(VROverlayHandle_t ulOverlay, VROverlayHandle_t,
                                                   const HmdMatrix34_t*) {
    // The buffer starts as a valid short string, so the message can still be printed if the key
    // can't be read and the buffer is left alone.
    char rchKey[128] = "\t";
    Latest<IVROverlay>().GetOverlayKey(ulOverlay, rchKey, sizeof(rchKey));
    LogWithLevel(LogLevel_Error,
                 "IVROverlay::SetOverlayTransformOverlayRelative was called for overlay with key "
                 "\"%s\", but that function has been removed from Tandril. Hiding overlay.\n",
                 rchKey);
    // This replaces the overlay's transform with the system one, and its result is what the caller
    // gets. The parent overlay and the relative matrix are not used.
    return Latest<IVROverlayInternal>().SetOverlayTransformSystem(ulOverlay);
}

// No overlay can have this kind of transform now, so the answer is fixed and the outputs are not
// written.
EVROverlayError GetOverlayTransformOverlayRelative(VROverlayHandle_t, VROverlayHandle_t*,
                                                   HmdMatrix34_t*) {
    return VROverlayError_WrongTransformType;
}

bool PollNextOverlayEvent_009(VROverlayHandle_t ulOverlay, VREvent_010_t* pEvent) {
    // PollEarlierEvent is given a callable that fetches an event in the current layout, and the
    // caller's record has the earlier one.
    return PollEarlierEvent(pEvent, [&](VREvent_t& event) {
        return Latest<IVROverlay>().PollNextOverlayEvent(ulOverlay, &event, sizeof(event));
    });
}

EVROverlayError SetOverlayInputMethod_022(VROverlayHandle_t ulOverlay,
                                          VROverlayInputMethod eMethod) {
    if (eMethod == k_unRefusedInputMethod)
        return VROverlayError_InvalidParameter;
    return Latest<IVROverlay>().SetOverlayInputMethod(ulOverlay, eMethod);
}

bool EnableOverlayInputMethod(VROverlayHandle_t ulOverlay, uint32_t) {
    // The requested method is ignored: the call turns on mouse input regardless.
    Latest<IVROverlay>().SetOverlayInputMethod(ulOverlay, VROverlayInputMethod_Mouse);
    return false;
}

EVROverlayError SetOverlayTexture_001(VROverlayHandle_t ulOverlay, void* pTexture) {
    // This signature carries no texture type, so the shared `g_eEarlierTextureType` supplies it.
    // Null means clearing the texture, not submitting an empty one.
    return pTexture ? SetOverlayTexture_006(ulOverlay, g_eEarlierTextureType, pTexture)
                    : Latest<IVROverlay>().ClearOverlayTexture(ulOverlay);
}

EVROverlayError SetOverlayTexture_006(VROverlayHandle_t ulOverlay, ETextureType eType,
                                      void* pTexture) {
    Texture_t texture{pTexture, eType, ColorSpace_Auto};
    // The earlier call has no colour space, so the one already set on the overlay is reused;
    // otherwise each new texture would undo SetOverlayGamma. The result is not checked, and
    // ColorSpace_Auto stands if nothing was written.
    Latest<IVROverlay>().GetOverlayTextureColorSpace(ulOverlay, &texture.eColorSpace);
    return Latest<IVROverlay>().SetOverlayTexture(ulOverlay, &texture);
}

EVROverlayError GetOverlayTexture_013(VROverlayHandle_t ulOverlay, void** ppNativeTexture,
                                      void* pNativeDevice, uint32_t* punWidth, uint32_t* punHeight,
                                      uint32_t* punNativeFormat, ETextureType* peType,
                                      EColorSpace* peColorSpace) {
    // The current call has one more output than this version, and null is passed for it.
    return Latest<IVROverlay>().GetOverlayTexture(ulOverlay, ppNativeTexture, pNativeDevice,
                                                  punWidth, punHeight, punNativeFormat, peType,
                                                  peColorSpace, nullptr);
}

EVROverlayError ShowKeyboard_005(EKeyboardInputMode eInputMode, EKeyboardLineMode eLineMode,
                                 const char* pchDescription, uint32_t unMaxCharacters,
                                 const char* pchExistingText, bool bSendCharacters) {
    // This version has no user value, so zero is sent in its place.
    return ShowKeyboard_023(eInputMode, eLineMode, pchDescription, unMaxCharacters, pchExistingText,
                            bSendCharacters, 0);
}

EVROverlayError ShowKeyboard_023(EKeyboardInputMode eInputMode, EKeyboardLineMode eLineMode,
                                 const char* pchDescription, uint32_t unMaxCharacters,
                                 const char* pchExistingText, bool bSendCharacters,
                                 uint64_t ulUserValue) {
    return Latest<IVROverlay>().ShowKeyboard(eInputMode, eLineMode,
                                             MakeKeyboardFlags(bSendCharacters), pchDescription,
                                             unMaxCharacters, pchExistingText, ulUserValue);
}

EVROverlayError ShowKeyboardForOverlay_023(VROverlayHandle_t ulOverlay,
                                           EKeyboardInputMode eInputMode,
                                           EKeyboardLineMode eLineMode, const char* pchDescription,
                                           uint32_t unMaxCharacters, const char* pchExistingText,
                                           bool bSendCharacters, uint64_t ulUserValue) {
    return Latest<IVROverlay>().ShowKeyboardForOverlay(
        ulOverlay, eInputMode, eLineMode, MakeKeyboardFlags(bSendCharacters), pchDescription,
        unMaxCharacters, pchExistingText, ulUserValue);
}

} // namespace vr::adapters
