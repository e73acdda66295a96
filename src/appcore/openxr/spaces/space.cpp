/*
 * Locates spaces and devices, with velocities, for the rest of the runtime. Everything passes
 * through raw tracking coordinates: a space finds its origin there and adds its own offset, and a
 * second space then expresses the result relative to itself. Both poses must be for the same time,
 * or the motion between the two moments would show up as an offset. World scale is applied only in
 * the last step, so raw poses stay in metres.
 */
#include "appcore/openxr/spaces/space.h"

#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/core/xrtime.h"
#include "appcore/openxr/instance/deviceproperties.h"
#include "appcore/openxr/session/session.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "vrcommon/math/vector.h"

#include <array>

using namespace vr;

namespace {

// A template because the single and the batch structures name these members alike but share no
// base type.
template <class Data>
void WriteLocation(const Location_t& location, Data& data) {
    data.locationFlags = location.ulFlags;
    data.pose = location.pose;
}

template <class Data>
void WriteVelocity(const Location_t& location, Data& data) {
    data.velocityFlags = location.ulVelocityFlags;
    data.linearVelocity = location.linearVelocity;
    data.angularVelocity = location.angularVelocity;
}

} // namespace

// A device that is out of range or has no pose gives a location that is valid but not tracked.
// Callers that need a real pose must test the tracked bits.
Location_t LocateDevicePose(TrackedDeviceIndex_t unDevice, XrTime nTime) {
    Location_t location{.ulFlags = Location_t::k_ulValid};
    std::array<TrackedDevicePose_t, k_unMaxTrackedDeviceCount> poses;
    if (unDevice >= poses.size())
        return location;
    // The system fills the array from device 0 upward, so reaching device 3 takes four poses.
    // Entries beyond that stay uninitialised and must not be read.
    vr_internal::VRSystem()->GetDeviceToAbsoluteTrackingPose(
        TrackingUniverseRaw, XrTimeToSecondsFromNow(nTime), poses.data(), unDevice + 1);
    const TrackedDevicePose_t& pose = poses[unDevice];
    if (!pose.bPoseIsValid)
        return location;

    location.ulFlags |= XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT;
    // Position counts as tracked only when the device reports more than rotation and the headset
    // is not one whose heading drifts.
    if (pose.eTrackingResult != TrackingResult_Fallback_RotationOnly &&
        !GetHeadsetBool(Prop_WillDriftInYaw_Bool))
        location.ulFlags |= XR_SPACE_LOCATION_POSITION_TRACKED_BIT;
    location.pose = HmdMatrix34ToXrPose(pose.xfDeviceToAbsoluteTracking);
    location.ulVelocityFlags = Location_t::k_ulVelocitiesValid;
    location.linearVelocity = ToXrVector(pose.vVelocity);
    location.angularVelocity = ToXrVector(pose.vAngularVelocity);
    return location;
}

// Treats base and offset as one rigid body, so the angular velocity carries over unchanged. A base
// turning at 1 rad/s about +y with an offset of 1 m along -z adds 1 m/s along -x.
Location_t ApplyPoseOffsetWithVelocity(Location_t base, const XrPosef& offset) {
    // Must be taken before the base pose is replaced below, as it needs the base's own
    // orientation.
    const HmdVector3_t lever = ToHmdVector(XrPoseRotate(base.pose, offset.position));
    base.linearVelocity = ToXrVector(ToHmdVector(base.linearVelocity) +
                                     Vector_Cross(ToHmdVector(base.angularVelocity), lever));
    // By way of a matrix, which also normalises the orientation.
    base.pose = HmdMatrix34ToXrPose(XrPoseToHmdMatrix34(XrPoseMultiply(base.pose, offset)));
    return base;
}

// An empty type, as well as the view and floor-level spaces, gets a factor of 1.
float CQxrSpace::GetScaleOf(std::optional<XrReferenceSpaceType> eType) {
    const bool bScaled =
        eType == XR_REFERENCE_SPACE_TYPE_LOCAL || eType == XR_REFERENCE_SPACE_TYPE_STAGE;
    return bScaled ? vr_internal::SceneMixerSystemInternal()->GetWorldScaleFactor() : 1;
}

Location_t CQxrSpace::GetRawPose(XrTime nTime) const {
    // If the origin is not valid, only the gaze sample time survives and all flags are clear.
    const Location_t origin = LocateOrigin(nTime);
    return origin.IsValid() ? ApplyPoseOffsetWithVelocity(origin, m_poseInOrigin)
                            : Location_t{.nGazeSampleTime = origin.nGazeSampleTime};
}

