/*
 * Shows layers as overlays taken from a pool that is kept from frame to frame. Each layer takes
 * the next overlay in order through AcquireQuadOverlay, which counts them in the frame and creates
 * one only when the pool runs out. Since an overlay may have served a different kind of layer
 * before, its picture, placement and stereoscopy are set again each time. After the last layer,
 * HideUnused hides what the frame did not take.
 */
#include "appcore/openxr/backends/tandril/layeroverlays.h"

#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/session/framedata.h"
#include "appcore/openxr/spaces/space.h"
#include "tandril/internal/chaperoneinternal.h"
#include "tandril/internal/overlayinternal.h"
#include "tandril/overlay.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/matrix34.h"

using namespace vr;
using vr_internal::VROverlay;
using vr_internal::VROverlayInternal;

namespace {

// A projection layer shown here takes two overlays, one for each eye. Ten such layers use 20 and
// leave room for 10 quads.
constexpr uint32_t k_unMaxOverlays = 30;

EOverlayStereoscopy GetStereoscopy(XrEyeVisibility eVisibility) {
    return eVisibility == XR_EYE_VISIBILITY_LEFT    ? OverlayStereoscopy_LeftEyeOnly
           : eVisibility == XR_EYE_VISIBILITY_RIGHT ? OverlayStereoscopy_RightEyeOnly
                                                    : OverlayStereoscopy_FromFlags;
}

void SetPicture(VROverlayHandle_t ulOverlay, const PresentableTexture_t& texture,
                const LayerImage_t& image, XrCompositionLayerFlags ulFlags) {
    // Both flags have the opposite sense to the layer's bits, hence the negations. They are
    // written whether set or not, which clears what an earlier layer left on the overlay.
    VROverlay()->SetOverlayFlag(ulOverlay, VROverlayFlags_IsPremultiplied,
                                !(ulFlags & XR_COMPOSITION_LAYER_UNPREMULTIPLIED_ALPHA_BIT));
    VROverlay()->SetOverlayFlag(ulOverlay, VROverlayFlags_IgnoreTextureAlpha,
                                !(ulFlags & XR_COMPOSITION_LAYER_BLEND_TEXTURE_SOURCE_ALPHA_BIT));
    VROverlayInternal()->SetOverlayTextureXR(ulOverlay, &texture.texture, &image.bounds,
                                             image.unArrayIndex, texture.eFlags);
}

/// A quad on a device is fixed to it by the compositor, which knows its pose later than we do.
void PlaceQuad(VROverlayHandle_t ulOverlay, const CQxrSpace& space, const XrPosef& pose,
               XrTime nDisplayTime) {
    if (const auto attachment = space.GetDeviceAttachment()) {
        // Read from right to left, the product takes the quad to its space, then to the space's
        // origin, then to the device. No display time is needed, as the result does not depend on
        // where the device is.
        const HmdMatrix34_t deviceFromQuad =
            attachment->deviceFromOrigin *
            XrPoseToHmdMatrix34(XrPoseMultiply(space.GetPoseInOrigin(), pose));
        VROverlay()->SetOverlayTransformTrackedDeviceRelative(ulOverlay, attachment->unDevice,
                                                              &deviceFromQuad);
    } else {
        const HmdMatrix34_t rawFromQuad =
            XrPoseToHmdMatrix34(XrPoseMultiply(space.GetRawPose(nDisplayTime).pose, pose));
        VROverlay()->SetOverlayTransformAbsolute(ulOverlay, TrackingUniverseRaw, &rawFromQuad);
    }
}

} // namespace

XrResult CLayerOverlays::AcquireQuadOverlay(CFrameData& frame, VROverlayHandle_t& ulOverlay) {
    if (frame.unQuadOverlaysUsed >= k_unMaxOverlays)
        return XR_ERROR_LAYER_LIMIT_EXCEEDED;
    // The pool grows by one at most for each call. With two overlays in the pool and both used,
    // the third gets the key "openxr_quadlayer_2" and sort order 3, and the count becomes 3.
    if (frame.unQuadOverlaysUsed == m_pool.size()) {
        const std::string sKey = "openxr_quadlayer_" + std::to_string(m_pool.size());
        // CreateOverlay returns zero on success. A failure returns before the pool or the count
        // changes.
        if (!VROverlay() || VROverlay()->CreateOverlay(sKey.c_str(), sKey.c_str(), &ulOverlay))
            return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE, "Failed to create the overlay %s\n",
                             sKey.c_str());
        m_pool.push_back(ulOverlay);
        // The sort order rises with the place in the pool, and layers take overlays in that order,
        // so a later layer is sorted above an earlier one.
        VROverlay()->SetOverlaySortOrder(ulOverlay, m_pool.size());
    }
    ulOverlay = m_pool[frame.unQuadOverlaysUsed++];
    return XR_SUCCESS;
}

