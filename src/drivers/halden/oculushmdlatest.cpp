#include "drivers/halden/oculushmdlatest.h"

#include "drivers/halden/deviceicons.h"
#include "drivers/halden/hmdidentity.h"

#include "tandril/propertyaccessor.h"
#include "vrcommon/driverlog/driverlogrelay.h"

#include <cstring>
#include <strings.h>

COculusHmdLatest::COculusHmdLatest(COculusState& state, vr::IVRProperties* pProperties,
                                   vr::ITrackHubDriverHost* pHost)
    : m_state(state), m_pProperties(pProperties), m_directMode(state, pHost) {}

bool COculusHmdLatest::InitHeadsetDisplay() {
    if (!m_state.HasSession())
        return false;
    const OvrHmdDesc_t desc = m_state.GetHmdDesc();
    if (desc.nType == OvrHmd_None)
        return false;
    m_sSerialNumber.assign(desc.achSerialNumber,
                           strnlen(desc.achSerialNumber, sizeof(desc.achSerialNumber)));
    if (m_sSerialNumber.empty())
        return false;
    if (!m_directMode.Init()) {
        DriverLog("Failed to initalize OVR direct mode support.\n");
        return false;
    }
    return true;
}

void* COculusHmdLatest::GetComponent(const char* pchComponentNameAndVersion) {
    if (pchComponentNameAndVersion &&
        strcasecmp(pchComponentNameAndVersion, vr::IVRDriverDirectModeComponent_Version) == 0)
        return static_cast<vr::IVRDriverDirectModeComponent*>(&m_directMode);
    return nullptr;
}

vr::EVRInitError COculusHmdLatest::Activate(vr::TrackedDeviceIndex_t unDevice) {
    m_unDevice = unDevice;
    const OvrHmdDesc_t desc = m_state.GetHmdDesc();
    const float flFramePeriod =
        desc.flDisplayRefreshRate > 0 ? 1.0f / desc.flDisplayRefreshRate : 1.0f / 90;
    m_directMode.SetFrameTiming(flFramePeriod, desc.nType == OvrHmd_DK2 ? 0.00696f : flFramePeriod);
    const vr::CPropertyAccessor properties(m_pProperties);
    const auto ulContainer = properties.TrackedDeviceToPropertyContainer(unDevice);
    properties.SetStringProperty(ulContainer, vr::Prop_ManufacturerName_String, "Oculus");
    properties.SetStringProperty(ulContainer, vr::Prop_ModelNumber_String,
                                 GetHmdModelName(m_state));
    properties.SetStringProperty(ulContainer, vr::Prop_SerialNumber_String, m_sSerialNumber);
    SetIconProperties(m_pProperties, ulContainer, GetHmdType(m_state), "headset");
    return vr::VRInitError_None;
}

void COculusHmdLatest::Deactivate() {
    m_unDevice = vr::k_unTrackedDeviceIndexInvalid;
}

void COculusHmdLatest::DebugRequest(const char*, char* pchResponse, uint32_t unResponseSize) {
    if (pchResponse && unResponseSize > 0)
        pchResponse[0] = 0;
}

vr::DriverPose_t COculusHmdLatest::GetPose() {
    vr::DriverPose_t pose{};
    pose.qWorldFromDriverRotation.w = 1;
    pose.qDriverFromHeadRotation.w = 1;
    pose.qRotation.w = 1;
    pose.eResult = vr::TrackingResult_Uninitialized;
    pose.bConnected = true;
    return pose;
}
