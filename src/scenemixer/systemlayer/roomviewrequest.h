#pragma once

#include "scenemixer/context/mixercontext.h"
#include "scenemixer/passes/roomview.h"
#include "scenemixer/systemlayer/camerastreamhold.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

/// What the camera's room view is to draw in a frame, from what the system layer's block holds
/// of the "camera" settings and of the room view's switch, and the camera's stream kept running
/// while the view may be drawn. For the render thread.
class CRoomViewRequest {
public:
    explicit CRoomViewRequest(CSharedBlock<SystemLayerSharedState_t>& sharedState)
        : m_sharedState(sharedState) {}

    /// The service is null without a camera.
    void BuildFrame(ICameraStreamService* pStream, RoomViewParams_t& params);
    /// Lets go of the stream.
    void Shutdown(ICameraStreamService* pStream);

private:
    CSharedBlock<SystemLayerSharedState_t>& m_sharedState;
    CCameraStreamHold m_stream{CameraStreamUser_RoomView};
};