XrResult CLayerOverlays::ShowQuad(CFrameData& frame, const QuadLayer_t& layer,
                                  XrTime nDisplayTime) {
    VROverlayHandle_t ulOverlay;
    QXR_TRY(AcquireQuadOverlay(frame, ulOverlay));
    const XrCompositionLayerQuad& quad = *layer.pQuad;
    VROverlayInternal()->SetOverlayStereoscopy(ulOverlay, GetStereoscopy(quad.eyeVisibility));
    PlaceQuad(ulOverlay, *layer.pSpace, quad.pose, nDisplayTime);
    SetPicture(ulOverlay, CQxrSwapchainTandril::Of(layer.image).GetPresentableTexture(layer.image),
               layer.image, quad.layerFlags);

    const XrExtent2Di& pixels = quad.subImage.imageRect.extent;
    VROverlay()->SetOverlayWidthInMeters(ulOverlay, quad.size.width);
    // This is a texel's width divided by its height. An image of 1000 by 500 pixels on a quad of 2
    // by 2 m has texels of 0.002 by 0.004 m, which gives 0.5. The aspect has to carry the quad's
    // height, since only the width is set directly.
    VROverlay()->SetOverlayTexelAspect(ulOverlay, pixels.height / quad.size.height *
                                                      (quad.size.width / pixels.width));
    VROverlay()->SetOverlayFlag(ulOverlay, VROverlayFlags_NoBackside, true);
    // Showing comes last, so a reused overlay does not appear with the previous layer's settings.
    VROverlay()->ShowOverlay(ulOverlay);
    return XR_SUCCESS;
}

// Shows one eye's view, so a stereo layer needs two calls. The texture must already hold the eye's
// pose in raw space.
XrResult CLayerOverlays::ShowProjection(CFrameData& frame, EVREye eEye,
                                        const PresentableTexture_t& texture,
                                        const LayerImage_t& image, const XrFovf& fov,
                                        XrCompositionLayerFlags ulFlags) {
    VROverlayHandle_t ulOverlay;
    QXR_TRY(AcquireQuadOverlay(frame, ulOverlay));
    // It may have been a quad for one eye in the frame before.
    VROverlayInternal()->SetOverlayStereoscopy(ulOverlay, OverlayStereoscopy_FromFlags);
    SetPicture(ulOverlay, texture, image, ulFlags);

    HmdMatrix34_t standingFromRaw = k_identityMatrix34;
    vr_internal::VRChaperoneInternal()->GetZeroPoseForOrigin(TrackingUniverseStanding,
                                                             &standingFromRaw);
    // The eye's raw pose is moved into standing space and then inverted, because the projection
    // transform is given as eye from standing.
    const HmdMatrix34_t eyeFromStanding =
        Matrix34_InvertRigid(standingFromRaw * texture.texture.xfDeviceToAbsoluteTracking);
    const auto [flLeft, flRight, flDown, flUp] = XrFovToTangents(fov);
    const OverlayProjection_t projection{flLeft, flRight, flDown, flUp};
    VROverlay()->SetOverlayTransformProjection(ulOverlay, TrackingUniverseStanding,
                                               &eyeFromStanding, &projection, eEye);
    VROverlay()->ShowOverlay(ulOverlay);
    return XR_SUCCESS;
}

void CLayerOverlays::HideUnused(const CFrameData& frame) {
    // The used overlays are the first ones in the pool: with five in the pool and three used,
    // those at 3 and 4 are hidden. The count cannot exceed the pool's size, because
    // AcquireQuadOverlay adds an overlay before counting it.
    for (const VROverlayHandle_t ulOverlay : std::span(m_pool).subspan(frame.unQuadOverlaysUsed))
        VROverlay()->HideOverlay(ulOverlay);
}

void CLayerOverlays::DestroyAll() {
    for (const VROverlayHandle_t ulOverlay : m_pool)
        VROverlay()->DestroyOverlay(ulOverlay);
    // Clearing the pool drops the destroyed handles, and the next overlay created starts again
    // from key number 0.
    m_pool.clear();
}
