/*
 * Answers where the two eyes are and what they see at a given display time, relative to a space of
 * the application's choice. The head is located in that space, each eye's fixed offset is applied
 * to it, and the field of view is taken from the projection. Two side effects go with a call: the
 * chaperone's bounds mode follows the kind of space asked for, and the frame predicted for that
 * time remembers the eye offsets used.
 */
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/core/xrtime.h"
#include "appcore/openxr/session/session.h"
#include "appcore/openxr/spaces/space.h"
#include "tandril/internal/chaperoneinternal.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"

#include <cmath>

using namespace vr;

namespace {

// In nanoseconds, the unit of XrDuration: 3 seconds.
constexpr XrDuration k_nSeatedAfter = 3'000'000'000;

/// The bounds behave as for a seated user once the application has kept to a local space a while.
void FollowWithTrackingOrigin(const CQxrSpace& space) {
    // Shared by all calls in the process; 0 means that no local run is being timed.
    static std::atomic<XrTime> s_nLocalSince = 0;
    IVRChaperoneInternal& chaperone = *vr_internal::VRChaperoneInternal();
    // A space without a reference type is an empty optional, which also compares unequal to local
    // and so counts as standing.
    if (space.GetReferenceType() != XR_REFERENCE_SPACE_TYPE_LOCAL) {
        s_nLocalSince = 0;
        if (chaperone.GetBoundsMode() != TrackingUniverseStanding) {
            LogInfo("xrLocateViews: Switching to TrackingUniverseStanding because "
                    "XR_REFERENCE_SPACE_TYPE_STAGE was requested");
            chaperone.SetBoundsMode(TrackingUniverseStanding);
        }
    } else if (chaperone.GetBoundsMode() != TrackingUniverseSeated) {
        if (s_nLocalSince == 0)
            s_nLocalSince = GetXrTimeNow();
        // With a start at 10 s, a call at exactly 13 s changes nothing; the first one after that
        // switches. Any call for another kind of space in the meantime resets the start.
        if (GetXrTimeNow() - s_nLocalSince > k_nSeatedAfter) {
            LogInfo(
                "xrLocateViews: Switching to TrackingUniverseSeated because "
                "XR_REFERENCE_SPACE_TYPE_LOCAL continued to be requested for more than 3 seconds");
            chaperone.SetBoundsMode(TrackingUniverseSeated);
        }
    }
}

/// Always valid: the identity, untracked, while the head or the space is lost.
Location_t LocateHead(const CQxrSpace& space, XrTime nTime) {
    const Location_t rawHead = LocateDevicePose(k_unTrackedDeviceIndex_Hmd, nTime);
    Location_t head;
    // The valid bits cannot decide this, since LocateDevicePose sets them even for a head it has
    // no pose for. The tracked bit is set only with a real pose.
    if (rawHead.ulFlags & XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT)
        head = space.LocateSpaceRelative(rawHead, space.GetRawPose(nTime));
    head.ulFlags |= Location_t::k_ulValid;
    return head;
}

// The raw projection gives tangents, while OpenXR wants angles in radians: a left edge of -1
// becomes about -0.785.
XrFovf GetFieldOfView(EVREye eEye) {
    float flLeft, flRight, flTop, flBottom;
    vr_internal::VRSystem()->GetProjectionRaw(eEye, &flLeft, &flRight, &flTop, &flBottom);
    // The system's tangents grow downward.
    return {std::atan(flLeft), std::atan(flRight), std::atan(flBottom), std::atan(flTop)};
}

XrResult LocateViews(CQxrSession& session, const XrViewLocateInfo& info, XrViewState& state,
                     std::array<XrView, 2>& views) {
    QXR_TRY(session.GetInstance().CheckViewConfigurationType(info.viewConfigurationType));
    if (info.displayTime < 1)
        return QXR_REFUSAL(XR_ERROR_TIME_INVALID, "xrLocateViews: Display time was invalid.");
    QXR_REQUIRE(CQxrSpace, space, info.space);
    FollowWithTrackingOrigin(space);

    const Location_t head = LocateHead(space, info.displayTime);
    // The flags are copied without translation, which works only while both enumerations use the
    // same bits.
    static_assert(XR_VIEW_STATE_POSITION_TRACKED_BIT == XR_SPACE_LOCATION_POSITION_TRACKED_BIT);
    state.viewStateFlags = head.ulFlags;
    CFrameData::EyeTransforms headFromEyes;
    // The eye values 0 and 1 double as the indices of OpenXR's left and right views.
    for (const EVREye eEye : {Eye_Left, Eye_Right}) {
        headFromEyes[eEye] = vr_internal::VRSystem()->GetEyeToHeadTransform(eEye);
        views[eEye].pose = XrPoseMultiply(head.pose, HmdMatrix34ToXrPose(headFromEyes[eEye]));
        views[eEye].fov = GetFieldOfView(eEye);
    }
    // Only an exact match of the display time finds a frame; for other times the offsets are not
    // recorded.
    if (CFrameData* pFrame = session.GetFrames().FindFrame(info.displayTime))
        pFrame->SetEyeTransforms(headFromEyes);
    return XR_SUCCESS;
}

} // namespace

XrResult qxr_xrLocateViews(XrSession hSession, const XrViewLocateInfo* pInfo, XrViewState* pState,
                           uint32_t unCapacity, uint32_t* punCount, XrView* pViews) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_VALIDATE(IsValidStructure(pInfo) && IsValidStructure(pState));
    // Before xrBeginSession the stored type is the MAX_ENUM placeholder, so a real view
    // configuration is refused until then.
    if (pInfo->viewConfigurationType != session.GetViewConfigurationType())
        return QXR_REFUSAL(XR_ERROR_VALIDATION_FAILURE,
                           "xrLocateViews called with a different view configuration type (%d) "
                           "than was used in xrBeginSession (%d)\n",
                           pInfo->viewConfigurationType, session.GetViewConfigurationType());
    // With a capacity of 0 the loop does not run, so a null array is accepted when the application
    // only asks for the count.
    for (uint32_t unView = 0; unView < unCapacity; ++unView)
        QXR_VALIDATE(pViews && IsValidStructure(&pViews[unView]));

    std::array<XrView, 2> views{};
    QXR_TRY(LocateViews(session, *pInfo, *pState, views));
    return Enumerate(views, unCapacity, punCount, pViews);
}
