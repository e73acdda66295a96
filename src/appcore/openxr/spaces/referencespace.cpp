/*
 * Provides the spaces that OpenXR defines by type: the head, the seated origin, the standing
 * origin and, with its extension, the seated origin at floor level. A space keeps its type and an
 * offset in metres, and works out its origin in raw tracking coordinates whenever it is located.
 * The base class adds the offset and relates one space to another. The entry points list the
 * types, create spaces and report the play area.
 */
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/session/session.h"
#include "appcore/openxr/spaces/space.h"
#include "tandril/chaperone.h"
#include "tandril/internal/chaperoneinternal.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/matrix34.h"

#include <algorithm>

using namespace vr;

namespace {

HmdMatrix34_t GetOriginFromRaw(ETrackingUniverseOrigin eOrigin) {
    // Identity stands in if the call writes nothing.
    HmdMatrix34_t transform = k_identityMatrix34;
    vr_internal::VRChaperoneInternal()->GetZeroPoseForOrigin(eOrigin, &transform);
    return transform;
}

/// For a space that stands still in the room.
HmdMatrix34_t GetReferenceSpaceFromRaw(XrReferenceSpaceType eType) {
    if (eType == XR_REFERENCE_SPACE_TYPE_STAGE)
        return GetOriginFromRaw(TrackingUniverseStanding);
    HmdMatrix34_t transform = GetOriginFromRaw(TrackingUniverseSeated);
    // Takes the position and heading of the seated origin but the height of the standing one. With
    // height terms of -1.2 seated and 0.3 standing, the result has 0.3 and is otherwise the seated
    // transform.
    if (eType == XR_REFERENCE_SPACE_TYPE_LOCAL_FLOOR_EXT)
        transform.m[1][3] = GetOriginFromRaw(TrackingUniverseStanding).m[1][3];
    return transform;
}

class CQxrReferenceSpace final : public CQxrSpace {
public:
    // The base is built before m_eType, which is why the conversion is static and works from the
    // create info.
    explicit CQxrReferenceSpace(const XrReferenceSpaceCreateInfo& info)
        : CQxrSpace(ToMetres(info)), m_eType(info.referenceSpaceType) {}

    std::optional<XrReferenceSpaceType> GetReferenceType() const override { return m_eType; }

    // Only the view space moves with a device, and it sits exactly on the headset, hence the
    // identity offset.
    std::optional<DeviceAttachment_t> GetDeviceAttachment() const override {
        if (m_eType != XR_REFERENCE_SPACE_TYPE_VIEW)
            return std::nullopt;
        return DeviceAttachment_t{k_unTrackedDeviceIndex_Hmd, k_identityMatrix34};
    }

private:
    // Undoes the world scale that LocateSpaceRelative applies on the way out. At a scale of 2, an
    // offset of 3 is stored as 1.5. The factor is read at creation, so a later change does not
    // alter the stored offset.
    static XrPosef ToMetres(const XrReferenceSpaceCreateInfo& info) {
        XrPosef pose = info.poseInReferenceSpace;
        ScalePosePosition(pose, 1 / GetScaleOf(info.referenceSpaceType));
        return pose;
    }

    // Except for the view space the time does not matter. The zero pose is fetched on each call,
    // so a moved origin also takes effect for spaces that already exist.
    Location_t LocateOrigin(XrTime nTime) const override {
        if (m_eType == XR_REFERENCE_SPACE_TYPE_VIEW)
            return LocateDevicePose(k_unTrackedDeviceIndex_Hmd, nTime);
        // The origin stands still, so the velocities keep their defaults and are marked valid. The
        // matrix leads from raw to the space, while a location holds the opposite direction, hence
        // the inverse.
        return {.ulFlags = Location_t::k_ulValid | Location_t::k_ulTracked,
                .pose =
                    HmdMatrix34ToXrPose(Matrix34_InvertRigid(GetReferenceSpaceFromRaw(m_eType))),
                .ulVelocityFlags = Location_t::k_ulVelocitiesValid};
    }

    const XrReferenceSpaceType m_eType;
};

std::span<const XrReferenceSpaceType> GetReferenceSpaceTypes(const CQxrSession& session) {
    // The type that needs an extension must stay last, because the list is shortened from the end.
    // Static storage keeps the returned span valid.
    static constexpr XrReferenceSpaceType k_types[] = {
        XR_REFERENCE_SPACE_TYPE_VIEW, XR_REFERENCE_SPACE_TYPE_LOCAL, XR_REFERENCE_SPACE_TYPE_STAGE,
        XR_REFERENCE_SPACE_TYPE_LOCAL_FLOOR_EXT};
    return std::span(k_types).first(
        session.GetInstance().IsEnabled(EExtension::EXT_local_floor) ? 4 : 3);
}

bool IsSupported(const CQxrSession& session, XrReferenceSpaceType eType) {
    return std::ranges::count(GetReferenceSpaceTypes(session), eType) != 0;
}

} // namespace

XrResult qxr_xrEnumerateReferenceSpaces(XrSession hSession, uint32_t unCapacity, uint32_t* punCount,
                                        XrReferenceSpaceType* peTypes) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    return Enumerate(GetReferenceSpaceTypes(session), unCapacity, punCount, peTypes);
}

XrResult qxr_xrCreateReferenceSpace(XrSession hSession, const XrReferenceSpaceCreateInfo* pInfo,
                                    XrSpace* phSpace) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_VALIDATE(IsValidStructure(pInfo) && phSpace);
    // Later steps invert and multiply this pose, which needs a unit quaternion.
    if (!IsNormalizedQuaternion(pInfo->poseInReferenceSpace))
        return XR_ERROR_POSE_INVALID;
    if (!IsSupported(session, pInfo->referenceSpaceType))
        return XR_ERROR_REFERENCE_SPACE_UNSUPPORTED;
    *phSpace = session.RegisterChild(std::make_unique<CQxrReferenceSpace>(*pInfo)).GetHandle();
    return XR_SUCCESS;
}

XrResult qxr_xrGetReferenceSpaceBoundsRect(XrSession hSession, XrReferenceSpaceType eType,
                                           XrExtent2Df* pBounds) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_VALIDATE(pBounds);
    if (!IsSupported(session, eType)) {
        // Floor level without its extension and the MAX_ENUM placeholder count as invalid
        // arguments; other types that are not offered are reported as unsupported.
        QXR_VALIDATE(eType != XR_REFERENCE_SPACE_TYPE_LOCAL_FLOOR_EXT &&
                     eType != XR_REFERENCE_SPACE_TYPE_MAX_ENUM);
        return XR_ERROR_REFERENCE_SPACE_UNSUPPORTED;
    }
    // Other types, and a stage whose play area is not known, fall through to an empty rectangle.
    // The code returned there is a success code, so a caller that only tests for failure will see
    // a size of 0 by 0.
    if (eType == XR_REFERENCE_SPACE_TYPE_STAGE &&
        vr_internal::VRChaperone()->GetPlayAreaSize(&pBounds->width, &pBounds->height))
        return XR_SUCCESS;
    *pBounds = {0, 0};
    return XR_SPACE_BOUNDS_UNAVAILABLE;
}
