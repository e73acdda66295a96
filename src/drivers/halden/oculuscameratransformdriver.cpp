/*
 * Presents one of the runtime's trackers to the server as a tracking reference. Initialize reads
 * the names and the frustum once and caches them, and activation later makes SetupProperties write
 * them out, so Initialize must come first. On each headset frame the driver then asks the runtime
 * for the tracker count and this tracker's pose, levels the pose and reports it. The connected
 * flag carries over from frame to frame and decides when a lost camera is reported and logged.
 */
#include "drivers/halden/oculuscameratransformdriver.h"

#include "drivers/halden/deviceicons.h"
#include "drivers/halden/hmdidentity.h"
#include "drivers/halden/ovrruntime.h"

#include "vrcommon/driverlog/driverlogrelay.h"
#include "vrcommon/math/quaternion.h"

#include "tandril/propertyaccessor.h"

#include <cstring>

namespace {

/// A half turn about the vertical: the runtime's cameras look along their -z.
constexpr vr::HmdQuaternion_t k_driverFromHeadRotation{.w = 0, .x = 0, .y = 1, .z = 0};

vr::HmdVector3d_t Column(const vr::HmdMatrix34_t& matrix, int nColumn) {
    return {{matrix.m[0][nColumn], matrix.m[1][nColumn], matrix.m[2][nColumn]}};
}

/// The rotation whose up axis is the levelled pose's, and whose right axis lies level across the
/// camera's view.
vr::HmdQuaternion_t LevelOrientation(const OvrTrackerPose_t& tracker) {
    const vr::HmdMatrix34_t pose = Quaternion_ToMatrix34(ToHmdQuaternion(tracker.pose.orientation));
    const vr::HmdMatrix34_t level =
        Quaternion_ToMatrix34(ToHmdQuaternion(tracker.leveledPose.orientation));
    vr::HmdVector3d_t up = Column(level, 1);
    // A camera mounted upside down keeps its own sense of up: the levelled axis is negated when it
    // points more than 90 degrees away from the pose's.
    if (Vector_Dot(up, Column(pose, 1)) < 0)
        up = -1.0 * up;
    // Across a tilted view the cross product is shorter than 1, and would scale the device.
    vr::HmdVector3d_t right = Vector_Cross(up, Column(pose, 2));
    // With up (0, 1, 0) and a camera pitched down 30 degrees, whose back axis is (0, 0.5, 0.866),
    // the cross product is (0.866, 0, 0). Dividing by 0.866 gives right (1, 0, 0), and back
    // becomes (0, 0, 1): the pitch is gone and the heading stays.
    const double dRightLength = Vector_Length(right);
    // A camera that looks straight along the up axis gives a zero cross product. Its own right
    // axis is then level already and is used without dividing by zero.
    right = dRightLength == 0 ? Column(pose, 0) : right * (1 / dRightLength);
    const vr::HmdVector3d_t back = Vector_Cross(right, up);
    vr::HmdMatrix34_t axes{};
    for (int nRow = 0; nRow < 3; ++nRow) {
        axes.m[nRow][0] = static_cast<float>(right.v[nRow]);
        axes.m[nRow][1] = static_cast<float>(up.v[nRow]);
        axes.m[nRow][2] = static_cast<float>(back.v[nRow]);
    }
    return Quaternion_FromMatrix34(axes);
}

} // namespace

COculusCameraTransformDriver::COculusCameraTransformDriver(COculusState& state,
                                                           const OculusDeviceHost_t& host)
    : IOculusTrackedDeviceDriver(state, host) {}

bool COculusCameraTransformDriver::Initialize(uint32_t unTrackerIndex) {
    m_unTrackerIndex = unTrackerIndex;
    m_nHmdType = GetHmdType(m_state);
    const OvrHmdDesc_t hmd = m_state.GetHmdDesc();
    const std::string sIndex = std::to_string(unTrackerIndex);
    // The names are char arrays of fixed size, so strnlen stops at the array's end if there is no
    // terminator. The index keeps the serials of several cameras apart: ABC and index 1 give
    // ABC_Camera1.
    m_sSerialNumber = std::string(hmd.achSerialNumber,
                                  strnlen(hmd.achSerialNumber, sizeof(hmd.achSerialNumber))) +
                      "_Camera" + sIndex;
    m_sModelNumber =
        std::string(hmd.achProductName, strnlen(hmd.achProductName, sizeof(hmd.achProductName))) +
        " (Camera" + sIndex + ")";
    m_sRenderModelName = m_nHmdType > OvrHmd_DK2 ? "rift_camera" : "dk2_camera";
    // Without a session the empty description stands in, and Initialize still succeeds.
    const OvrTrackerDesc_t desc = CallWithSession(
        m_state, OvrTrackerDesc_t{}, [&](const LibOvrApi_t& api, OvrSession_t session) {
            return api.ovr_GetTrackerDesc(session, unTrackerIndex);
        });
    m_flHorizontalFovDegrees = desc.flFrustumHFovInRadians * k_flDegreesPerRadian;
    m_flVerticalFovDegrees = desc.flFrustumVFovInRadians * k_flDegreesPerRadian;
    m_flNearMeters = desc.flFrustumNearZInMeters;
    m_flFarMeters = desc.flFrustumFarZInMeters;
    return true;
}

