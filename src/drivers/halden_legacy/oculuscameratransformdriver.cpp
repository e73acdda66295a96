/*
 * Presents the older runtime's tracking camera to the server as a device of its own. The
 * constructor copies what it needs from the headset description, Activate writes it out as
 * properties, and GetPose asks the runtime for the camera's current pose. PoseFrom does the
 * conversion and also supplies the pose used when there is no runtime or session.
 */
#include "drivers/halden_legacy/oculuscameratransformdriver.h"

#include "drivers/halden_legacy/legacydeviceicons.h"
#include "drivers/halden_legacy/legacyruntime.h"

#include "tandril/propertyaccessor.h"

#include <cstring>
#include <string>

namespace {

constexpr float k_flDegreesPerRadian = 57.29578f;

// The description's texts are fixed-size fields; strnlen stops at the field's end if no terminator
// is found.
std::string FromFixed(const char* pchText, size_t unSize) {
    return std::string(pchText, strnlen(pchText, unSize));
}

} // namespace

// Serial and model name are derived from the headset's own with a suffix, so the camera does not
// share the headset's serial. Angles are turned from radians into degrees here.
COculusCameraTransformDriver::COculusCameraTransformDriver(vr::IVRProperties* pProperties,
                                                           const OvrLegacyHmdDesc_t& desc)
    : m_pProperties(pProperties),
      m_sSerialNumber(FromFixed(desc.achSerialNumber, sizeof(desc.achSerialNumber)) + "_Camera"),
      m_sModelName(FromFixed(desc.achProductName, sizeof(desc.achProductName)) + " (Camera)"),
      m_ulHmdType(static_cast<uint64_t>(desc.nType)),
      m_flHorizontalFovDegrees(desc.flCameraFrustumHFovInRadians * k_flDegreesPerRadian),
      m_flVerticalFovDegrees(desc.flCameraFrustumVFovInRadians * k_flDegreesPerRadian),
      m_flNearMeters(desc.flCameraFrustumNearZInMeters),
      m_flFarMeters(desc.flCameraFrustumFarZInMeters) {}

vr::EVRInitError COculusCameraTransformDriver::Activate(vr::TrackedDeviceIndex_t unDevice) {
    const vr::CPropertyAccessor properties(m_pProperties);
    const auto ulContainer = properties.TrackedDeviceToPropertyContainer(unDevice);
    // The runtime gives full angles and the properties want one per side, so each is halved: about
    // 1.5708 radians is 90 degrees, hence 45 left and 45 right.
    properties.SetFloatProperty(ulContainer, vr::Prop_FieldOfViewLeftDegrees_Float,
                                m_flHorizontalFovDegrees / 2);
    properties.SetFloatProperty(ulContainer, vr::Prop_FieldOfViewRightDegrees_Float,
                                m_flHorizontalFovDegrees / 2);
    properties.SetFloatProperty(ulContainer, vr::Prop_FieldOfViewTopDegrees_Float,
                                m_flVerticalFovDegrees / 2);
    properties.SetFloatProperty(ulContainer, vr::Prop_FieldOfViewBottomDegrees_Float,
                                m_flVerticalFovDegrees / 2);
    properties.SetFloatProperty(ulContainer, vr::Prop_TrackingRangeMinimumMeters_Float,
                                m_flNearMeters);
    properties.SetFloatProperty(ulContainer, vr::Prop_TrackingRangeMaximumMeters_Float,
                                m_flFarMeters);
    properties.SetUint64Property(ulContainer, vr::Prop_HardwareRevision_Uint64, m_ulHmdType);
    properties.SetStringProperty(ulContainer, vr::Prop_ManufacturerName_String, "Oculus");
    properties.SetStringProperty(ulContainer, vr::Prop_ResourceRoot_String, "halden");
    properties.SetStringProperty(ulContainer, vr::Prop_ModelNumber_String, m_sModelName);
    properties.SetStringProperty(ulContainer, vr::Prop_RenderModelName_String, "dk2_camera");
    properties.SetStringProperty(ulContainer, vr::Prop_HardwareRevision_String,
                                 std::to_string(m_ulHmdType));
    // The cast brings back the signed type that the constructor widened to 64 bits for the
    // revision property.
    SetLegacyIconProperties(m_pProperties, ulContainer, static_cast<int32_t>(m_ulHmdType),
                            "camera");
    m_unDevice = unDevice;
    return vr::VRInitError_None;
}

void COculusCameraTransformDriver::DebugRequest(const char*, char* pchResponse,
                                                uint32_t unResponseSize) {
    // Answers every request with an empty, terminated string, provided there is room for the
    // terminator.
    if (pchResponse && unResponseSize > 0)
        pchResponse[0] = 0;
}

vr::DriverPose_t COculusCameraTransformDriver::PoseFrom(const OvrLegacyTrackingState_t& state) {
    vr::DriverPose_t pose{};
    // An all-zero quaternion is no rotation, so the three are set to identity before any return.
    pose.qWorldFromDriverRotation.w = 1;
    pose.qDriverFromHeadRotation.w = 1;
    pose.qRotation.w = 1;
    pose.bConnected = true;
    // Without a tracked camera pose the device still counts as connected, but bPoseValid stays
    // false and the position stays zero.
    if (!(state.unStatusFlags & OvrLegacyStatus_CameraPoseTracked)) {
        pose.eResult = vr::TrackingResult_Uninitialized;
        return pose;
    }
    const OvrPosef_t& camera = state.cameraPose;
    pose.vPosition = {{camera.position.x, camera.position.y, camera.position.z}};
    // The driver's quaternion is filled with w first, then x, y and z.
    pose.qRotation = {camera.orientation.w, camera.orientation.x, camera.orientation.y,
                      camera.orientation.z};
    pose.bPoseValid = true;
    pose.eResult = vr::TrackingResult_Running_OK;
    return pose;
}

vr::DriverPose_t COculusCameraTransformDriver::GetPose() {
    const LegacyOvrApi_t* pApi = LegacyOvrApi();
    // An empty state has no status flag set, so PoseFrom returns the connected but uninitialized
    // pose.
    if (!pApi || !m_session)
        return PoseFrom({});
    // Time 0 asks for the latest state rather than a predicted one.
    return PoseFrom(pApi->ovr_GetTrackingState(m_session, 0.0, false));
}
