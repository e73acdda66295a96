#include "vrcommon/sharedstate/compositorstate.h"

#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/matrix44.h"

void EyeSubmissions_t::Reset() {
    *this = {};
    bounds.fill(vr::k_fullTextureBounds);
    projections.fill(k_identityMatrix44);
}

void InitCompositorSharedState(CompositorSharedState_t& state) {
    state = {};
    state.eyeSubmit.Reset();
    state.nPoseWaitTimeoutMs = CompositorSharedState_t::k_nDefaultPoseWaitTimeoutMs;
    state.systemHeadsetView = {.unWidth = 100, .unHeight = 100, .flBlendEnd = 0.1f};
    state.eTrackingSpace = vr::TrackingUniverseStanding;
    state.eyeToHeadTransforms.fill(k_identityMatrix34);
    state.eDisplayLockMode = EDisplayLockMode::TrackingLost;
}
