#pragma once

#include "tandril/tracking.h"

#include <cstdint>

namespace vr {

enum EVRSpatialAnchorError : int32_t {
    VRSpatialAnchorError_None = 0,
    VRSpatialAnchorError_Internal = 1,
    VRSpatialAnchorError_UnknownHandle = 2,
    VRSpatialAnchorError_BufferTooSmall = 3,
    VRSpatialAnchorError_InvalidDescriptorCharacter = 4,
    VRSpatialAnchorError_NotYetAvailable = 5,
    VRSpatialAnchorError_WrongUniverse = 6,
    VRSpatialAnchorError_PoseUnavailable = 7,
    VRSpatialAnchorError_WrongDriver = 8,
    VRSpatialAnchorError_DescriptorTooLong = 9,
    VRSpatialAnchorError_UnknownOrigin = 11,
    VRSpatialAnchorError_InvalidArgument = 12,
    VRSpatialAnchorError_UnknownDriver = 13,
};

/// Places in the real world that a driver keeps track of. A descriptor finds one again later.
class IVRSpatialAnchors {
public:
    virtual EVRSpatialAnchorError CreateAnchorFromDescriptor(const char* pchDescriptor,
                                                             SpatialAnchorHandle_t* punAnchor) = 0;
    /// The device's driver supplies the descriptor, and `VREvent_AnchorDescriptorUpdated` tells
    /// when.
    virtual EVRSpatialAnchorError CreateAnchorFromDevicePose(TrackedDeviceIndex_t unDevice,
                                                             ETrackingUniverseOrigin eOrigin,
                                                             const HmdMatrix34_t* pAnchorToOrigin,
                                                             SpatialAnchorHandle_t* punAnchor) = 0;
    virtual EVRSpatialAnchorError GetAnchorPose(SpatialAnchorHandle_t unAnchor,
                                                ETrackingUniverseOrigin eOrigin,
                                                HmdMatrix34_t* pAnchorToOrigin) = 0;
    /// `punSize` passes the buffer's size in and the needed size out.
    virtual EVRSpatialAnchorError GetAnchorDescriptor(SpatialAnchorHandle_t unAnchor,
                                                      char* pchBuffer, uint32_t* punSize) = 0;

    virtual ~IVRSpatialAnchors() = default;
};

inline constexpr char IVRSpatialAnchors_Version[] = "IVRSpatialAnchors_001";

} // namespace vr
