#include "drivers/halden/headsetpose.h"

namespace {

vr::HmdVector3d_t ToVector(const OvrVector3f_t& vector) {
    return {{vector.x, vector.y, vector.z}};
}

} // namespace

vr::DriverPose_t ConvertHeadsetPose(const OvrTrackingState_t& state, double dNow) {
    const OvrPoseState_t& head = state.headPose;
    vr::DriverPose_t pose{};
    pose.timeOffset = head.dTimeInSeconds - dNow;
    pose.qWorldFromDriverRotation.w = 1;
    pose.qDriverFromHeadRotation.w = 1;
    pose.vPosition = ToVector(head.pose.position);
    pose.vVelocity = ToVector(head.linearVelocity);
    pose.vAcceleration = ToVector(head.linearAcceleration);
    pose.vAngularVelocity = ToVector(head.angularVelocity);
    pose.qRotation.w = 1;
    pose.eResult = vr::TrackingResult_Uninitialized;
    if (state.unStatusFlags & OvrStatus_OrientationValid) {
        const OvrQuatf_t& orientation = head.pose.orientation;
        pose.qRotation = {orientation.w, orientation.x, orientation.y, orientation.z};
        pose.bPoseValid = true;
        pose.eResult = vr::TrackingResult_Running_OK;
    }
    pose.bWillDriftInYaw = !(state.unStatusFlags & OvrStatus_PositionValid);
    pose.bApplyHeadModel = false;
    pose.bConnected = true;
    return pose;
}
