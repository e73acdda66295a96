/*
 * Answers questions about named actions, through one abstract class that hides which control or
 * device stands behind each answer. Paths are turned into handles first, `UpdateActionState` then
 * takes the sets that count in this frame, and the getters are asked after it. Results come back
 * through pointers, and an `EVRInputError` tells whether the call worked. The skeletal calls form
 * a group of their own, in which the bone count sizes the arrays. Later calls lead from an action
 * back to the sources and bindings behind it.
 */
#pragma once

#include "tandril/inputtypes.h"
#include "tandril/rendermodels.h"

#include <cstdint>

namespace vr {

/// Actions that the application names in a manifest and the user binds to controls. The getters
/// answer for the input frame that `UpdateActionState` made last.
class IVRInput {
public:
    /// The path must be absolute.
    virtual EVRInputError SetActionManifestPath(const char* pchPath) = 0;
    // Action, action set and input source handles are all aliases of `PathHandle_t`, so the
    // compiler accepts one in place of another. Keep them apart by name, above all in calls that
    // take several.
    virtual EVRInputError GetActionSetHandle(const char* pchActionSetPath,
                                             VRActionSetHandle_t* pulActionSet) = 0;
    // The handle stands for the path in the later calls, so it can be fetched once and kept
    // instead of passing a string each frame. The value 0 is `k_ulInvalidActionHandle`.
    virtual EVRInputError GetActionHandle(const char* pchActionPath,
                                          VRActionHandle_t* pulAction) = 0;
    // Such a handle can serve as `ulRestrictToDevice` in the getters, where 0 leaves the device
    // open.
    virtual EVRInputError GetInputSourceHandle(const char* pchSourcePath,
                                               VRInputValueHandle_t* pulSource) = 0;

    // `unSetSize` is the size of one element, not of the array: 32 for the full struct, or 24 when
    // the padding and the priority are left off. `bChanged` compares with the previous call, so
    // call this once per input frame. If a press arrives before one call and a second call follows
    // with nothing new, the getter reports `bChanged` as false and the press edge is lost.
    virtual EVRInputError UpdateActionState(const ActiveActionSet_t* pSets, uint32_t unSetSize,
                                            uint32_t unCount) = 0;
    // `unDataSize` is `sizeof(DigitalActionData_t)`, 24. Look at `bActive` before `bState`,
    // because an unbound action and a released button are different cases. A change 10 ms before
    // the input frame has an `flUpdateTime` of -0.01.
    virtual EVRInputError GetDigitalActionData(VRActionHandle_t ulAction,
                                               DigitalActionData_t* pData, uint32_t unDataSize,
                                               VRInputValueHandle_t ulRestrictToDevice) = 0;
    // The struct has room for three axes whatever the action's type; an `InputActionType_Vector1`
    // action has only one number to give. The size to pass is 48, which includes the padding at
    // the end.
    virtual EVRInputError GetAnalogActionData(VRActionHandle_t ulAction, AnalogActionData_t* pData,
                                              uint32_t unDataSize,
                                              VRInputValueHandle_t ulRestrictToDevice) = 0;
    // The offset is in seconds, so 0.011 asks for the pose 11 ms ahead. `eOrigin` picks the space
    // in which the pose is expressed; poses that are compared need the same one.
    virtual EVRInputError GetPoseActionDataRelativeToNow(
        VRActionHandle_t ulAction, ETrackingUniverseOrigin eOrigin, float flSecondsFromNow,
        PoseActionData_t* pData, uint32_t unDataSize, VRInputValueHandle_t ulRestrictToDevice) = 0;
    virtual EVRInputError GetPoseActionDataNow(VRActionHandle_t ulAction,
                                               ETrackingUniverseOrigin eOrigin,
                                               PoseActionData_t* pData, uint32_t unDataSize,
                                               VRInputValueHandle_t ulRestrictToDevice) = 0;
    // Tells only whether the skeleton is active and where it comes from. The bones themselves come
    // from `GetSkeletalBoneData`.
    virtual EVRInputError GetSkeletalActionData(VRActionHandle_t ulAction,
                                                SkeletalActionData_t* pData,
                                                uint32_t unDataSize) = 0;

    /// For applications whose manifest supports the setting.
    virtual EVRInputError GetDominantHand(ETrackedControllerRole* peHand) = 0;
    virtual EVRInputError SetDominantHand(ETrackedControllerRole eHand) = 0;

    // Unlike the other action data, the result names no active origin. It has three separate flags
    // instead, so an active action can still come without a valid gaze.
    virtual EVRInputError GetEyeTrackingDataRelativeToNow(VRActionHandle_t ulAction,
                                                          ETrackingUniverseOrigin eOrigin,
                                                          float flSecondsFromNow,
                                                          EyeTrackingData_t* pData,
                                                          uint32_t unDataSize) = 0;
    virtual EVRInputError GetEyeTrackingDataAtNextScanout(VRActionHandle_t ulAction,
                                                          ETrackingUniverseOrigin eOrigin,
                                                          EyeTrackingData_t* pData,
                                                          uint32_t unDataSize) = 0;

