#include "scenemixer/systemlayer/roomviewrequest.h"

#include "scenemixer/context/mixercontext.h"

#include <algorithm>

using namespace vr;

namespace {

constexpr uint32_t k_unMaxStyle = 4;

} // namespace

void CRoomViewRequest::BuildFrame(ICameraStreamService* pStream, RoomViewParams_t& params) {
    {
        const auto pState = m_sharedState.Lock();
        const bool bShown = pState->bRoomViewForSceneApps;
        const bool bForBounds = pState->bCameraForCollisionBounds;
        // With the bounds, the camera's view of the room shows as much as they do.
        params = {.bOn = bShown || bForBounds,
                  .bRequested = bShown,
                  .bAllowedAtFade = bForBounds,
                  .bDepthPassthrough = pState->bRoomViewDepthProjection,
                  .nStyle = static_cast<int32_t>(
                      pState->eRoomViewStyle <= k_unMaxStyle ? pState->eRoomViewStyle : 0),
                  .color = pState->vCameraBoundsColor,
                  .flStrength = pState->flCameraBoundsStrength,
                  .flFadeAlpha = pState->unBoundsAlphaCount != 0 ? pState->flBoundsAlpha[0] : 0};
    }
    // A refused stream is asked for again when the view is next switched.
    m_stream.Want(pStream, params.bOn);
}

void CRoomViewRequest::Shutdown(ICameraStreamService* pStream) {
    m_stream.Want(pStream, false);
}
