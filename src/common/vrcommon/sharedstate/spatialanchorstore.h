#pragma once

#include "tandril/properties.h"
#include "tandril/spatialanchors.h"
#include "vrcore/ipc/sharedblock.h"

// Each anchor's descriptor and pose are properties in two containers that the server creates, so
// that any process reads them without a request.

struct SpatialAnchorsState_t {
    static constexpr SharedBlockInfo_t k_info{"VR_SpatialAnchorsState", "VR_SpatialAnchorsMutex"};

    /// Whoever needs a handle takes this one and raises it, under the lock.
    vr::SpatialAnchorHandle_t unNextHandle;
};
static_assert(sizeof(SpatialAnchorsState_t) == 4);

/// An anchor's pose in raw tracking space, as it is stored.
struct SpatialAnchorPose_t {
    static constexpr int64_t k_nNeverExpires = -1;
    static constexpr int32_t k_nNoDriver = -1;

    int32_t nDriverIndex;
    int64_t nExpiryTicks;
    vr::HmdVector3d_t vTranslation;
    vr::HmdQuaternion_t qRotation;
    uint64_t ulRequiredUniverseId;
    vr::EVRSpatialAnchorError eError; ///< Why there is no pose, when there is none.
};
static_assert(sizeof(SpatialAnchorPose_t) == 88);

/// Starts the handles at a random value, so that one kept from an earlier server finds nothing.
void RandomizeSpatialAnchorHandleStart(SpatialAnchorsState_t& state);

/// punSize passes the buffer's size in and the needed size out; it and the buffer may be null.
/// After a failure the buffer holds an empty text.
vr::EVRSpatialAnchorError ReadSpatialAnchorDescriptor(vr::IVRProperties& properties,
                                                      vr::SpatialAnchorHandle_t unAnchor,
                                                      char* pchBuffer, uint32_t* punSize);
vr::EVRSpatialAnchorError WriteSpatialAnchorDescriptor(vr::IVRProperties& properties,
                                                       vr::SpatialAnchorHandle_t unAnchor,
                                                       const char* pchDescriptor);
/// Readers get `_NotYetAvailable` until a descriptor is written.
vr::EVRSpatialAnchorError MarkSpatialAnchorDescriptorPending(vr::IVRProperties& properties,
                                                             vr::SpatialAnchorHandle_t unAnchor);

vr::EVRSpatialAnchorError ReadSpatialAnchorPose(vr::IVRProperties& properties,
                                                vr::SpatialAnchorHandle_t unAnchor,
                                                SpatialAnchorPose_t& pose);
vr::EVRSpatialAnchorError WriteSpatialAnchorPose(vr::IVRProperties& properties,
                                                 vr::SpatialAnchorHandle_t unAnchor,
                                                 const SpatialAnchorPose_t& pose);
