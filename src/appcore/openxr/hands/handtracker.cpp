#include "appcore/openxr/hands/handtracker.h"

#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/core/xrtime.h"
#include "appcore/openxr/session/session.h"
#include "appcore/openxr/spaces/space.h"
#include "tandril/internal/inputinternal.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/matrix34.h"

using namespace vr;

namespace {

/// Poses and radii stay as they are.
void SetHandLocationsInactive(XrHandJointLocationsEXT& locations) {
    locations.isActive = XR_FALSE;
    auto* pVelocities = FindInChain<XrHandJointVelocitiesEXT>(locations.next);
    for (uint32_t unJoint = 0; unJoint < XR_HAND_JOINT_COUNT_EXT; ++unJoint) {
        locations.jointLocations[unJoint].locationFlags = 0;
        if (pVelocities)
            pVelocities->jointVelocities[unJoint].velocityFlags = 0;
    }
}

bool HasRoomForAllJoints(const XrHandJointLocationsEXT& locations) {
    const auto* pVelocities = FindInChain<XrHandJointVelocitiesEXT>(locations.next);
    return locations.jointCount == XR_HAND_JOINT_COUNT_EXT && locations.jointLocations &&
           (!pVelocities ||
            (pVelocities->jointCount == XR_HAND_JOINT_COUNT_EXT && pVelocities->jointVelocities));
}

/// A hand that is not there is no failure.
XrResult ToHandResult(EVRInputError eError) {
    return !eError || eError == VRInputError_NoData ? XR_SUCCESS : XR_ERROR_RUNTIME_FAILURE;
}

} // namespace

CQxrHandTrackerEXT::CQxrHandTrackerEXT(const CQxrInstance& instance, XrHandEXT eHand)
    : m_instance(instance), m_eRole(eHand == XR_HAND_LEFT_EXT ? TrackedControllerRole_LeftHand
                                                              : TrackedControllerRole_RightHand),
      m_resources(*vr_internal::VRResources()) {}

XrResult CQxrHandTrackerEXT::Init(const XrHandTrackerCreateInfoEXT& info) {
    m_pSkeleton =
        m_resources.LoadSkeletonResource(FindDefaultSkeletonForHand(IsRightHand()).pchFile);
    if (!m_pSkeleton || m_pSkeleton->GetBoneCount() != HandBone_Count)
        return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE,
                         "xrCreateHandTrackerEXT: The hand's skeleton could not be loaded\n");
    const auto* pSources = FindInChain<XrHandTrackingDataSourceInfoEXT>(info.next);
    return pSources && m_instance.IsEnabled(EExtension::EXT_hand_tracking_data_source)
               ? RequestDataSources(*pSources)
               : XR_SUCCESS;
}

XrResult CQxrHandTrackerEXT::RequestDataSources(const XrHandTrackingDataSourceInfoEXT& sources) {
    if (sources.requestedDataSourceCount == 0)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE,
                         "xrCreateHandTracker: Requested data source count was 0");
    QXR_VALIDATE(sources.requestedDataSources);
    for (const XrHandTrackingDataSourceEXT eSource :
         std::span(sources.requestedDataSources, sources.requestedDataSourceCount)) {
        auto requested = m_requestedSources[uint32_t(eSource) % m_requestedSources.size()];
        if (requested)
            return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE,
                             "xrCreateHandTrackerEXT: Data source was duplicated");
        requested = true;
    }
    return XR_SUCCESS;
}

XrResult CQxrHandTrackerEXT::CheckDataSource(XrHandJointLocationsEXT& locations,
                                             bool& bWanted) const {
    auto* pState = FindInChain<XrHandTrackingDataSourceStateEXT>(locations.next);
    EVRSkeletalTrackingLevel eLevel;
    if (const EVRInputError eError =
            vr_internal::VRInputInternal()->GetSkeletalTrackingLevelForHand(m_eRole, &eLevel)) {
        bWanted = false;
        if (pState)
            pState->isActive = XR_FALSE;
        return ToHandResult(eError);
    }

    const XrHandTrackingDataSourceEXT eSource = eLevel == SkeletalTrackingLevel_Full
                                                    ? XR_HAND_TRACKING_DATA_SOURCE_UNOBSTRUCTED_EXT
                                                    : XR_HAND_TRACKING_DATA_SOURCE_CONTROLLER_EXT;
    bWanted = m_requestedSources.none() || m_requestedSources[eSource];
    if (!pState)
        return XR_SUCCESS;
    pState->dataSource = eSource;
    pState->isActive = m_requestedSources[eSource];
    if (m_requestedSources.none())
        return QXR_ERROR(
            XR_ERROR_VALIDATION_FAILURE,
            "xrLocateHandJoints: XrHandTrackingDataSourceStateEXT was provided without "
            "first providing sources.");
    return XR_SUCCESS;
}