    // Ask for this first: the count sizes the arrays for the hierarchy and the transforms, and
    // bounds the index for `GetBoneName`. With 31 bones, the indices run from 0 to 30.
    virtual EVRInputError GetBoneCount(VRActionHandle_t ulAction, uint32_t* punCount) = 0;
    // Gives one parent index per bone. `BoneIndex_t` is signed, so test for `k_nInvalidBoneIndex`,
    // -1, before using an entry as an array index.
    virtual EVRInputError GetBoneHierarchy(VRActionHandle_t ulAction, BoneIndex_t* pnParents,
                                           uint32_t unCount) = 0;
    virtual EVRInputError GetBoneName(VRActionHandle_t ulAction, BoneIndex_t nBone, char* pchBuffer,
                                      uint32_t unBufferSize) = 0;
    // In parent space each transform is relative to the bone's parent, so a bone's place in the
    // model needs the transforms of its whole chain of parents combined. In model space that is
    // already done.
    virtual EVRInputError GetSkeletalReferenceTransforms(VRActionHandle_t ulAction,
                                                         EVRSkeletalTransformSpace eSpace,
                                                         EVRSkeletalReferencePose ePose,
                                                         VRBoneTransform_t* pBones,
                                                         uint32_t unBoneCount) = 0;
    virtual EVRInputError GetSkeletalTrackingLevel(VRActionHandle_t ulAction,
                                                   EVRSkeletalTrackingLevel* peLevel) = 0;
    virtual EVRInputError GetSkeletalBoneData(VRActionHandle_t ulAction,
                                              EVRSkeletalTransformSpace eSpace,
                                              EVRSkeletalMotionRange eRange,
                                              VRBoneTransform_t* pBones, uint32_t unBoneCount) = 0;
    // There is no size argument here, so caller and implementation must agree on the 36 bytes of
    // `SkeletalSummary_t`. Five fingers have four gaps, which is why `rflSplay` is one shorter
    // than `rflCurl`; its entry 0 lies between thumb and index finger.
    virtual EVRInputError GetSkeletalSummaryData(VRActionHandle_t ulAction,
                                                 EVRSkeletalSummarySource eSource,
                                                 SkeletalSummary_t* pSummary) = 0;
    /// For sending over a network.
    virtual EVRInputError GetSkeletalBoneDataCompressed(VRActionHandle_t ulAction,
                                                        EVRSkeletalMotionRange eRange,
                                                        void* pBuffer, uint32_t unBufferSize,
                                                        uint32_t* punRequiredSize) = 0;
    // Takes no action handle, so the receiver needs only the bytes. The motion range was chosen
    // when the data was compressed, while the transform space is chosen here.
    virtual EVRInputError DecompressSkeletalBoneData(const void* pBuffer, uint32_t unBufferSize,
                                                     EVRSkeletalTransformSpace eSpace,
                                                     VRBoneTransform_t* pBones,
                                                     uint32_t unBoneCount) = 0;

    virtual EVRInputError TriggerHapticVibrationAction(VRActionHandle_t ulAction,
                                                       float flStartSecondsFromNow,
                                                       float flDurationSeconds, float flFrequency,
                                                       float flAmplitude,
                                                       VRInputValueHandle_t ulRestrictToDevice) = 0;

    /// The input sources that are bound to the action.
    virtual EVRInputError GetActionOrigins(VRActionSetHandle_t ulActionSet,
                                           VRActionHandle_t ulAction,
                                           VRInputValueHandle_t* pulOrigins, uint32_t unCount) = 0;
    /// `unSections` are `EOriginNameSections`.
    virtual EVRInputError GetOriginLocalizedName(VRInputValueHandle_t ulOrigin, char* pchBuffer,
                                                 uint32_t unBufferSize, uint32_t unSections) = 0;
    // Leads from an origin, such as a getter's `ulActiveOrigin`, to the index of its tracked
    // device. `unInfoSize` is 144.
    virtual EVRInputError GetOriginTrackedDeviceInfo(VRInputValueHandle_t ulOrigin,
                                                     OriginTrackedDeviceInfo_t* pInfo,
                                                     uint32_t unInfoSize) = 0;
    // `unBindingSize` is the size of one element, 512 bytes, and `unCapacity` counts elements.
    // Room for 4 bindings is thus 2048 bytes, passed as 512 and 4.
    virtual EVRInputError GetActionBindingInfo(VRActionHandle_t ulAction,
                                               ActionBindingInfo_t* pBindings,
                                               uint32_t unBindingSize, uint32_t unCapacity,
                                               uint32_t* punCount) = 0;
    /// Shows the user what the action is bound to; two invalid handles hide that again.
    virtual EVRInputError RequestBindingCallouts(VRActionSetHandle_t ulActionSet,
                                                 VRActionHandle_t ulAction) = 0;
    // The array follows the same size and count convention as in `UpdateActionState`.
    virtual EVRInputError ShowBindingsForActionSet(const ActiveActionSet_t* pSets,
                                                   uint32_t unSetSize, uint32_t unCount,
                                                   VRInputValueHandle_t ulOriginToHighlight) = 0;
    /// The component as it looks while those bindings are operated.
    virtual EVRInputError GetComponentStateForBinding(const char* pchModel,
                                                      const char* pchComponent,
                                                      const ActionBindingInfo_t* pBindings,
                                                      uint32_t unBindingSize, uint32_t unCount,
                                                      ComponentState_t* pState) = 0;

    // Returns a plain answer instead of an error code, so true must not be read as a failure.
    virtual bool IsUsingLegacyInput() = 0;
    virtual EVRInputError OpenBindingUI(const char* pchAppKey, VRActionSetHandle_t ulActionSet,
                                        VRInputValueHandle_t ulDevice, bool bShowOnDesktop) = 0;
    virtual EVRInputError GetBindingVariant(VRInputValueHandle_t ulDevice, char* pchBuffer,
                                            uint32_t unBufferSize) = 0;

    // Declared after the other virtual methods, so that in the usual table layouts it does not
    // shift their slots. Callers built separately depend on that order: inserting or moving a
    // method would make them call the wrong one.
    virtual ~IVRInput() = default;
};

// Goes with the method order above; a changed layout under the same string could not be told apart
// by it.
inline constexpr char IVRInput_Version[] = "IVRInput_011";

} // namespace vr
