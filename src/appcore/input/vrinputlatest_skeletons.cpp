// The actions that are hands.

#include "appcore/input/vrinputlatest.h"

#include "vrcommon/paths/lazypathhandle.h"

#include <cstring>

namespace vr {

// Delivers the bones, names, reference poses and summaries of hand actions. FindHand gives the
// fixed description of the hand that an action's definition names, and works without an active
// binding. The live part comes from FindSkeletonOfAction or FindSkeletonOfHand, which yield the
// paths where the bones are stored rather than the bones themselves; ReadBones then fetches them.
// ReadHand joins both parts, and CHandSkeleton::Deliver writes the bones out in the space the
// caller wants. The compressed form carries the hand's side, so it can be unpacked without an
// action.
CVRInputLatest::Hand_t CVRInputLatest::FindHand(VRActionHandle_t ulAction) {
    const DefaultSkeleton_t* pDescription = nullptr;
    const EVRInputError eError =
        WithAction(ulAction, [&](const CBindingEngine&, const BoundAction_t& action) {
            // Looked up before the type is checked, but the type error is returned first, so an
            // action of another type gives WrongType and not InvalidSkeleton.
            pDescription = FindDefaultSkeleton(action.definition.sSkeleton);
            return action.definition.eType == InputActionType_Skeleton ? VRInputError_None
                                                                       : VRInputError_WrongType;
        });
    if (eError)
        return {eError};
    // Two failures share one error: the action names no known skeleton, or there is no animation
    // for that hand.
    const CHandSkeleton* pSkeleton = pDescription ? m_hands.Get(pDescription->bRightHand) : nullptr;
    return {pSkeleton ? VRInputError_None : VRInputError_InvalidSkeleton, pSkeleton};
}

CVRInputLatest::Skeleton_t CVRInputLatest::ReadSkeleton(PropertyContainerHandle_t ulContainer,
                                                        PathKey_t path) const {
    const auto value = m_services.Paths().Get<InputValue_t>(ulContainer, path);
    // The type must be checked before the skeleton member is read, since a component can hold
    // values of other kinds.
    if (value.eType != InputValueType_Skeleton)
        return {VRInputError_NoData};
    return {VRInputError_None, value.skeleton};
}

CVRInputLatest::Skeleton_t CVRInputLatest::FindSkeletonOfAction(VRActionHandle_t ulAction) {
    const Tracked_t tracked =
        FindTracked(ulAction, InputActionType_Skeleton, k_ulInvalidInputValueHandle);
    // An inactive action has no error and no origin. A caller that needs bones cannot go on with
    // that, so it becomes NoData here.
    if (!tracked.ulOrigin)
        return {tracked.eError ? tracked.eError : VRInputError_NoData};
    return ReadSkeleton(tracked.ulDevice, tracked.ulComponentPath);
}

// Reads the hand's own path under the root container and does not look at bindings, so it works
// without an action. A role other than the left hand reads the right one.
CVRInputLatest::Skeleton_t CVRInputLatest::FindSkeletonOfHand(ETrackedControllerRole eHand) const {
    static constinit CLazyPathHandle s_left("/user/hand/left/input/skeleton/left");
    static constinit CLazyPathHandle s_right("/user/hand/right/input/skeleton/right");
    return ReadSkeleton(k_ulRootPathContainer,
                        (eHand == TrackedControllerRole_LeftHand ? s_left : s_right).Get());
}

// Leaves bones untouched when nothing is stored. GetSkeletalReferenceTransforms relies on this to
// keep its default.
bool CVRInputLatest::ReadBonesAt(PathHandle_t ulPath, HandBones_t& bones) const {
    const auto stored = m_services.Paths().TryGet<HandBones_t>(k_ulRootPathContainer, ulPath,
                                                               nullptr, k_unSkeletonPropertyTag);
    if (stored)
        bones = *stored;
    return stored.has_value();
}

EVRInputError CVRInputLatest::ReadBones(const Skeleton_t& skeleton, EVRSkeletalMotionRange eRange,
                                        HandBones_t& bones) const {
    // Passes an earlier error through, so the result of a Find call can be given directly as the
    // argument.
    if (skeleton.eError)
        return skeleton.eError;
    if (eRange > SkeletalMotionRange_WithoutController)
        return VRInputError_InvalidParam;
    // A driver may supply one range only.
    std::array paths = {skeleton.paths.ulData, skeleton.paths.ulDataWithoutController};
    // Puts the wanted range first and keeps the other as the substitute.
    if (eRange == SkeletalMotionRange_WithoutController)
        std::ranges::reverse(paths);
    // The second path is read only if the first holds nothing. If WithController is asked for and
    // only the bones without a controller are stored, those are returned as a success.
    return ReadBonesAt(paths[0], bones) || ReadBonesAt(paths[1], bones) ? VRInputError_None
                                                                        : VRInputError_NoData;
}

/// The skeleton and its level are read one after the other. A controller that goes between the
/// two reads leaves a skeleton without a level; the callers then find no skeleton, so no
/// controller.
EVRInputError CVRInputLatest::ReadTrackingLevel(const Skeleton_t& skeleton,
                                                EVRSkeletalTrackingLevel* peLevel) const {
    // A null pointer is reported ahead of an error in the skeleton. With an error in the skeleton
    // the level is not written.
    if (skeleton.eError || !peLevel)
        return peLevel ? skeleton.eError : VRInputError_InvalidParam;
    // A missing level is stored as 0 and returned as IPCError, which the callers look at again
    // before they report it.
    const auto nLevel =
        m_services.Paths().TryGet<int32_t>(k_ulRootPathContainer, skeleton.paths.ulTrackingLevel);
    *peLevel = static_cast<EVRSkeletalTrackingLevel>(nLevel.value_or(0));
    return nLevel ? VRInputError_None : VRInputError_IPCError;
}

// On failure the skeleton pointer may still be set, as the bones can be missing for a known hand.
// Callers must test eError and not the pointer.
CVRInputLatest::Hand_t CVRInputLatest::ReadHand(VRActionHandle_t ulAction,
                                                EVRSkeletalMotionRange eRange, HandBones_t& bones) {
    Hand_t hand = FindHand(ulAction);
    if (!hand.eError)
        hand.eError = ReadBones(FindSkeletonOfAction(ulAction), eRange, bones);
    return hand;
}

EVRInputError CVRInputLatest::GetSkeletalActionData(VRActionHandle_t ulAction,
                                                    SkeletalActionData_t* pData,
                                                    uint32_t unDataSize) {
    if (!pData || unDataSize != sizeof(*pData))
        return Report(VRInputError_InvalidParam, __func__);
    // Unlike the calls that need bones, this one treats an inactive action as a success with
    // bActive false.
    const Tracked_t tracked =
        FindTracked(ulAction, InputActionType_Skeleton, k_ulInvalidInputValueHandle);
    *pData = {tracked.ulOrigin != k_ulInvalidInputValueHandle, tracked.ulOrigin};
    return Report(tracked.eError, __func__);
}

EVRInputError CVRInputLatest::GetBoneCount(VRActionHandle_t ulAction, uint32_t* punCount) {
    if (!punCount)
        return Report(VRInputError_InvalidParam, __func__);
    // Needs the hand's description but no active binding, so an application can size its arrays
    // before a controller is on.
    const Hand_t hand = FindHand(ulAction);
    *punCount = hand.eError ? 0 : HandBone_Count;
    return Report(hand.eError, __func__);
}

EVRInputError CVRInputLatest::GetBoneHierarchy(VRActionHandle_t ulAction, BoneIndex_t* pnParents,
                                               uint32_t unCount) {
    // A null array becomes an ordinary failed hand, so that one check covers both cases.
    const Hand_t hand = pnParents ? FindHand(ulAction) : Hand_t{VRInputError_InvalidParam};
    if (hand.eError)
        return Report(hand.eError, __func__);
    // A larger array is accepted; the entries past HandBone_Count are not written.
    if (unCount < HandBone_Count)
        return Report(VRInputError_BufferTooSmall, __func__);
    for (int nBone = 0; nBone < HandBone_Count; ++nBone)
        pnParents[nBone] = hand.pSkeleton->GetSkeleton().GetParent(nBone);
    return VRInputError_None;
}

EVRInputError CVRInputLatest::GetBoneName(VRActionHandle_t ulAction, BoneIndex_t nBone,
                                          char* pchBuffer, uint32_t unBufferSize) {
    const Hand_t hand = FindHand(ulAction);
    if (hand.eError)
        return Report(hand.eError, __func__);
    const CAnimSkeleton& skeleton = hand.pSkeleton->GetSkeleton();
    // The index comes from the application, so it is checked before the skeleton is asked for the
    // name.
    return Report(skeleton.IsBone(nBone)
                      ? DeliverText(skeleton.GetBoneName(nBone), pchBuffer, unBufferSize)
                      : VRInputError_InvalidBoneIndex,
                  __func__);
}

EVRInputError CVRInputLatest::GetSkeletalReferenceTransforms(VRActionHandle_t ulAction,
                                                             EVRSkeletalTransformSpace eSpace,
                                                             EVRSkeletalReferencePose ePose,
                                                             VRBoneTransform_t* pBones,
                                                             uint32_t unBoneCount) {
    const Hand_t hand = FindHand(ulAction);
    const HandBones_t* pReference =
        hand.eError ? nullptr : hand.pSkeleton->FindReferencePose(ePose);
    // Without an error from the hand, a missing reference means that the requested pose is not
    // known.
    if (!pReference)
        return Report(hand.eError ? hand.eError : VRInputError_InvalidParam, __func__);

    // How far the fingers can close depends on what they hold.
    HandBones_t bones = *pReference;
    // The stored limit replaces the animation's own one. If the action is inactive or no limit is
    // stored, bones still holds the reference pose and that is delivered, so neither case is an
    // error. The copy keeps the shared reference pose unchanged.
    if (ePose == SkeletalReferencePose_GripLimit) {
        if (const Skeleton_t skeleton = FindSkeletonOfAction(ulAction); !skeleton.eError)
            ReadBonesAt(skeleton.paths.ulGripLimit, bones);
    }
    return Report(hand.pSkeleton->Deliver(bones, eSpace, pBones, unBoneCount), __func__);
}

EVRInputError CVRInputLatest::GetSkeletalTrackingLevel(VRActionHandle_t ulAction,
                                                       EVRSkeletalTrackingLevel* peLevel) {
    EVRInputError eError = ReadTrackingLevel(FindSkeletonOfAction(ulAction), peLevel);
    // Looks for the skeleton a second time to tell two cases apart. If it is gone by now, the
    // controller went away between the reads and the answer is NoData; if it is still there, the
    // level really is missing and IPCError stays.
    if (eError == VRInputError_IPCError && FindSkeletonOfAction(ulAction).eError)
        eError = VRInputError_NoData;
    return Report(eError, __func__);
}

EVRInputError CVRInputLatest::GetSkeletalTrackingLevelForHand(ETrackedControllerRole eHand,
                                                              EVRSkeletalTrackingLevel* peLevel) {
    EVRInputError eError = ReadTrackingLevel(FindSkeletonOfHand(eHand), peLevel);
    // The same second look as for an action, here at the hand's own path.
    if (eError == VRInputError_IPCError && FindSkeletonOfHand(eHand).eError)
        eError = VRInputError_NoData;
    return Report(eError, __func__);
}

EVRInputError CVRInputLatest::GetSkeletalBoneData(VRActionHandle_t ulAction,
                                                  EVRSkeletalTransformSpace eSpace,
                                                  EVRSkeletalMotionRange eRange,
                                                  VRBoneTransform_t* pBones, uint32_t unBoneCount) {
    HandBones_t bones;
    // The bones have no defined content until this succeeds, so they are delivered only without an
    // error.
    const Hand_t hand = ReadHand(ulAction, eRange, bones);
    return Report(hand.eError ? hand.eError
                              : hand.pSkeleton->Deliver(bones, eSpace, pBones, unBoneCount),
                  __func__);
}

EVRInputError CVRInputLatest::GetSkeletonBoneDataForHand(ETrackedControllerRole eHand,
                                                         VRBoneTransform_t* pBones,
                                                         uint32_t unBoneCount,
                                                         EVRSkeletalMotionRange eRange) {
    // Other roles must be turned away here, because FindSkeletonOfHand would read the right hand
    // for them.
    if (eHand != TrackedControllerRole_LeftHand && eHand != TrackedControllerRole_RightHand)
        return Report(VRInputError_InvalidSkeleton, __func__, "Invalid Skeleton Description");
    const CHandSkeleton* pSkeleton = m_hands.Get(eHand == TrackedControllerRole_RightHand);
    if (!pSkeleton)
        return Report(VRInputError_InvalidSkeleton, __func__, "Invalid Skeleton Animation");
    // The count must match exactly, whereas GetBoneHierarchy accepts a larger array.
    if (unBoneCount != HandBone_Count)
        return Report(VRInputError_InvalidBoneCount, __func__, "Invalid Bone Count.");

    HandBones_t bones;
    // The bones are always delivered relative to their parents, as this call has no parameter for
    // the space.
    const EVRInputError eError = ReadBones(FindSkeletonOfHand(eHand), eRange, bones);
    return Report(
        eError ? eError
               : pSkeleton->Deliver(bones, SkeletalTransformSpace_Parent, pBones, unBoneCount),
        __func__);
}

EVRInputError CVRInputLatest::GetSkeletalSummaryData(VRActionHandle_t ulAction,
                                                     EVRSkeletalSummarySource eSource,
                                                     SkeletalSummary_t* pSummary) {
    if (!pSummary || eSource > SkeletalSummarySource_Device)
        return Report(VRInputError_InvalidParam, __func__);
    // The device senses the fingers' whole range; the animation stops them at the controller.
    HandBones_t bones;
    const Hand_t hand =
        ReadHand(ulAction,
                 eSource == SkeletalSummarySource_Device ? SkeletalMotionRange_WithoutController
                                                         : SkeletalMotionRange_WithController,
                 bones);
    *pSummary = hand.eError ? SkeletalSummary_t{} : hand.pSkeleton->Summarize(bones);
    // After an error the summary has been reset to its default, so no values of an earlier call
    // remain in it.
    return Report(hand.eError, __func__);
}

// Can be called without a buffer to learn the size: that returns BufferTooSmall with the size
// filled in.
EVRInputError CVRInputLatest::GetSkeletalBoneDataCompressed(VRActionHandle_t ulAction,
                                                            EVRSkeletalMotionRange eRange,
                                                            void* pBuffer, uint32_t unBufferSize,
                                                            uint32_t* punRequiredSize) {
    HandPose_t pose;
    const Hand_t hand = ReadHand(ulAction, eRange, pose.bones);
    if (hand.eError)
        return Report(hand.eError, __func__);
    // Packed along with the bones, because DecompressSkeletalBoneData has no action to tell it
    // which hand this is.
    pose.bRightHand = hand.pSkeleton->IsRightHand();

    const std::string sPacked = PackHandPose(pose);
    // Stored before the buffer is checked, so a caller whose buffer is too small learns how much
    // it needs. If the packed pose takes 100 bytes and the buffer has 64, the size becomes 100 and
    // nothing is copied.
    if (punRequiredSize)
        *punRequiredSize = sPacked.size();
    if (!pBuffer || unBufferSize < sPacked.size())
        return Report(VRInputError_BufferTooSmall, __func__);
    std::memcpy(pBuffer, sPacked.data(), sPacked.size());
    return VRInputError_None;
}

EVRInputError CVRInputLatest::DecompressSkeletalBoneData(const void* pBuffer, uint32_t unBufferSize,
                                                         EVRSkeletalTransformSpace eSpace,
                                                         VRBoneTransform_t* pBones,
                                                         uint32_t unBoneCount) {
    // No action is looked up, so this is the one check on the state of the input. The lock ends
    // with the if statement, and the unpacking runs without it.
    if (const std::scoped_lock lock(m_input); !m_input.MayHaveActions())
        return Report(VRInputError_NoData, __func__);
    const auto pose = pBuffer
                          ? UnpackHandPose({static_cast<const std::byte*>(pBuffer), unBufferSize})
                          : std::nullopt;
    // A null buffer, data that cannot be unpacked and a hand without an animation all lead to a
    // null pointer here and to the same error below. The pose is read only when the pointer is
    // set, which implies that there is one.
    const CHandSkeleton* pSkeleton = pose ? m_hands.Get(pose->bRightHand) : nullptr;
    return Report(pSkeleton ? pSkeleton->Deliver(pose->bones, eSpace, pBones, unBoneCount)
                            : VRInputError_InvalidCompressedData,
                  __func__);
}

} // namespace vr
