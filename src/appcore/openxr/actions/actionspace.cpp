/*
 * Implements spaces that follow a pose action, whether it is bound to a tracked device or to eye
 * gaze. A space keeps the action's input handle and its translated subaction path, and asks the
 * input system afresh each time it is located. The kind of binding is looked up on each such call
 * and decides between the device pose and the gaze ray. Failed or inactive reads give an empty
 * location, not an error.
 */
#include "appcore/openxr/actions/action.h"
#include "appcore/openxr/actions/instanceinput.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/core/xrtime.h"
#include "appcore/openxr/session/session.h"
#include "appcore/openxr/spaces/space.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/internal/inputinternal.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/matrix34.h"

#include <cfloat>

using namespace vr;

namespace {

/// Looks down -z along `forward`, with +y as near to `up` as can be.
HmdMatrix34_t LookRotation(const HmdVector3_t& forward, const HmdVector3_t& up) {
    // Origin and target in the same place give no direction, and normalising would divide by zero.
    if (Vector_Length(forward) < FLT_EPSILON)
        return k_identityMatrix34;
    // The matrix's z column points backwards. A gaze along (0, 0, -1) with up (0, 1, 0) gives back
    // (0, 0, 1), right (1, 0, 0) and again up (0, 1, 0), which is the identity.
    const HmdVector3_t back = Vector_Normalize(forward) * -1.0f;
    HmdVector3_t right = Vector_Cross(up, back);
    // The cross product vanishes when the gaze runs along the up vector, so another helper axis is
    // taken.
    if (Vector_Length(right) < FLT_EPSILON)
        right = Vector_Cross(HmdVector3_t{{back.v[1], back.v[2], -back.v[0]}}, back);
    right = Vector_Normalize(right);
    return Matrix34_FromColumns(right, Vector_Cross(back, right), back, {});
}

/// Follows whatever a pose action is bound to.
class CQxrActionSpace final : public CQxrSpace {
public:
    // Copies the handle and keeps no reference to the action. m_bOneDevice holds when the action
    // was created with this very subaction path; an action without subaction paths never gives it.
    CQxrActionSpace(const CQxrAction& action, XrPath ulDevice, const XrPosef& pose)
        : CQxrSpace(pose), m_ulAction(action.GetName().ulInputHandle), m_ulDevice(ulDevice),
          m_bOneDevice(action.HasSubactionPath(ulDevice)) {}

    // Offers an attachment only when the space is tied to one subaction path and that path has an
    // active device now. The transform starts as the identity, and is requested only once a device
    // is known.
    std::optional<DeviceAttachment_t> GetDeviceAttachment() const override {
        PoseActionData_t data;
        DeviceAttachment_t attachment{
            m_bOneDevice ? ReadPose(0, data) : k_unTrackedDeviceIndexInvalid, k_identityMatrix34};
        if (attachment.unDevice == k_unTrackedDeviceIndexInvalid)
            return std::nullopt;
        vr_internal::VRInputInternal()->GetActionDeviceTransform(m_ulAction,
                                                                 &attachment.deviceFromOrigin);
        return attachment;
    }

private:
    /// Gives the device; the invalid index while the action is not active.
    TrackedDeviceIndex_t ReadPose(float flSecondsFromNow, PoseActionData_t& data) const {
        // The data is left uninitialised by the callers, so bActive may be read only after the
        // error has been ruled out, and the pose only if a valid device comes back.
        const EVRInputError eError = vr_internal::VRInput()->GetPoseActionDataRelativeToNow(
            m_ulAction, TrackingUniverseRaw, flSecondsFromNow, &data, sizeof(data), m_ulDevice);
        return eError || !data.bActive ? k_unTrackedDeviceIndexInvalid
                                       : GetOriginDevice(data.ulActiveOrigin);
    }

    Location_t LocateOrigin(XrTime nTime) const override {
        EInputActionType eType;
        // eType has no value if the query fails, hence the early return. The same pose action may
        // be marked as eye tracking by its bindings, so its OpenXR type cannot settle this.
        if (vr_internal::VRInputInternal()->GetInputActionType(m_ulAction, &eType))
            return {};
        return eType == InputActionType_EyeTracking ? LocateEyeGaze(nTime) : LocatePose(nTime);
    }