Location_t CQxrSpace::LocateSpaceRelative(const Location_t& raw, const Location_t& rawSelf) const {
    // A property holds only if both sides have it: flags 15 and 7 give 7, which loses the tracked
    // position.
    Location_t location{.ulFlags = raw.ulFlags & rawSelf.ulFlags};
    if (!location.IsValid())
        return location;

    const XrPosef selfFromRaw = XrPoseInverse(rawSelf.pose);
    location.pose = XrPoseMultiply(selfFromRaw, raw.pose);
    // Uses the factor of the space that serves as base, since the result is in its units.
    ScalePosePosition(location.pose, GetScale());

    location.ulVelocityFlags = raw.ulVelocityFlags & rawSelf.ulVelocityFlags;
    location.linearVelocity =
        XrPoseRotate(selfFromRaw, ToXrVector(ToHmdVector(raw.linearVelocity) -
                                             ToHmdVector(rawSelf.linearVelocity)));
    // The angular velocity is reported only against a base that does not turn. Otherwise its valid
    // bit is cleared while the linear velocity keeps its own.
    if (IsZeroVector3(rawSelf.angularVelocity))
        location.angularVelocity = XrPoseRotate(selfFromRaw, raw.angularVelocity);
    else
        location.ulVelocityFlags &= ~XR_SPACE_VELOCITY_ANGULAR_VALID_BIT;
    return location;
}

XrResult qxr_xrDestroySpace(XrSpace hSpace) {
    QXR_REQUIRE(CQxrSpace, space, hSpace);
    space.Destroy();
    return XR_SUCCESS;
}

XrResult qxr_xrLocateSpace(XrSpace hSpace, XrSpace hBase, XrTime nTime,
                           XrSpaceLocation* pLocation) {
    QXR_REQUIRE(CQxrSpace, space, hSpace);
    QXR_REQUIRE(CQxrSpace, base, hBase);
    if (nTime < 1)
        return XR_ERROR_TIME_INVALID;
    if (!IsValidStructure(pLocation))
        return QXR_REFUSAL(XR_ERROR_VALIDATION_FAILURE,
                           "[xrLocateSpace/xrLocateSpaces] Location must be valid");

    const Location_t raw = space.GetRawPose(nTime);
    // The base is located for the same time as the space.
    const Location_t location = base.LocateSpaceRelative(raw, base.GetRawPose(nTime));
    WriteLocation(location, *pLocation);
    if (auto* pVelocity = FindInChain<XrSpaceVelocity>(pLocation->next))
        WriteVelocity(location, *pVelocity);
    // The sample time is taken from the raw pose because the relative location does not carry it
    // over. It is written only if the space supplied one.
    auto* pSampleTime = FindInChain<XrEyeGazeSampleTimeEXT>(pLocation->next);
    if (pSampleTime && raw.nGazeSampleTime)
        pSampleTime->time = *raw.nGazeSampleTime;
    return XR_SUCCESS;
}

XrResult qxr_xrLocateSpacesKHR(XrSession hSession, const XrSpacesLocateInfo* pInfo,
                               XrSpaceLocations* pLocations) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    if (!IsValidStructure(pInfo) || !IsValidStructure(pLocations))
        return QXR_REFUSAL(XR_ERROR_VALIDATION_FAILURE,
                           "[xrLocateSpaces] required parameter was nullptr");
    if (pInfo->spaceCount == 0 || pInfo->spaceCount != pLocations->locationCount)
        return QXR_REFUSAL(
            XR_ERROR_VALIDATION_FAILURE,
            "[xrLocateSpaces] spaceCount must not be 0 and spaceCount must equal locationCount");
    QXR_REQUIRE(CQxrSpace, base, pInfo->baseSpace);
    if (pInfo->time < 1)
        return XR_ERROR_TIME_INVALID;
    // Velocities are optional, but if the structure is chained its count must match, because one
    // index runs through all the arrays.
    auto* pVelocities = FindInChain<XrSpaceVelocities>(pLocations->next);
    if (pVelocities && pVelocities->velocityCount != pInfo->spaceCount)
        return QXR_REFUSAL(XR_ERROR_VALIDATION_FAILURE,
                           "[xrLocateSpaces] velocityCount must equal spaceCount");
    QXR_VALIDATE(pInfo->spaces && pLocations->locations &&
                 (!pVelocities || pVelocities->velocities));

    // Located once, ahead of the loop, so that all results refer to the same base pose.
    const Location_t rawBase = base.GetRawPose(pInfo->time);
    for (uint32_t unIndex = 0; unIndex < pInfo->spaceCount; ++unIndex) {
        QXR_REQUIRE(CQxrSpace, space, pInfo->spaces[unIndex]);
        const Location_t location =
            base.LocateSpaceRelative(space.GetRawPose(pInfo->time), rawBase);
        WriteLocation(location, pLocations->locations[unIndex]);
        if (pVelocities)
            WriteVelocity(location, pVelocities->velocities[unIndex]);
    }
    return XR_SUCCESS;
}
