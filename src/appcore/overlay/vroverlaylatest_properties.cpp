#include "appcore/overlay/vroverlaylatest.h"

#include "appcore/system/systemcontext.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcore/process.h"

#include <algorithm>

namespace vr {
namespace {

using State = SystemLayerSharedState_t;
using Overlay = SystemLayerOverlay_t;
using Key = SystemLayerOverlayKey_t;

bool IsKeyboard(const State& state, VROverlayHandle_t ulOverlay) {
    return std::ranges::count(state.ulKeyboardOverlays, ulOverlay) != 0;
}

} // namespace

EVROverlayError CVROverlayLatest::SetOverlayFlag(VROverlayHandle_t ulOverlay, uint32_t unFlags,
                                                 bool bEnabled) {
    return m_block.With(ulOverlay, [&](State& state, Overlay& overlay) {
        uint32_t unAllowed = unFlags;
        if (overlay.unCreatorPid != ProcessGetCurrentId())
            unAllowed &= ~VROverlayFlags_ProtectedContent;
        if (IsKeyboard(state, ulOverlay))
            unAllowed &= ~VROverlayFlags_WantsModalBehavior;
        SetOverlayFlags(state, ulOverlay, unAllowed, bEnabled);
        return unAllowed == unFlags ? VROverlayError_None : VROverlayError_PermissionDenied;
    });
}

EVROverlayError CVROverlayLatest::GetOverlayFlag(VROverlayHandle_t ulOverlay, uint32_t unFlags,
                                                 bool* pbEnabled) {
    return m_block.TestBits(ulOverlay, &Overlay::unFlags, unFlags, pbEnabled);
}

EVROverlayError CVROverlayLatest::GetOverlayFlags(VROverlayHandle_t ulOverlay, uint32_t* punFlags) {
    return m_block.Get(ulOverlay, &Overlay::unFlags, punFlags);
}

EVROverlayError CVROverlayLatest::SetOverlayColor(VROverlayHandle_t ulOverlay, float flRed,
                                                  float flGreen, float flBlue) {
    const std::array color{flRed, flGreen, flBlue};
    return m_block.Set(ulOverlay, &Overlay::fColor, &color);
}

EVROverlayError CVROverlayLatest::GetOverlayColor(VROverlayHandle_t ulOverlay, float* pflRed,
                                                  float* pflGreen, float* pflBlue) {
    return m_block.With(ulOverlay, [&](Overlay& overlay) {
        StoreIfWanted(pflRed, overlay.fColor[0]);
        StoreIfWanted(pflGreen, overlay.fColor[1]);
        StoreIfWanted(pflBlue, overlay.fColor[2]);
    });
}

EVROverlayError CVROverlayLatest::SetOverlayTexelAspect(VROverlayHandle_t ulOverlay,
                                                        float flAspect) {
    constexpr float k_flTooNarrow = 0.0001f;
    return flAspect > k_flTooNarrow ? m_block.Set(ulOverlay, &Key::fTexelAspect, &flAspect)
                                    : VROverlayError_InvalidParameter;
}

EVROverlayError CVROverlayLatest::GetOverlayTexelAspect(VROverlayHandle_t ulOverlay,
                                                        float* pflAspect) {
    return m_block.Get(ulOverlay, &Key::fTexelAspect, pflAspect);
}

EVROverlayError CVROverlayLatest::SetOverlayAlpha(VROverlayHandle_t ulOverlay, float flAlpha) {
    return m_block.Set(ulOverlay, &Overlay::fAlpha, &flAlpha);
}

EVROverlayError CVROverlayLatest::GetOverlayAlpha(VROverlayHandle_t ulOverlay, float* pflAlpha) {
    return m_block.Get(ulOverlay, &Overlay::fAlpha, pflAlpha);
}

EVROverlayError CVROverlayLatest::SetOverlaySortOrder(VROverlayHandle_t ulOverlay,
                                                      uint32_t unSortOrder) {
    return m_block.Set(ulOverlay, &Overlay::unSortOrder, &unSortOrder);
}

EVROverlayError CVROverlayLatest::GetOverlaySortOrder(VROverlayHandle_t ulOverlay,
                                                      uint32_t* punSortOrder) {
    return m_block.Get(ulOverlay, &Overlay::unSortOrder, punSortOrder);
}

EVROverlayError CVROverlayLatest::SetOverlayWidthInMeters(VROverlayHandle_t ulOverlay,
                                                          float flWidth) {
    return m_block.Set(ulOverlay, &Overlay::fWidthInMeters, &flWidth);
}

EVROverlayError CVROverlayLatest::GetOverlayWidthInMeters(VROverlayHandle_t ulOverlay,
                                                          float* pflWidth) {
    return m_block.Get(ulOverlay, &Overlay::fWidthInMeters, pflWidth);
}

EVROverlayError CVROverlayLatest::SetOverlayCurvature(VROverlayHandle_t ulOverlay,
                                                      float flCurvature) {
    return m_block.Set(ulOverlay, &Overlay::fCurvature, &flCurvature);
}

EVROverlayError CVROverlayLatest::GetOverlayCurvature(VROverlayHandle_t ulOverlay,
                                                      float* pflCurvature) {
    return m_block.Get(ulOverlay, &Overlay::fCurvature, pflCurvature);
}

EVROverlayError CVROverlayLatest::SetOverlayCurvatureExtra(VROverlayHandle_t ulOverlay,
                                                           float flPitch) {
    return m_block.Set(ulOverlay, &Overlay::fCurvatureExtra, &flPitch);
}

EVROverlayError CVROverlayLatest::GetOverlayCurvatureExtra(VROverlayHandle_t ulOverlay,
                                                           float* pflPitch) {
    return m_block.Get(ulOverlay, &Overlay::fCurvatureExtra, pflPitch);
}

EVROverlayError CVROverlayLatest::SetOverlayTextureColorSpace(VROverlayHandle_t ulOverlay,
                                                              EColorSpace eColorSpace) {
    return m_block.Set(ulOverlay, &Overlay::eTextureColorSpace, &eColorSpace);
}

EVROverlayError CVROverlayLatest::GetOverlayTextureColorSpace(VROverlayHandle_t ulOverlay,
                                                              EColorSpace* peColorSpace) {
    return m_block.Get(ulOverlay, &Overlay::eTextureColorSpace, peColorSpace);
}

EVROverlayError CVROverlayLatest::SetOverlayTextureBounds(VROverlayHandle_t ulOverlay,
                                                          const VRTextureBounds_t* pBounds) {
    return m_block.Set(ulOverlay, &Key::textureBounds, pBounds);
}

EVROverlayError CVROverlayLatest::GetOverlayTextureBounds(VROverlayHandle_t ulOverlay,
                                                          VRTextureBounds_t* pBounds) {
    return m_block.Get(ulOverlay, &Key::textureBounds, pBounds);
}

EVROverlayError CVROverlayLatest::SetOverlayInputMethod(VROverlayHandle_t ulOverlay,
                                                        VROverlayInputMethod eMethod) {
    return m_block.Set(ulOverlay, &Overlay::eInputMethod, &eMethod);
}

EVROverlayError CVROverlayLatest::GetOverlayInputMethod(VROverlayHandle_t ulOverlay,
                                                        VROverlayInputMethod* peMethod) {
    return m_block.Get(ulOverlay, &Overlay::eInputMethod, peMethod);
}

EVROverlayError CVROverlayLatest::SetOverlayMouseScale(VROverlayHandle_t ulOverlay,
                                                       const HmdVector2_t* pvScale) {
    return m_block.Set(ulOverlay, &Key::vMouseScale, pvScale);
}

EVROverlayError CVROverlayLatest::GetOverlayMouseScale(VROverlayHandle_t ulOverlay,
                                                       HmdVector2_t* pvScale) {
    return m_block.Get(ulOverlay, &Key::vMouseScale, pvScale);
}

EVROverlayError CVROverlayLatest::SetOverlayAuxiliaryValue(VROverlayHandle_t ulOverlay,
                                                           uint32_t unValue) {
    return m_block.Set(ulOverlay, &Overlay::unAuxiliaryValue, &unValue);
}

EVROverlayError CVROverlayLatest::GetOverlayAuxiliaryValue(VROverlayHandle_t ulOverlay,
                                                           uint32_t* punValue) {
    return m_block.Get(ulOverlay, &Overlay::unAuxiliaryValue, punValue);
}

EVROverlayError CVROverlayLatest::SetShown(VROverlayHandle_t ulOverlay, bool bShown) {
    return m_block.With(ulOverlay, [&](State& state, Overlay& overlay) {
        if (overlay.eOverlayKind == VROverlayType_Dashboard_Main ||
            overlay.eOverlayKind == VROverlayType_Dashboard_Thumbnail ||
            IsKeyboard(state, ulOverlay))
            return VROverlayError_PermissionDenied;
        // A hidden overlay reads as hidden at once, not only after the compositor's next render
        // list; a panel that still draws it marks it rendered again with its next frame.
        uint8_t ucCleared = OverlayState_Shown;
        if (!bShown)
            ucCleared |= OverlayState_Rendered;
        overlay.ucStateBits =
            (overlay.ucStateBits & ~ucCleared) | (bShown ? OverlayState_Shown : 0);
        return VROverlayError_None;
    });
}

EVROverlayError CVROverlayLatest::ShowOverlay(VROverlayHandle_t ulOverlay) {
    return SetShown(ulOverlay, true);
}

EVROverlayError CVROverlayLatest::HideOverlay(VROverlayHandle_t ulOverlay) {
    return SetShown(ulOverlay, false);
}

bool CVROverlayLatest::IsOverlayVisible(VROverlayHandle_t ulOverlay) {
    bool bVisible = false;
    m_block.With(ulOverlay, [&](State& state, Overlay& overlay) {
        bVisible = SharedOverlay_IsVisible(state, overlay);
    });
    return bVisible;
}

bool CVROverlayLatest::IsPointerOverlay(VROverlayHandle_t ulOverlay) {
    return ulOverlay == m_block.Read(&State::ulPointerOverlay);
}

EVROverlayError
CVROverlayLatest::SetOverlayIntersectionMask(VROverlayHandle_t ulOverlay,
                                             const OverlayMaskPrimitive_t* pPrimitives,
                                             uint32_t unCount, uint32_t unPrimitiveSize) {
    if ((unPrimitiveSize != 0 && unPrimitiveSize != sizeof(*pPrimitives)) ||
        unCount > k_unMaxOverlayMaskPrimitives)
        return VROverlayError_InvalidParameter;
    return m_block.With(ulOverlay, [&](Overlay& overlay) {
        overlay.unMaskPrimitiveCount = pPrimitives && unPrimitiveSize ? unCount : 0;
        if (pPrimitives && unPrimitiveSize)
            std::copy_n(pPrimitives, unCount, overlay.maskPrimitives.begin());
    });
}

EVROverlayError CVROverlayLatest::SetOverlayCursor(VROverlayHandle_t ulOverlay,
                                                   VROverlayHandle_t ulCursor) {
    if (ulOverlay == k_ulOverlayHandleInvalid)
        return VROverlayError_InvalidParameter;
    if (ulCursor != k_ulOverlayHandleInvalid && m_block.With(ulCursor, [](Overlay&) {}))
        return VROverlayError_InvalidHandle;
    return m_block.Set(ulOverlay, &Key::ulCursorOverlay, &ulCursor);
}

EVROverlayError CVROverlayLatest::SetOverlayCursorPositionOverride(VROverlayHandle_t ulOverlay,
                                                                   const HmdVector2_t* pvPosition) {
    if (!pvPosition)
        return VROverlayError_InvalidParameter;
    return m_block.With(ulOverlay, [&](Overlay& overlay) {
        overlay.ucCursorBits |= OverlayCursor_PositionOverridden;
        overlay.vCursorPositionOverride = *pvPosition;
    });
}

EVROverlayError CVROverlayLatest::ClearOverlayCursorPositionOverride(VROverlayHandle_t ulOverlay) {
    return m_block.With(ulOverlay, [](Overlay& overlay) {
        overlay.ucCursorBits &= ~OverlayCursor_PositionOverridden;
    });
}

} // namespace vr
