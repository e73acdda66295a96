#include "drivers/halden/oculushmdlatest.h"

#include "drivers/halden/deviceicons.h"
#include "drivers/halden/hmdidentity.h"

#include "tandril/propertyaccessor.h"

#include <cstring>

COculusHmdLatest::COculusHmdLatest(COculusState& state, vr::IVRProperties* pProperties)
    : m_state(state), m_pProperties(pProperties) {}

bool COculusHmdLatest::InitHeadsetDisplay() {
    if (!m_state.HasSession())
        return false;
    const OvrHmdDesc_t desc = m_state.GetHmdDesc();
    if (desc.nType == OvrHmd_None)
        return false;
    m_sSerialNumber.assign(desc.achSerialNumber,
                           strnlen(desc.achSerialNumber, sizeof(desc.achSerialNumber)));
    return !m_sSerialNumber.empty();
}

vr::EVRInitError COculusHmdLatest::Activate(vr::TrackedDeviceIndex_t unDevice) {
    m_unDevice = unDevice;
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