void COculusCameraTransformDriver::SetupProperties() {
    const vr::CPropertyAccessor properties(m_host.pProperties);
    // The runtime gives whole angles and the properties want one per side, so each is halved: 100
    // degrees across become 50 left and 50 right.
    const struct {
        vr::ETrackedDeviceProperty eProperty;
        float flValue;
    } rgFrustum[] = {
        {vr::Prop_FieldOfViewLeftDegrees_Float, m_flHorizontalFovDegrees / 2},
        {vr::Prop_FieldOfViewRightDegrees_Float, m_flHorizontalFovDegrees / 2},
        {vr::Prop_FieldOfViewTopDegrees_Float, m_flVerticalFovDegrees / 2},
        {vr::Prop_FieldOfViewBottomDegrees_Float, m_flVerticalFovDegrees / 2},
        {vr::Prop_TrackingRangeMinimumMeters_Float, m_flNearMeters},
        {vr::Prop_TrackingRangeMaximumMeters_Float, m_flFarMeters},
    };
    for (const auto& [eProperty, flValue] : rgFrustum)
        properties.SetFloatProperty(m_ulContainer, eProperty, flValue);
    SetIdentityProperties(m_nHmdType, m_sModelNumber, m_sRenderModelName);
    SetIconProperties(m_host.pProperties, m_ulContainer, m_nHmdType, "camera");
}

vr::DriverPose_t COculusCameraTransformDriver::ConvertTrackerPose(const OvrTrackerPose_t& tracker) {
    vr::DriverPose_t pose{};
    pose.qWorldFromDriverRotation = k_identityQuaternion;
    pose.qDriverFromHeadRotation = k_driverFromHeadRotation;
    pose.qRotation = k_identityQuaternion;
    pose.bConnected = (tracker.unTrackerFlags & OvrTracker_Connected) != 0;
    // Connected and tracked are separate flags: a camera that is connected but not yet located
    // returns here as connected, without a valid pose.
    if ((tracker.unTrackerFlags & OvrTracker_PoseTracked) == 0) {
        pose.eResult = vr::TrackingResult_Uninitialized;
        return pose;
    }
    // The position and the up axis come from the levelled pose, while the heading comes from the
    // full pose inside LevelOrientation.
    const OvrVector3f_t& position = tracker.leveledPose.position;
    pose.vPosition = {{position.x, position.y, position.z}};
    pose.qRotation = LevelOrientation(tracker);
    pose.bPoseValid = true;
    pose.eResult = vr::TrackingResult_Running_OK;
    return pose;
}

vr::DriverPose_t COculusCameraTransformDriver::GetPose() {
    return ConvertTrackerPose(CallWithSession(
        m_state, OvrTrackerPose_t{}, [&](const LibOvrApi_t& api, OvrSession_t session) {
            return api.ovr_GetTrackerPose(session, m_unTrackerIndex);
        }));
}

void COculusCameraTransformDriver::UpdateFromTrackingState(const OvrTrackingState_t&) {
    const uint32_t unCount =
        CallWithSession(m_state, 0u, [](const LibOvrApi_t& api, OvrSession_t session) {
            return api.ovr_GetTrackerCount(session);
        });
    // A camera gone from the count is told to the server once, or it would stay as last seen.
    const bool bCounted = m_unTrackerIndex < unCount;
    // An empty tracker pose has no flags set and converts to a disconnected one. The count falls
    // back to 0 without a session, so losing the session also disconnects the camera.
    const vr::DriverPose_t pose = bCounted ? GetPose() : ConvertTrackerPose({});
    // The exchange stores the new state and returns that of the previous update, so a change is
    // seen exactly once.
    const bool bWasConnected = m_bConnected.exchange(pose.bConnected);
    if (bCounted || bWasConnected)
        ReportPose(pose);
    if (bWasConnected != pose.bConnected)
        LogConnection(bWasConnected);
}

// Takes the state before the change, so true means that the camera has just gone.
void COculusCameraTransformDriver::LogConnection(bool bWasConnected) const {
    DriverLogf("Oculus tracker %s %s.\n", m_sSerialNumber.c_str(),
               bWasConnected ? "disconnected" : "connected");
}
