/*
 * Holds what the runtime's tracked devices share: activation, pose reporting and the identity
 * properties. Activate stores the property container and lets the derived class fill it; the
 * device index, set last, then lets ReportPose through until Deactivate clears it.
 */
#include "drivers/halden/oculusdevicedriver.h"

#include "tandril/driverhost.h"
#include "tandril/propertyaccessor.h"

vr::HmdQuaternion_t ToHmdQuaternion(const OvrQuatf_t& orientation) {
    return {.w = orientation.w, .x = orientation.x, .y = orientation.y, .z = orientation.z};
}

vr::EVRInitError IOculusTrackedDeviceDriver::Activate(vr::TrackedDeviceIndex_t unDevice) {
    m_ulContainer =
        vr::CPropertyAccessor(m_host.pProperties).TrackedDeviceToPropertyContainer(unDevice);
    SetupProperties();
    SetupInputComponents();
    // Other threads take a valid index as the sign that the device is activated, so the properties
    // and inputs must exist before it is set.
    m_unDevice = unDevice;
    return vr::VRInitError_None;
}

void IOculusTrackedDeviceDriver::Deactivate() {
    m_unDevice = vr::k_unTrackedDeviceIndexInvalid;
}

void IOculusTrackedDeviceDriver::DebugRequest(const char*, char* pchResponse,
                                              uint32_t unResponseSize) {
    if (pchResponse && unResponseSize > 0)
        pchResponse[0] = 0;
}

void IOculusTrackedDeviceDriver::ReportPose(const vr::DriverPose_t& pose) {
    // Read once, so that a Deactivate between the test and the call cannot pass the invalid index
    // on.
    const vr::TrackedDeviceIndex_t unDevice = m_unDevice;
    if (m_host.pHost && unDevice != vr::k_unTrackedDeviceIndexInvalid)
        m_host.pHost->TrackedDevicePoseUpdated(unDevice, pose, sizeof(pose));
}

void IOculusTrackedDeviceDriver::SetIdentityProperties(int32_t nHmdType,
                                                       const std::string& sModelNumber,
                                                       const std::string& sRenderModelName) {
    const vr::CPropertyAccessor properties(m_host.pProperties);
    // The type is written twice, as a number here and as text under a second property below: 14
    // and "14".
    properties.SetUint64Property(m_ulContainer, vr::Prop_HardwareRevision_Uint64,
                                 static_cast<uint64_t>(nHmdType));
    properties.SetStringProperty(m_ulContainer, vr::Prop_ManufacturerName_String, "Oculus");
    properties.SetStringProperty(m_ulContainer, vr::Prop_ResourceRoot_String, "halden");
    properties.SetStringProperty(m_ulContainer, vr::Prop_ModelNumber_String, sModelNumber);
    properties.SetStringProperty(m_ulContainer, vr::Prop_RenderModelName_String, sRenderModelName);
    properties.SetStringProperty(m_ulContainer, vr::Prop_HardwareRevision_String,
                                 std::to_string(nHmdType));
}
