#pragma once

#include "tandril/driverspatialanchors.h"
#include "tandril/internal/propertiesinternal.h"
#include "vrcommon/sharedstate/spatialanchorstore.h"

#include <map>
#include <mutex>

/// Makes the block that clients draw handles from, and the two containers of the anchors.
bool InitSpatialAnchorsSharedState(CSharedBlock<SpatialAnchorsState_t>& state,
                                   vr::IVRPropertiesInternal& properties);

/// One driver's access to the anchors that applications have made for it. For any thread.
class CVRDriverSpatialAnchorsLatest final : public vr::IVRDriverSpatialAnchors {
public:
    using Error = vr::EVRSpatialAnchorError;
    using Anchor = vr::SpatialAnchorHandle_t;

    CVRDriverSpatialAnchorsLatest(uint32_t unDriver, const std::string& sDriverName);

    Error UpdateAnchorPose(Anchor unAnchor, const vr::DriverAnchorPose_t* pPose) override;
    Error SetAnchorPoseError(Anchor unAnchor, Error eError, double flValidSeconds) override;
    Error UpdateAnchorDescriptor(Anchor unAnchor, const char* pchDescriptor) override;
    Error GetAnchorPose(Anchor unAnchor, vr::DriverAnchorPose_t* pPose) override;
    Error GetAnchorDescriptor(Anchor unAnchor, char* pchBuffer, uint32_t* punSize,
                              bool bDecorated) override;

private:
    enum class EUpdate { None, Pose, Error };

    Error CheckAnchorOwnership(Anchor unAnchor);
    Error ReadOwnPose(Anchor unAnchor, SpatialAnchorPose_t& record) const;
    Error WritePose(Anchor unAnchor, const vr::DriverAnchorPose_t& pose, Error eReason);
    void NoteAnchorUpdate(Anchor unAnchor, EUpdate eUpdate);

    const int32_t m_nDriver;
    const std::string m_sDescriptorPrefix;

    std::mutex m_mutex;
    std::map<Anchor, EUpdate> m_ownAnchors; ///< Those seen so far, each with its last update.
};
