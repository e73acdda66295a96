#pragma once

#include "appcore/openxr/core/handle.h"
#include "appcore/openxr/core/xrmath.h"
#include "tandril/tracking.h"

#include <optional>

/// Where something is and how it moves, with OpenXR's flags for what is known of that.
struct Location_t {
    static constexpr XrSpaceLocationFlags k_ulValid =
        XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT;
    static constexpr XrSpaceLocationFlags k_ulTracked =
        XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT | XR_SPACE_LOCATION_POSITION_TRACKED_BIT;
    static constexpr XrSpaceVelocityFlags k_ulVelocitiesValid =
        XR_SPACE_VELOCITY_LINEAR_VALID_BIT | XR_SPACE_VELOCITY_ANGULAR_VALID_BIT;

    bool IsValid() const { return ulFlags & k_ulValid; }

    XrSpaceLocationFlags ulFlags = 0;
    XrPosef pose = XrPoseIdentity();
    XrSpaceVelocityFlags ulVelocityFlags = 0;
    XrVector3f linearVelocity{};
    XrVector3f angularVelocity{};
    std::optional<XrTime> nGazeSampleTime;
};

/// In raw tracking space. A device without a pose is valid but untracked, at the origin.
Location_t LocateDevicePose(vr::TrackedDeviceIndex_t unDevice, XrTime nTime);

/// The location of what is fixed to the base at that offset.
Location_t ApplyPoseOffsetWithVelocity(Location_t base, const XrPosef& offset);

/// A frame of reference: a fixed pose relative to an origin, which a subclass locates.
class CQxrSpace : public CQxrDispatchableHandle<CQxrSpace, XrSpace> {
public:
    static constexpr const char* k_pchClassName = "CQxrSpace";

    struct DeviceAttachment_t {
        vr::TrackedDeviceIndex_t unDevice;
        vr::HmdMatrix34_t deviceFromOrigin;
    };

    /// In raw tracking space.
    Location_t GetRawPose(XrTime nTime) const;

    /// Expresses a raw location in this space, whose own raw location is `rawSelf`.
    Location_t LocateSpaceRelative(const Location_t& raw, const Location_t& rawSelf) const;

    const XrPosef& GetPoseInOrigin() const { return m_poseInOrigin; }

    /// The device that the origin moves with, if there is one.
    virtual std::optional<DeviceAttachment_t> GetDeviceAttachment() const { return std::nullopt; }

    virtual std::optional<XrReferenceSpaceType> GetReferenceType() const { return std::nullopt; }

    /// The application's units to a metre: its world scale in the local and stage spaces, else 1.
    float GetScale() const { return GetScaleOf(GetReferenceType()); }

protected:
    explicit CQxrSpace(const XrPosef& poseInOrigin) : m_poseInOrigin(poseInOrigin) {}

    static float GetScaleOf(std::optional<XrReferenceSpaceType> eType);

    /// In raw tracking space.
    virtual Location_t LocateOrigin(XrTime nTime) const = 0;

private:
    const XrPosef m_poseInOrigin;
};
