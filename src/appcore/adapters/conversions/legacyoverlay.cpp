/*
 * Rebuilds the single overlay of the early compositor interface on top of the current overlay
 * interface. The setters for textures, raw pixels and files pass a small callable to
 * UpdateLegacyOverlay, which finds or makes the overlay, applies settings and gamma, lets the
 * callable set the picture and then shows the overlay. Version 5 entry points unwrap their
 * settings and call the version 4 ones. The overlay handle and the gamma are shared by the whole
 * process.
 */
#include "appcore/adapters/conversions/legacyoverlay.h"

#include "appcore/adapters/conversions/overlay.h"
#include "appcore/adapters/latest.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/matrix44.h"
#include "vrcommon/names/enumnames.h"
#include "vrcore/log.h"

#include <mutex>

namespace vr::adapters {

namespace {

// Atomic because the setter and an overlay update may run on different threads. The update reads
// it once per call.
std::atomic<float> g_flGamma = 1;

EVROverlayError FindOrCreateOverlay(VROverlayHandle_t& ulOverlay) {
    static std::mutex s_mutex;
    static VROverlayHandle_t s_ulOverlay = k_ulOverlayHandleInvalid;
    // The lock covers creation as well as the test, so two first callers can't both make an
    // overlay with the same key.
    const std::lock_guard lock(s_mutex);
    if (s_ulOverlay == k_ulOverlayHandleInvalid) {
        IVROverlay& overlays = Latest<IVROverlay>();
        if (const EVROverlayError eError =
                overlays.CreateOverlay("legacy", "Legacy Overlay", &s_ulOverlay)) {
            LogWithLevel(LogLevel_Error, "Unable to create legacy overlay because of %s\n",
                         EVROverlayErrorToString(eError));
            // Resetting the handle after a failure makes the next call try again instead of using
            // a handle that was never made good.
            s_ulOverlay = k_ulOverlayHandleInvalid;
            return eError;
        }
        overlays.SetOverlayInputMethod(s_ulOverlay, VROverlayInputMethod_None);
    }
    ulOverlay = s_ulOverlay;
    return VROverlayError_None;
}

void ApplyLegacyOverlaySettings(VROverlayHandle_t ulOverlay, const OverlaySettings004_t& settings) {
    // The bounds are left, top, right, bottom, with the two V values swapped to turn the picture
    // over. Offsets of 0 and scales of 1 give 0, 1, 1, 0.
    const VRTextureBounds_t bounds{
        settings.flOffsetU * settings.flScaleU, (settings.flOffsetV + 1) * settings.flScaleV,
        (settings.flOffsetU + 1) * settings.flScaleU, settings.flOffsetV * settings.flScaleV};
    // The distance is applied on the right, so it runs along the overlay's own Z axis after
    // rotation. An identity transform and a distance of 2 put the overlay at (0, 0, -2).
    const HmdMatrix34_t transform = Matrix34_FromMatrix44(settings.transform) *
                                    Matrix34_FromTranslation({{0, 0, -settings.flDistance}});
    Latest<IVROverlay>().SetOverlayWidthInMeters(ulOverlay, settings.flWidth);
    Latest<IVROverlay>().SetOverlayTextureBounds(ulOverlay, &bounds);
    SetOverlayTransformAbsolute_025(ulOverlay, TrackingUniverseStanding, &transform);
}

/// Applies the settings, has `setPicture` fill the overlay, and shows it.
template <class SetPicture>
EVROverlayError UpdateLegacyOverlay(const OverlaySettings004_t* pSettings, SetPicture setPicture) {
    VROverlayHandle_t ulOverlay;
    if (const EVROverlayError eError = FindOrCreateOverlay(ulOverlay))
        return eError;
    if (pSettings)
        ApplyLegacyOverlaySettings(ulOverlay, *pSettings);
    // Gamma has to come before the picture, because SetOverlayTexture_006 reads the overlay's
    // colour space back and stores it in the texture it submits.
    SetOverlayGamma(ulOverlay, g_flGamma);
    const EVROverlayError ePictureError = setPicture(ulOverlay);
    const EVROverlayError eShowError = Latest<IVROverlay>().ShowOverlay(ulOverlay);
    // The overlay is shown even if the picture failed, and the picture's error then takes
    // precedence over the one from showing.
    return ePictureError ? ePictureError : eShowError;
}

// A null record stays null, which keeps the settings from before.
const OverlaySettings004_t* WithoutSize(const OverlaySettings005_t* pSettings) {
    return pSettings ? &pSettings->settings : nullptr;
}

} // namespace

void SetGamma_005(float flGamma) {
    g_flGamma = flGamma;
}

void SetGamma_008(float) {}

float GetGamma() {
    return 1;
}

OverlaySettings004_t GetOverlayDefaults_004() {
    return {};
}

void GetOverlayDefaults_005(OverlaySettings005_t* pSettings) {
    // Just the inner settings are reset; the rest of the record stays as the caller had it.
    if (pSettings)
        pSettings->settings = {};
}

EVROverlayError SetOverlay_004(void* pTexture, const OverlaySettings004_t* pSettings) {
    return UpdateLegacyOverlay(pSettings, [&](VROverlayHandle_t ulOverlay) {
        return SetOverlayTexture_001(ulOverlay, pTexture);
    });
}

EVROverlayError SetOverlay_005(void* pTexture, const OverlaySettings005_t* pSettings) {
    return SetOverlay_004(pTexture, WithoutSize(pSettings));
}

EVROverlayError SetOverlayRaw_004(const void* pPixels, uint32_t unWidth, uint32_t unHeight,
                                  uint32_t unBytesPerPixel, const OverlaySettings004_t* pSettings) {
    return UpdateLegacyOverlay(pSettings, [&](VROverlayHandle_t ulOverlay) {
        return Latest<IVROverlay>().SetOverlayRaw(ulOverlay, pPixels, unWidth, unHeight,
                                                  unBytesPerPixel);
    });
}

EVROverlayError SetOverlayRaw_005(const void* pPixels, uint32_t unWidth, uint32_t unHeight,
                                  uint32_t unBytesPerPixel, const OverlaySettings005_t* pSettings) {
    return SetOverlayRaw_004(pPixels, unWidth, unHeight, unBytesPerPixel, WithoutSize(pSettings));
}

EVROverlayError SetOverlayFromFile_004(const char* pchPath, const OverlaySettings004_t* pSettings) {
    return UpdateLegacyOverlay(pSettings, [&](VROverlayHandle_t ulOverlay) {
        return Latest<IVROverlay>().SetOverlayFromFile(ulOverlay, pchPath);
    });
}

EVROverlayError SetOverlayFromFile_005(const char* pchPath, const OverlaySettings005_t* pSettings) {
    return SetOverlayFromFile_004(pchPath, WithoutSize(pSettings));
}

void ClearOverlay() {
    // A null texture makes SetOverlayTexture_001 clear the picture, and null settings keep the
    // placement. This takes the usual path, so the overlay is created if need be and remains
    // shown, without a texture.
    SetOverlay_004(nullptr, nullptr);
}

} // namespace vr::adapters
