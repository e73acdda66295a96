#pragma once

#include "scenemixer/context/outputcontrols.h"
#include "scenemixer/passes/roomview.h"
#include "tandril/events.h"

class ICameraStreamService;

/// Whether the user wants to see the room through the headset's camera, from the "camera"
/// settings, and the camera's stream kept running for it while so. For the render thread, but
/// for events.
class CRoomViewRequest {
public:
    CRoomViewRequest() { m_changed.Raise(); }

    /// Any thread.
    void ProcessEvent(const vr::VREvent_t& event);

    /// The service is null without a camera.
    void BuildFrame(ICameraStreamService* pStream, RoomViewParams_t& params);
    /// Lets go of the stream.
    void Shutdown(ICameraStreamService* pStream);

private:
    void ReadSettings();

    CRequestFlag m_changed;
    RoomViewParams_t m_params;
    bool m_bAsked = false;     ///< For the stream, since the view was last switched.
    bool m_bStreaming = false; ///< The stream was granted.
};