    Location_t LocatePose(XrTime nTime) const {
        PoseActionData_t data;
        const TrackedDeviceIndex_t unDevice = ReadPose(XrTimeToSecondsFromNow(nTime), data);
        if (unDevice == k_unTrackedDeviceIndexInvalid || !data.pose.bPoseIsValid)
            return {};

        Location_t location{.ulFlags = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT |
                                       XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT,
                            .pose = HmdMatrix34ToXrPose(data.pose.xfDeviceToAbsoluteTracking),
                            .ulVelocityFlags = XR_SPACE_VELOCITY_ANGULAR_VALID_BIT,
                            .angularVelocity = ToXrVector(data.pose.vAngularVelocity)};
        // A device that drifts in yaw reports orientation and angular velocity alone. Its pose
        // still carries a translation, but no position flag vouches for it.
        if (vr_internal::VRSystem()->GetBoolTrackedDeviceProperty(unDevice,
                                                                  Prop_WillDriftInYaw_Bool))
            return location;
        location.ulFlags |= XR_SPACE_LOCATION_POSITION_TRACKED_BIT;
        if (data.pose.eTrackingResult != TrackingResult_Fallback_RotationOnly) {
            location.ulFlags |= XR_SPACE_LOCATION_POSITION_VALID_BIT;
            location.ulVelocityFlags |= XR_SPACE_VELOCITY_LINEAR_VALID_BIT;
            location.linearVelocity = ToXrVector(data.pose.vVelocity);
        }
        return location;
    }

    Location_t LocateEyeGaze(XrTime nTime) const {
        EyeTrackingData_t gaze;
        double flSampleTime;
        if (vr_internal::VRInputInternal()->GetEyeTrackingDataAtTime(
                m_ulAction, TrackingUniverseRaw, XrTimeToSecondsSinceStart(nTime), &gaze,
                sizeof(gaze), &flSampleTime) ||
            !gaze.bValid)
            return {};
        TrackedDevicePose_t head;
        // The head is taken at the moment the gaze was sampled, not at nTime, so that the up
        // vector belongs to the same instant as the gaze.
        vr_internal::AppCoreInternal()->GetDevicePoseAt(TrackingUniverseRaw, flSampleTime,
                                                        k_unTrackedDeviceIndex_Hmd, &head);
        if (!head.bPoseIsValid)
            return {};

        // Column 1 is the head's up axis, so the gaze pose rolls with the head. The position comes
        // from the gaze origin, not from the head.
        HmdMatrix34_t pose = LookRotation(gaze.vGazeTarget - gaze.vGazeOrigin,
                                          Matrix34_GetColumn(head.xfDeviceToAbsoluteTracking, 1));
        Matrix34_SetTranslation(pose, gaze.vGazeOrigin);
        // A gaze that is valid but not tracked keeps the valid flags and lacks the tracked ones.
        // The sample time goes along because it can differ from the time asked for.
        return {.ulFlags = Location_t::k_ulValid | (gaze.bTracked ? Location_t::k_ulTracked : 0),
                .pose = HmdMatrix34ToXrPose(pose),
                .nGazeSampleTime = SecondsSinceStartToXrTime(flSampleTime)};
    }

    const VRActionHandle_t m_ulAction;
    const XrPath m_ulDevice;
    const bool m_bOneDevice;
};

} // namespace

XrResult qxr_xrCreateActionSpace(XrSession hSession, const XrActionSpaceCreateInfo* pInfo,
                                 XrSpace* phSpace) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_VALIDATE(IsValidStructure(pInfo) && phSpace);
    QXR_REQUIRE(CQxrAction, action, pInfo->action);
    if (action.GetType() != XR_ACTION_TYPE_POSE_INPUT)
        return XR_ERROR_ACTION_TYPE_MISMATCH;
    const CQxrInstanceInput& input = session.GetInstance().GetInput();
    // A null path means no restriction and skips the test. A path whose extension is off is an
    // error here, whereas creating an action with it merely drops it.
    if (pInfo->subactionPath != XR_NULL_PATH &&
        !input.IsUserPathEnabled(input.GetText(pInfo->subactionPath)))
        return XR_ERROR_PATH_UNSUPPORTED;
    *phSpace = session
                   .RegisterChild(std::make_unique<CQxrActionSpace>(
                       action, input.TranslateSubactionPath(pInfo->subactionPath),
                       pInfo->poseInActionSpace))
                   .GetHandle();
    return XR_SUCCESS;
}
