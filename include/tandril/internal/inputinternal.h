#pragma once

#include "tandril/inputtypes.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vr {

/// What the compositor and the OpenXR runtime need of the input client beyond `IVRInput`.
class IVRInputInternal {
public:
    /// The device that carries an input path, and the path's pose relative to that device.
    virtual EVRInputError GetLocalPoseForPath(PathHandle_t ulPath, HmdMatrix34_t* pPathToDevice,
                                              TrackedDeviceIndex_t* punDevice) = 0;
    /// The offset that the binding adds to a pose action; false when the action is not active.
    virtual bool GetPoseModification(VRActionHandle_t ulAction, HmdMatrix34_t* pTransform,
                                     VRInputValueHandle_t ulRestrictToDevice) = 0;
    virtual void GetActionDeviceTransform(VRActionHandle_t ulAction,
                                          HmdMatrix34_t* pActionToDevice) = 0;
    virtual EVRInputError GetInputActionType(VRActionHandle_t ulAction,
                                             EInputActionType* peType) = 0;

    /// Hands the server a manifest and its bindings as JSON texts, in place of files.
    virtual void SetXrInputConfig(const std::string& sManifest,
                                  const std::vector<std::string>& bindings) = 0;
    /// Drops the manifest and the state of its actions.
    virtual void ResetApplicationInput() = 0;
    /// Empty when nothing is bound under that top-level path.
    virtual std::string GetCurrentInteractionProfile(PathHandle_t ulTopLevelPath) = 0;
    /// Changes whenever the bindings in use, or the devices that they bind, change; while it
    /// stays, so do the interaction profiles. While nothing changes it costs a few reads.
    virtual uint32_t GetBindingGeneration() = 0;
    /// The classes of the devices whose controller type the loaded bindings cover.
    virtual std::set<ETrackedDeviceClass> GetInteractionDeviceClasses() = 0;

    /// Times are seconds on the common timer.
    virtual double CurrentInputFrameTime() = 0;
    virtual EVRInputError GetEyeTrackingDataAtTime(VRActionHandle_t ulAction,
                                                   ETrackingUniverseOrigin eOrigin, double flTime,
                                                   EyeTrackingData_t* pData, uint32_t unDataSize,
                                                   double* pflSampleTime) = 0;

    /// In raw tracking space.
    virtual EVRInputError GetHandPose(ETrackedControllerRole eHand, double flTime,
                                      TrackedDevicePose_t* pPose) = 0;
    virtual EVRInputError GetSkeletalTrackingLevelForHand(ETrackedControllerRole eHand,
                                                          EVRSkeletalTrackingLevel* peLevel) = 0;
    /// Each bone relative to its parent.
    virtual EVRInputError GetSkeletonBoneDataForHand(ETrackedControllerRole eHand,
                                                     VRBoneTransform_t* pBones,
                                                     uint32_t unBoneCount,
                                                     EVRSkeletalMotionRange eRange) = 0;

    /// The system's own processes switch it off after connecting.
    virtual void SetLegacyInputAllowed(bool bAllowed) = 0;

protected:
    ~IVRInputInternal() = default;
};

inline constexpr char IVRInputInternal_Version[] = "IVRInputInternal_002";

} // namespace vr
