#include "appcore/overlay/overlaymessages.h"

#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcore/strings.h"

Json::Value TextOrNull(const char* pchText) {
    return pchText ? Json::Value(pchText) : Json::Value();
}

Json::Value MakeOverlayMessage(const char* pchType) {
    Json::Value message;
    message["type"] = pchType;
    return message;
}

Json::Value MakeOverlayMessage(const char* pchType, vr::VROverlayHandle_t ulOverlay) {
    Json::Value message = MakeOverlayMessage(pchType);
    message["overlay_handle"] = Uint64ToString(ulOverlay);
    return message;
}

void SendDashboardRequest(const char* pchType, const char* pchReason, const char* pchOverlayKey) {
    Json::Value message = MakeOverlayMessage(pchType);
    message["reason"] = pchReason;
    message["tracked_device_index"] = -1;
    message["overlay_key"] = TextOrNull(pchOverlayKey);
    SendOverlayMessage(k_pchDashboardMailbox, message);
}

void SendLaserMouseHaptic(vr::VROverlayHandle_t ulOverlay, float flSeconds, float flFrequency,
                          float flAmplitude, uint32_t unCursorIndex) {
    Json::Value message = MakeOverlayMessage("trigger_laser_mouse_haptic_vibration", ulOverlay);
    message["duration"] = flSeconds;
    message["frequency"] = flFrequency;
    message["amplitude"] = flAmplitude;
    message["cursor_index"] = unCursorIndex;
    SendOverlayMessage(k_pchSystemLayerMailbox, message);
}
