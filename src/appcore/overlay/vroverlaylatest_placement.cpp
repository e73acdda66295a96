#include "appcore/overlay/vroverlaylatest.h"

#include "appcore/system/vrsystemlatest.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcore/strings.h"

namespace vr {
namespace {

using State = SystemLayerSharedState_t;
using Overlay = SystemLayerOverlay_t;

/// Calls read(record) for an overlay that is placed in that way.
template <class Function>
EVROverlayError ReadPlacement(const COverlayBlock& block, VROverlayHandle_t ulOverlay,
                              VROverlayTransformType eType, Function read) {
    return block.With(ulOverlay, [&](Overlay& overlay) {
        if (overlay.eTransformType != eType)
            return VROverlayError_WrongTransformType;
        read(overlay);
        return VROverlayError_None;
    });
}

} // namespace

EVROverlayError CVROverlayLatest::GetOverlayTransformType(VROverlayHandle_t ulOverlay,
                                                          VROverlayTransformType* peType) {
    return m_block.Get(ulOverlay, &Overlay::eTransformType, peType);
}

EVROverlayError
CVROverlayLatest::SetOverlayTransformAbsolute(VROverlayHandle_t ulOverlay,
                                              ETrackingUniverseOrigin eOrigin,
                                              const HmdMatrix34_t* pOverlayToOrigin) {
    if (!pOverlayToOrigin)
        return VROverlayError_InvalidParameter;
    return m_block.With(ulOverlay, [&](State& state, Overlay&) {
        return ::SetOverlayTransformAbsolute(state, ulOverlay, eOrigin, *pOverlayToOrigin);
    });
}

EVROverlayError CVROverlayLatest::GetOverlayTransformAbsolute(VROverlayHandle_t ulOverlay,
                                                              ETrackingUniverseOrigin* peOrigin,
                                                              HmdMatrix34_t* pOverlayToOrigin) {
    return ReadPlacement(m_block, ulOverlay, VROverlayTransform_Absolute, [&](Overlay& overlay) {
        const bool bComputed = overlay.eOverlayKind == VROverlayType_Dashboard_Main ||
                               (overlay.ucStateBits & OverlayState_Rendered);
        StoreIfWanted(peOrigin, bComputed ? TrackingUniverseStanding : overlay.eTrackingOrigin);
        StoreIfWanted(pOverlayToOrigin, bComputed ? overlay.placement.pose : overlay.mTransform);
    });
}

EVROverlayError
CVROverlayLatest::SetOverlayTransformTrackedDeviceRelative(VROverlayHandle_t ulOverlay,
                                                           TrackedDeviceIndex_t unDevice,
                                                           const HmdMatrix34_t* pOverlayToDevice) {
    if (!pOverlayToDevice)
        return VROverlayError_InvalidParameter;
    return m_block.With(ulOverlay, [&](State& state, Overlay&) {
        return ::SetOverlayTransformTrackedDeviceRelative(state, ulOverlay, unDevice,
                                                          *pOverlayToDevice);
    });
}

EVROverlayError CVROverlayLatest::GetOverlayTransformTrackedDeviceRelative(
    VROverlayHandle_t ulOverlay, TrackedDeviceIndex_t* punDevice, HmdMatrix34_t* pOverlayToDevice) {
    return ReadPlacement(m_block, ulOverlay, VROverlayTransform_TrackedDeviceRelative,
                         [&](Overlay& overlay) {
                             StoreIfWanted(punDevice, overlay.unTrackedDevice);
                             StoreIfWanted(pOverlayToDevice, overlay.mTransform);
                         });
}

EVROverlayError CVROverlayLatest::SetOverlayTransformTrackedDeviceComponent(
    VROverlayHandle_t ulOverlay, TrackedDeviceIndex_t unDevice, const char* pchComponent) {
    const std::string_view svComponent = EmptyIfNull(pchComponent);
    return m_block.With(ulOverlay, [&](Overlay& overlay) {
        if (unDevice >= k_unMaxTrackedDeviceCount)
            return VROverlayError_InvalidTrackedDevice;
        if (svComponent.size() >= overlay.rchComponentName.size())
            return VROverlayError_InvalidParameter;
        if (overlay.eOverlayKind != VROverlayType_Basic)
            return VROverlayError_PermissionDenied;
        overlay.eTransformType = VROverlayTransform_TrackedComponent;
        overlay.unTrackedDevice = unDevice;
        SafeStrCopy(overlay.rchComponentName, svComponent);
        return VROverlayError_None;
    });
}

EVROverlayError CVROverlayLatest::GetOverlayTransformTrackedDeviceComponent(
    VROverlayHandle_t ulOverlay, TrackedDeviceIndex_t* punDevice, char* pchBuffer,
    uint32_t unBufferSize) {
    return ReadPlacement(
        m_block, ulOverlay, VROverlayTransform_TrackedComponent, [&](Overlay& overlay) {
            StoreIfWanted(punDevice, overlay.unTrackedDevice);
            if (pchBuffer && unBufferSize)
                SafeStrCopy({pchBuffer, unBufferSize}, StringFromBuffer(overlay.rchComponentName));
        });
}

EVROverlayError CVROverlayLatest::SetOverlayTransformCursor(VROverlayHandle_t ulOverlay,
                                                            const HmdVector2_t* pvHotspot) {
    if (ulOverlay == k_ulOverlayHandleInvalid || !pvHotspot)
        return VROverlayError_InvalidParameter;
    return m_block.With(ulOverlay, [&](Overlay& overlay) {
        overlay.vCursorHotspot = *pvHotspot;
        overlay.eTransformType = VROverlayTransform_Cursor;
    });
}

EVROverlayError CVROverlayLatest::GetOverlayTransformCursor(VROverlayHandle_t ulOverlay,
                                                            HmdVector2_t* pvHotspot) {
    if (!pvHotspot)
        return VROverlayError_InvalidParameter;
    return ReadPlacement(m_block, ulOverlay, VROverlayTransform_Cursor,
                         [&](Overlay& overlay) { *pvHotspot = overlay.vCursorHotspot; });
}

EVROverlayError CVROverlayLatest::SetOverlayTransformProjection(
    VROverlayHandle_t ulOverlay, ETrackingUniverseOrigin eOrigin,
    const HmdMatrix34_t* pOverlayToOrigin, const OverlayProjection_t* pProjection, EVREye eEye) {
    if (!pOverlayToOrigin || !pProjection)
        return VROverlayError_InvalidParameter;
    return m_block.With(ulOverlay, [&](Overlay& overlay) {
        overlay.eStereoscopy =
            eEye == Eye_Left ? OverlayStereoscopy_LeftEyeOnly : OverlayStereoscopy_RightEyeOnly;
        overlay.eTransformType = VROverlayTransform_Projection;
        overlay.eTrackingOrigin = eOrigin;
        overlay.mTransform = overlay.mTransformTarget = *pOverlayToOrigin;
        overlay.vProjection = *pProjection;
    });
}

EVROverlayError CVROverlayLatest::SetSubviewPosition(VROverlayHandle_t ulOverlay, float flX,
                                                     float flY) {
    if (ulOverlay == k_ulOverlayHandleInvalid)
        return VROverlayError_InvalidParameter;
    return m_block.With(ulOverlay, [&](Overlay& overlay) {
        if (overlay.eOverlayKind != VROverlayType_Subview)
            return VROverlayError_InvalidParameter;
        overlay.vSubviewPosition = {{flX, flY}};
        return VROverlayError_None;
    });
}

EVROverlayError CVROverlayLatest::GetTransformForOverlayCoordinates(VROverlayHandle_t ulOverlay,
                                                                    ETrackingUniverseOrigin eOrigin,
                                                                    HmdVector2_t vCoordinates,
                                                                    HmdMatrix34_t* pTransform) {
    return m_block.With(ulOverlay, [&](State& state, Overlay& overlay) {
        if (eOrigin != TrackingUniverseStanding)
            return VROverlayError_RequestFailed;
        // A mouse unit is as high as it is wide.
        const HmdVector2_t scale = state.overlayKeys[*GetOverlaySlot(ulOverlay)].vMouseScale;
        const HmdVector2_t offset =
            (vCoordinates - scale / 2) * (overlay.fWidthInMeters / scale.v[0]);
        StoreIfWanted(pTransform, overlay.placement.pose *
                                      Matrix34_FromTranslation({{offset.v[0], offset.v[1], 0}}));
        return VROverlayError_None;
    });
}

bool CVROverlayLatest::ComputeOverlayIntersection(VROverlayHandle_t ulOverlay,
                                                  const OverlayRay_t* pRay,
                                                  OverlayIntersection_t* pIntersection) {
    CurvedPanel panel;
    if (!pRay || !pIntersection || !IsOverlayVisible(ulOverlay) ||
        m_block.Get(ulOverlay, &Overlay::placement, &panel))
        return false;
    if (pRay->eOrigin == TrackingUniverseSeated)
        panel.pose = Matrix34_InvertRigid(
                         m_services.system.GetSeatedZeroPoseToStandingAbsoluteTrackingPose()) *
                     panel.pose;

    const auto hit = SharedOverlay_ComputeIntersection(panel, pRay->vSource, pRay->vDirection);
    if (!hit || !hit->bInside)
        return false;
    *pIntersection = {.vPoint = pRay->vSource + pRay->vDirection * hit->flDistance,
                      .vNormal = Vector_Normalize(Matrix34_TransformDirection(
                          panel.pose, Vector_Cross(hit->vRight, hit->vUp))),
                      .vUV = {{hit->vTextureCoordinates.v[0], 1 - hit->vTextureCoordinates.v[1]}},
                      .flDistance = hit->flDistance};
    return true;
}

} // namespace vr