EVRSkeletalMotionRange
CQxrHandTrackerEXT::GetMotionRange(const XrHandJointsLocateInfoEXT& info) const {
    const auto* pRange = FindInChain<XrHandJointsMotionRangeInfoEXT>(info.next);
    const bool bConforming =
        pRange && m_instance.IsEnabled(EExtension::EXT_hand_joints_motion_range) &&
        pRange->handJointsMotionRange == XR_HAND_JOINTS_MOTION_RANGE_CONFORMING_TO_CONTROLLER_EXT;
    return bConforming ? SkeletalMotionRange_WithController : SkeletalMotionRange_WithoutController;
}

void CQxrHandTrackerEXT::WriteJoints(HandBoneArray_t bones, const TrackedDevicePose_t& hand,
                                     const Location_t& base,
                                     XrHandJointLocationsEXT& locations) const {
    const HmdMatrix34_t& root = hand.xfDeviceToAbsoluteTracking;
    BonesToModelSpace(*m_pSkeleton, {Matrix34_GetTranslation(root), Quaternion_FromMatrix34(root)},
                      bones);

    const XrPosef baseFromRaw = XrPoseInverse(base.pose);
    locations.isActive = XR_TRUE;
    for (uint32_t unJoint = 0; unJoint < XR_HAND_JOINT_COUNT_EXT; ++unJoint) {
        const auto eJoint = XrHandJointEXT(unJoint);
        locations.jointLocations[unJoint] = {
            Location_t::k_ulValid | Location_t::k_ulTracked,
            XrPoseMultiply(baseFromRaw, GetJointPose(eJoint, IsRightHand(), *m_pSkeleton, bones)),
            GetJointRadius(eJoint)};
    }

    if (auto* pVelocities = FindInChain<XrHandJointVelocitiesEXT>(locations.next)) {
        const XrVector3f linear = ToXrVector(hand.vVelocity - ToHmdVector(base.linearVelocity));
        const XrHandJointVelocityEXT velocity{
            Location_t::k_ulVelocitiesValid, XrPoseRotate(baseFromRaw, linear),
            XrPoseRotate(baseFromRaw, ToXrVector(hand.vAngularVelocity))};
        std::fill_n(pVelocities->jointVelocities, XR_HAND_JOINT_COUNT_EXT, velocity);
    }
}

XrResult CQxrHandTrackerEXT::LocateJoints(const XrHandJointsLocateInfoEXT* pInfo,
                                          XrHandJointLocationsEXT* pLocations) const {
    QXR_VALIDATE(IsValidStructure(pInfo) && IsValidStructure(pLocations) &&
                 HasRoomForAllJoints(*pLocations));
    if (pInfo->time < 1)
        return QXR_REFUSAL(XR_ERROR_TIME_INVALID, "xrLocateHandJoints: Time was invalid");
    QXR_REQUIRE(CQxrSpace, baseSpace, pInfo->baseSpace);

    SetHandLocationsInactive(*pLocations);
    bool bWanted = true;
    if (m_instance.IsEnabled(EExtension::EXT_hand_tracking_data_source))
        QXR_TRY(CheckDataSource(*pLocations, bWanted));
    if (!bWanted)
        return XR_SUCCESS;

    IVRInputInternal& input = *vr_internal::VRInputInternal();
    HandBoneArray_t bones;
    if (const EVRInputError eError = input.GetSkeletonBoneDataForHand(
            m_eRole, bones.data(), bones.size(), GetMotionRange(*pInfo)))
        return ToHandResult(eError);
    TrackedDevicePose_t hand;
    if (const EVRInputError eError =
            input.GetHandPose(m_eRole, XrTimeToSecondsSinceStart(pInfo->time), &hand))
        return ToHandResult(eError);

    const Location_t base = baseSpace.GetRawPose(pInfo->time);
    if (hand.bPoseIsValid && base.IsValid())
        WriteJoints(bones, hand, base, *pLocations);
    return XR_SUCCESS;
}

XrResult qxr_xrCreateHandTrackerEXT(XrSession hSession, const XrHandTrackerCreateInfoEXT* pInfo,
                                    XrHandTrackerEXT* phTracker) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_VALIDATE(IsValidStructure(pInfo) && phTracker);
    if (pInfo->handJointSet != XR_HAND_JOINT_SET_DEFAULT_EXT)
        return XR_ERROR_FEATURE_UNSUPPORTED;
    auto pTracker = std::make_unique<CQxrHandTrackerEXT>(session.GetInstance(), pInfo->hand);
    QXR_TRY(pTracker->Init(*pInfo));
    *phTracker = session.RegisterChild(std::move(pTracker)).GetHandle();
    return XR_SUCCESS;
}

XrResult qxr_xrDestroyHandTrackerEXT(XrHandTrackerEXT hTracker) {
    QXR_REQUIRE(CQxrHandTrackerEXT, tracker, hTracker);
    tracker.Destroy();
    return XR_SUCCESS;
}

XrResult qxr_xrLocateHandJointsEXT(XrHandTrackerEXT hTracker,
                                   const XrHandJointsLocateInfoEXT* pInfo,
                                   XrHandJointLocationsEXT* pLocations) {
    QXR_REQUIRE(CQxrHandTrackerEXT, tracker, hTracker);
    return tracker.LocateJoints(pInfo, pLocations);
}
