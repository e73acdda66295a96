/*
 * Reads the camera settings, publishes them in the shared block and switches the room view over
 * the application. An event only raises a flag; the settings are read when ReadChangedSettings
 * next runs before a frame. Showing and hiding both go through ToggleRoomView, which keeps the
 * local state, the occluding flag, the global event and the block in step. Settings that disable
 * the view also hide it if it is showing.
 */
#include "scenemixer/systemlayer/roomview.h"

#include "scenemixer/context/debugcommandlist.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/math/color.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/json.h"

#include <algorithm>

using namespace vr;
using vr_internal::VRSettings;

namespace {

constexpr char k_pchSection[] = "camera";
constexpr float k_flLeastBoundsAlpha = 0.05f;

/// A setting from 0 to 255, as a fraction.
float ReadFraction(const char* pchKey) {
    // The cast comes before the division, which would otherwise be done in integers. 51 gives 0.2,
    // while 300 is clamped to 1 and -5 to 0.
    return std::clamp(static_cast<float>(VRSettings()->GetInt32(k_pchSection, pchKey)) / 255, 0.0f,
                      1.0f);
}

} // namespace

void CRoomView::RegisterHandlers(CVRMailbox& mailbox, CDebugCommandList& debugCommands) {
    debugCommands.RegisterDebugCommand("camera_room_view_toggle",
                                       [this](const Json::Value&) { ToggleRoomView(); });
    mailbox.RegisterHandler("toggle_camera_roomview_forsceneapps",
                            [this](const Json::Value&) { ToggleRoomView(); });
    mailbox.RegisterHandler("set_camera_roomview_enabled_forsceneapps",
                            [this](const Json::Value& message) {
                                // The message names a state but the view can only be toggled, so a
                                // request for the present state does nothing.
                                if (JsonGetBool(message, "enabled") != m_bShown)
                                    ToggleRoomView();
                            });
}

void CRoomView::ProcessEvent(const VREvent_t& event) {
    if (event.eType == VREvent_CameraSettingsHaveChanged)
        m_settingsChanged.Raise();
}

void CRoomView::ReadChangedSettings() {
    // The constructor raises this flag, so the first call reads the settings without any event.
    if (m_settingsChanged.Take())
        ReadCameraSettings();
}

void CRoomView::ReadCameraSettings() {
    const bool bCamera = VRSettings()->GetBool(k_pchSection, "enableCamera");
    const int32_t nRoomView = VRSettings()->GetInt32(k_pchSection, "roomView");
    const bool bForBounds =
        bCamera && VRSettings()->GetBool(k_pchSection, "enableCameraForCollisionBounds");
    // With roomView at 0 the view is off, at 1 it is enabled, and from 2 on it may also use depth
    // projection if the headset supports it. The camera for the bounds does not depend on
    // roomView.
    m_bEnabled = bCamera && nRoomView > 0;
    m_bWireframe = VRSettings()->GetBool(k_pchSection, "wireframe");
    m_bConstructRoomView =
        m_bEnabled && VRSettings()->GetBool(k_pchSection, "enableConstructRoomView");

    // The colour settings are gamma-encoded and are made linear here. Alpha is not converted, only
    // kept at 0.05 or more: a setting of 12 would be 0.047 and becomes 0.05.
    const HmdColor_t color{SrgbToLinear(ReadFraction("cameraBoundsColorGammaR")),
                           SrgbToLinear(ReadFraction("cameraBoundsColorGammaG")),
                           SrgbToLinear(ReadFraction("cameraBoundsColorGammaB")),
                           std::max(ReadFraction("cameraBoundsColorGammaA"), k_flLeastBoundsAlpha)};
    const bool bDepthProjection =
        (bForBounds || m_bEnabled) && nRoomView > 1 &&
        vr_internal::VRSystem()->GetBoolTrackedDeviceProperty(
            k_unTrackedDeviceIndex_Hmd, Prop_SupportsRoomViewDepthProjection_Bool);
    if (const auto pState = m_sharedState.Lock()) {
        pState->bCameraForCollisionBounds = bForBounds;
        pState->eRoomViewStyle = VRSettings()->GetInt32(k_pchSection, "roomViewStyle");
        pState->vCameraBoundsColor = color;
        pState->flCameraBoundsStrength = ReadFraction("cameraBoundsStrength");
        pState->bRoomViewDepthProjection = bDepthProjection;
    }
    // Comes after m_bEnabled is stored and the block is released, since ToggleRoomView reads the
    // one and locks the other.
    if (!m_bEnabled && m_bShown)
        ToggleRoomView();
}

void CRoomView::ToggleRoomView() {
    // Either thread may toggle; the mutex makes reading the old state and storing the new one a
    // single step, so two toggles cannot both act on the same old value.
    const std::scoped_lock lock(m_toggleMutex);
    const bool bShown = !m_bShown;
    // A view that is not enabled can only go.
    if (bShown && !m_bEnabled)
        return;
    m_bShown = bShown;
    m_occludingApp.Set(bShown);
    PostGlobalEvent(bShown ? VREvent_RoomViewShown : VREvent_RoomViewHidden);
    // CRoomViewRequest::BuildFrame reads this value to decide whether the view is drawn and the
    // camera's stream is wanted.
    m_sharedState.Lock()->bRoomViewForSceneApps = bShown;
}
