#include "scenemixer/systemlayer/roomviewrequest.h"

#include "scenemixer/context/mixercontext.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"

#include <algorithm>

using namespace vr;
using vr_internal::VRSettings;

namespace {

constexpr int32_t k_nMaxStyle = 4;

/// The settings hold 0 to 255.
float ReadUnitSetting(const char* pchKey) {
    return std::clamp(VRSettings()->GetInt32("camera", pchKey), 0, 255) / 255.0f;
}

} // namespace

void CRoomViewRequest::ProcessEvent(const VREvent_t& event) {
    if (event.eType == VREvent_CameraSettingsHaveChanged)
        m_changed.Raise();
}

void CRoomViewRequest::ReadSettings() {
    const bool bRequested = VRSettings()->GetBool("camera", "enableCamera") &&
                            VRSettings()->GetInt32("camera", "roomView") != 0;
    const int32_t nStyle = VRSettings()->GetInt32("camera", "roomViewStyle");
    const bool bDepthProjection =
        VRSettings()->GetInt32("camera", "roomView") > 1 &&
        vr_internal::VRSystem()->GetBoolTrackedDeviceProperty(
            k_unTrackedDeviceIndex_Hmd, Prop_SupportsRoomViewDepthProjection_Bool);
    m_params = {.bOn = bRequested,
                .bRequested = bRequested,
                .bDepthPassthrough = bRequested && bDepthProjection,
                .nStyle = nStyle >= 0 && nStyle <= k_nMaxStyle ? nStyle : 0,
                .color = {ReadUnitSetting("cameraBoundsColorGammaR"),
                          ReadUnitSetting("cameraBoundsColorGammaG"),
                          ReadUnitSetting("cameraBoundsColorGammaB"),
                          ReadUnitSetting("cameraBoundsColorGammaA")},
                .flStrength = ReadUnitSetting("cameraBoundsStrength")};
}

void CRoomViewRequest::BuildFrame(ICameraStreamService* pStream, RoomViewParams_t& params) {
    if (m_changed.Take())
        ReadSettings();
    params = m_params;
    if (!pStream || m_params.bOn == m_bAsked)
        return;
    // A refused stream is asked for again when the settings next change.
    m_bAsked = m_params.bOn;
    if (m_bAsked)
        m_bStreaming = pStream->AcquireCameraStream(CameraStreamUser_RoomView);
    else if (std::exchange(m_bStreaming, false))
        pStream->ReleaseCameraStream(CameraStreamUser_RoomView);
}

void CRoomViewRequest::Shutdown(ICameraStreamService* pStream) {
    m_bAsked = false;
    if (pStream && std::exchange(m_bStreaming, false))
        pStream->ReleaseCameraStream(CameraStreamUser_RoomView);
}
