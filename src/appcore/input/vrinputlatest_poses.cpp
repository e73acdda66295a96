// The actions that are poses or gazes.

#include "appcore/input/vrinputlatest.h"

#include "appcore/system/vrsystemlatest.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/properties/containerhandles.h"
#include "vrcore/timer.h"

namespace vr {

namespace {

// Finds the device behind a pose, skeleton or gaze action and works out where it is at a given
// time. FindTracked picks one binding under the input lock and returns copies, which the public
// calls then use without the lock. Devices with a valid pose are kept as bits in
// m_ulTrackedDevices, device 3 being the value 8, and a container that is no tracked device has no
// bit. When the chosen device has no valid pose but another is bound, LookForTrackedDevices renews
// those bits and the choice is made again.
uint64_t GetDeviceBit(PropertyContainerHandle_t ulDevice) {
    const TrackedDeviceIndex_t unDevice = PropertyContainerToDeviceIndex(ulDevice);
    return unDevice < k_unMaxTrackedDeviceCount ? uint64_t{1} << unDevice : 0;
}

} // namespace

// Has three outcomes: an error; no error and no origin, which means that the action exists but is
// not active; or no error and an origin with its device. Callers must test the origin before they
// use the device.
CVRInputLatest::Tracked_t CVRInputLatest::FindTracked(VRActionHandle_t ulAction,
                                                      EInputActionType eType,
                                                      VRInputValueHandle_t ulDevice) {
    // Held until the return, because the action, its bindings and the device reader all belong to
    // the current frame. What is returned no longer points into it.
    const std::scoped_lock lock(m_input);
    const CBindingEngine* pFrame = m_input.GetFrame();
    const BoundAction_t* pAction = pFrame ? pFrame->FindAction(ulAction) : nullptr;
    if (!pAction)
        return {pFrame ? VRInputError_InvalidHandle : VRInputError_NoData};
    const EInputActionType eActual = pAction->definition.eType;
    // A skeleton action may be asked for its pose, but a pose action has no skeleton to give.
    if (eActual != eType && !(eType == InputActionType_Pose && eActual == InputActionType_Skeleton))
        return {VRInputError_WrongType};

    const CComponentReader& devices = pFrame->GetDevices();
    const DeviceRestriction_t restriction = devices.Restrict(ulDevice);
    // A device without a bit gives zero here and so counts as not tracked.
    const auto IsTracked = [&](const LiveBinding_t& binding) {
        return (m_ulTrackedDevices & GetDeviceBit(devices.GetContainer(binding.unDevice))) != 0;
    };
    // The first enabled binding that matches the restriction wins, unless a later one is tracked
    // and the chosen one is not. With bindings on devices 1 and 2 and the mask at 4, device 2
    // replaces device 1; with the mask at 6, device 1 stays.
    const LiveBinding_t* pChosen = nullptr;
    bool bHasRival = false;
    for (const LiveBinding_t& binding : pAction->bindings) {
        if (!binding.current.bEnabled || !devices.Matches(binding.unDevice, restriction))
            continue;
        // Must come before the replacement below. Afterwards the chosen binding could be this very
        // one, and the other device would go unnoticed. Two bindings on the same device are no
        // rivals.
        bHasRival |= pChosen && pChosen->unDevice != binding.unDevice;
        if (!pChosen || (IsTracked(binding) && !IsTracked(*pChosen)))
            pChosen = &binding;
    }
    if (!pChosen)
        return {};
    const PropertyContainerHandle_t ulChosen = devices.GetContainer(pChosen->unDevice);
    return {VRInputError_None,
            pChosen->ulOrigin,
            ulChosen,
            pChosen->ulComponentPath,
            ReadBoundPose(m_services.Paths(), ulChosen, *pChosen),
            bHasRival};
}

// The scene branch passes the offset on as it is, while the other needs a point in time: an offset
// of 0.02 at 10 seconds since the start asks for 10.02.
TrackedDevicePose_t CVRInputLatest::GetDevicePose(ETrackingUniverseOrigin eOrigin,
                                                  float flSecondsFromNow,
                                                  const Tracked_t& tracked) {
    const TrackedDeviceIndex_t unDevice = PropertyContainerToDeviceIndex(tracked.ulDevice);
    TrackedDevicePose_t pose;
    // Only a scene application has the poses of a frame, with which its actions should agree.
    if (m_services.core.GetApplicationType() == VRApplication_Scene)
        m_services.core.GetDevicePose(eOrigin, flSecondsFromNow, unDevice, &pose);
    else
        m_services.core.GetDevicePoseAt(eOrigin, GetSecondsSinceStart() + flSecondsFromNow,
                                        unDevice, &pose);
    return pose;
}

void CVRInputLatest::LookForTrackedDevices() {
    m_bChoosingDevice = true;
    // Cleared before the poses are requested, because the request fills the mask again. Clearing
    // it later would lose the answer, and not clearing it would keep devices that are no longer
    // tracked.
    m_ulTrackedDevices = 0;
    // The valid ones come back through AcceptPose.
    PerDevice_t<TrackedDevicePose_t> poses;
    m_services.system.GetDevicePosesRelativeToNow(TrackingUniverseRaw, 0, poses.data(),
                                                  poses.size(), true);
}

// An inactive action is a success with bActive false. An active one whose device has no valid pose
// is a success with bActive true, and the pose says that it is invalid.
EVRInputError CVRInputLatest::GetPoseActionDataRelativeToNow(
    VRActionHandle_t ulAction, ETrackingUniverseOrigin eOrigin, float flSecondsFromNow,
    PoseActionData_t* pData, uint32_t unDataSize, VRInputValueHandle_t ulRestrictToDevice) {
    if (!pData || unDataSize != sizeof(*pData))
        return Report(VRInputError_InvalidParam, __func__);
    *pData = {};
    Tracked_t tracked = FindTracked(ulAction, InputActionType_Pose, ulRestrictToDevice);
    if (!tracked.ulOrigin)
        return Report(tracked.eError, __func__);

    // The search asks for the poses of all devices, so it is done just when it can help: the pose
    // is invalid and an enabled binding on another device could take over. The action is then
    // looked up again, since the choice depends on the renewed mask.
    TrackedDevicePose_t pose = GetDevicePose(eOrigin, flSecondsFromNow, tracked);
    if (!pose.bPoseIsValid && tracked.bHasRival) {
        LookForTrackedDevices();
        tracked = FindTracked(ulAction, InputActionType_Pose, ulRestrictToDevice);
        pose = GetDevicePose(eOrigin, flSecondsFromNow, tracked);
    }
    // The container may belong to something that is not a tracked device and so has no pose. pData
    // is still cleared at this point, so the action reads as inactive.
    if (!GetDeviceBit(tracked.ulDevice))
        return Report(VRInputError_InvalidHandle, __func__, "The device does not exist.");
    *pData = {true, tracked.ulOrigin,
              pose.bPoseIsValid ? ApplyTransformToPose(pose, tracked.poseToDevice) : pose};
    return VRInputError_None;
}

EVRInputError CVRInputLatest::GetPoseActionDataNow(VRActionHandle_t ulAction,
                                                   ETrackingUniverseOrigin eOrigin,
                                                   PoseActionData_t* pData, uint32_t unDataSize,
                                                   VRInputValueHandle_t ulRestrictToDevice) {
    // Errors are reported under the name of the called method, as that is where __func__ is taken.
    return GetPoseActionDataRelativeToNow(ulAction, eOrigin, 0, pData, unDataSize,
                                          ulRestrictToDevice);
}

// Gives the fixed offset between the action's pose and its device, without asking where the device
// is.
bool CVRInputLatest::GetPoseModification(VRActionHandle_t ulAction, HmdMatrix34_t* pTransform,
                                         VRInputValueHandle_t ulRestrictToDevice) {
    const Tracked_t tracked = FindTracked(ulAction, InputActionType_Pose, ulRestrictToDevice);
    // The identity is stored on failure as well, so a caller that ignores the result can still
    // multiply by the matrix.
    StoreIfWanted(pTransform, tracked.ulOrigin ? tracked.poseToDevice : k_identityMatrix34);
    if (tracked.eError)
        Report(tracked.eError, __func__);
    else if (!tracked.ulOrigin)
        Report(VRInputError_NoData, __func__, "The action is not active.");
    // The caller gets no error code, which is why the two cases above are reported here: an error
    // from the lookup, and an action that is not active.
    return tracked.ulOrigin != k_ulInvalidInputValueHandle;
}

void CVRInputLatest::GetActionDeviceTransform(VRActionHandle_t ulAction,
                                              HmdMatrix34_t* pActionToDevice) {
    GetPoseModification(ulAction, pActionToDevice, k_ulInvalidInputValueHandle);
}

EVRInputError CVRInputLatest::GetLocalPoseForPath(PathHandle_t ulPath, HmdMatrix34_t* pPathToDevice,
                                                  TrackedDeviceIndex_t* punDevice) {
    // Both pointers are needed from the start, since the device index is handed to the lookup by
    // reference.
    if (!pPathToDevice || !punDevice)
        return Report(VRInputError_InvalidParam, __func__);
    const std::optional<HmdMatrix34_t> pose = m_origins.GetLocalPose(ulPath, *punDevice);
    *pPathToDevice = pose.value_or(k_identityMatrix34);
    return Report(pose ? VRInputError_None : VRInputError_InvalidHandle, __func__);
}

EVRInputError CVRInputLatest::GetHandPose(ETrackedControllerRole eHand, double flTime,
                                          TrackedDevicePose_t* pPose) {
    if (!pPose)
        return Report(VRInputError_InvalidParam, __func__, "Invalid pose parameter.");
    const TrackedDeviceIndex_t unDevice =
        m_services.system.GetTrackedDeviceIndexForControllerRole(eHand);
    // Asked for before the index is checked. If no device has this role, the result is NoData and
    // the pose should not be used. The time is on the clock of GetSecondsSinceStart.
    m_services.core.GetDevicePoseAt(TrackingUniverseRaw, flTime, unDevice, pPose);
    return Report(unDevice < k_unMaxTrackedDeviceCount ? VRInputError_None : VRInputError_NoData,
                  __func__);
}

EVRInputError CVRInputLatest::GetEyeTrackingDataAtTime(VRActionHandle_t ulAction,
                                                       ETrackingUniverseOrigin eOrigin,
                                                       double flTime, EyeTrackingData_t* pData,
                                                       uint32_t unDataSize, double* pflSampleTime) {
    if (!pData || unDataSize != sizeof(*pData))
        return Report(VRInputError_InvalidParam, __func__);
    *pData = {};
    // Until a gaze is found the sample time is the requested time, so each later return leaves a
    // usable value there.
    StoreIfWanted(pflSampleTime, flTime);
    const Tracked_t eyes =
        FindTracked(ulAction, InputActionType_EyeTracking, k_ulInvalidInputValueHandle);
    const auto value =
        eyes.ulOrigin ? m_services.Paths().Get<InputValue_t>(eyes.ulDevice, eyes.ulComponentPath)
                      : InputValue_t{};
    // Reached without an origin, and also when the bound component holds no gaze. In the second
    // case the error is none and the data stays inactive.
    if (value.eType != InputValueType_EyeTracking)
        return Report(eyes.eError, __func__);

    // The eyes stay on the same spot in the room while the head moves on.
    const double flSampleTime = TicksToSecondsSinceStart(value.nTimeTicks);
    const TrackedDeviceIndex_t unHeadset = PropertyContainerToDeviceIndex(eyes.ulDevice);
    TrackedDevicePose_t sampled, wanted;
    // The gaze is relative to the headset, so two headset poses are needed: the one when the eyes
    // were sampled and the one at the requested time.
    m_services.core.GetDevicePoseAt(eOrigin, flSampleTime, unHeadset, &sampled);
    m_services.core.GetDevicePoseAt(eOrigin, flTime, unHeadset, &wanted);

    const EyeTrackingData_t& gaze = value.eyeTracking;
    // Either headset pose being invalid spoils the gaze, though the action stays active. The
    // origin moves with the head and the target does not: if the headset shifts 0.1 m to the right
    // after the sample, the origin shifts by 0.1 m and the target stays where it was looked at.
    const bool bValid = gaze.bValid && sampled.bPoseIsValid && wanted.bPoseIsValid;
    *pData = {.bActive = true,
              .bValid = bValid,
              .bTracked = bValid && gaze.bTracked,
              .vGazeOrigin =
                  Matrix34_TransformPoint(wanted.xfDeviceToAbsoluteTracking, gaze.vGazeOrigin),
              .vGazeTarget =
                  Matrix34_TransformPoint(sampled.xfDeviceToAbsoluteTracking, gaze.vGazeTarget)};
    StoreIfWanted(pflSampleTime, flSampleTime);
    return VRInputError_None;
}

EVRInputError CVRInputLatest::GetEyeTrackingDataRelativeToNow(VRActionHandle_t ulAction,
                                                              ETrackingUniverseOrigin eOrigin,
                                                              float flSecondsFromNow,
                                                              EyeTrackingData_t* pData,
                                                              uint32_t unDataSize) {
    return GetEyeTrackingDataAtTime(ulAction, eOrigin, GetSecondsSinceStart() + flSecondsFromNow,
                                    pData, unDataSize, nullptr);
}

EVRInputError CVRInputLatest::GetEyeTrackingDataAtNextScanout(VRActionHandle_t ulAction,
                                                              ETrackingUniverseOrigin eOrigin,
                                                              EyeTrackingData_t* pData,
                                                              uint32_t unDataSize) {
    ScanoutTiming_t timing{};
    m_services.core.GetNextScanoutTiming(&timing);
    // The scanout comes in ticks, while the called method expects seconds since the start.
    return GetEyeTrackingDataAtTime(ulAction, eOrigin,
                                    TicksToSecondsSinceStart(timing.nNextScanout), pData,
                                    unDataSize, nullptr);
}

} // namespace vr
