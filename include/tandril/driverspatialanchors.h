#pragma once

#include "tandril/spatialanchors.h"

#include <cstdint>

namespace vr {

/// Where an anchor is in raw tracking space.
struct DriverAnchorPose_t {
    HmdQuaternion_t qRotation;
    HmdVector3d_t vTranslation;
    uint64_t ulRequiredUniverseId; ///< 0 for any.
    double flValidSeconds;         ///< Negative for no limit.
};
static_assert(sizeof(DriverAnchorPose_t) == 72);

/// Lets the driver that tracks the room resolve the anchors that applications have made for it.
class IVRDriverSpatialAnchors {
public:
    /// A null pose says that the anchor cannot be found.
    virtual EVRSpatialAnchorError UpdateAnchorPose(SpatialAnchorHandle_t unAnchor,
                                                   const DriverAnchorPose_t* pPose) = 0;
    /// The error is `_NotYetAvailable`, `_WrongUniverse` or `_PoseUnavailable`.
    virtual EVRSpatialAnchorError SetAnchorPoseError(SpatialAnchorHandle_t unAnchor,
                                                     EVRSpatialAnchorError eError,
                                                     double flValidSeconds) = 0;
    /// The descriptor is ASCII without '~' and '"'.
    virtual EVRSpatialAnchorError UpdateAnchorDescriptor(SpatialAnchorHandle_t unAnchor,
                                                         const char* pchDescriptor) = 0;
    /// Here `flValidSeconds` is the time since the pose expired, or -1 when it never does.
    virtual EVRSpatialAnchorError GetAnchorPose(SpatialAnchorHandle_t unAnchor,
                                                DriverAnchorPose_t* pPose) = 0;
    /// `punSize` passes the buffer's size in and the needed size out. A decorated descriptor is
    /// the one that applications see, which names the driver.
    virtual EVRSpatialAnchorError GetAnchorDescriptor(SpatialAnchorHandle_t unAnchor,
                                                      char* pchBuffer, uint32_t* punSize,
                                                      bool bDecorated) = 0;

protected:
    ~IVRDriverSpatialAnchors() = default;
};

inline constexpr char IVRDriverSpatialAnchors_Version[] = "IVRDriverSpatialAnchors_001";

} // namespace vr
