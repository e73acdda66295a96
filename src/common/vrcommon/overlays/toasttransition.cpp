/*
 * Chooses the overlay that shows the current toast and stores two placements and a tick range in
 * it, leaving the interpolation to whoever reads the block.
 */
#include "vrcommon/overlays/toasttransition.h"

vr::VROverlayHandle_t GetCurrentNotificationOverlay(const SystemLayerSharedState_t& state) {
    for (const SystemLayerNotification_t& notification : state.notifications) {
        // A current notification without its own content overlay falls through to the system's
        // toast.
        if (notification.eState != ENotificationState::Free &&
            notification.unId == state.unCurrentToastId && notification.ulContentOverlay != 0)
            return notification.ulContentOverlay;
    }
    return state.ulToastOverlay;
}

void StartNotificationTransition(SystemLayerSharedState_t& state,
                                 const std::optional<ToastPlacements_t>& placements) {
    SystemLayerOverlay_t* pOverlay = state.GetOverlay(GetCurrentNotificationOverlay(state));
    if (!pOverlay)
        return;
    // Without placements the old target becomes the start and the old start the end, so both are
    // copied before being overwritten.
    const ToastPlacements_t way =
        placements.value_or(ToastPlacements_t{pOverlay->mTransformTarget, pOverlay->mTransform});
    pOverlay->eTransformType = vr::VROverlayTransform_Absolute;
    pOverlay->eTrackingOrigin = vr::TrackingUniverseStanding;
    pOverlay->mTransform = way.start;
    pOverlay->mTransformTarget = way.end;
    pOverlay->nAnimationStartTicks = GetTicks();
    pOverlay->nAnimationEndTicks = pOverlay->nAnimationStartTicks + k_nToastTransitionTicks;
}
