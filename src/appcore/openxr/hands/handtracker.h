#pragma once

#include "appcore/openxr/core/handle.h"
#include "appcore/openxr/hands/handjoints.h"
#include "tandril/inputtypes.h"
#include "tandril/tracking.h"
#include "vrcommon/animation/animresourcemanager.h"

#include <bitset>

class CQxrInstance;
struct Location_t;

/// Gives one hand's joints: its skeleton, placed at the pose of its controller. Each call reads the
/// input system afresh, so it is for any thread.
class CQxrHandTrackerEXT final
    : public CQxrDispatchableHandle<CQxrHandTrackerEXT, XrHandTrackerEXT> {
public:
    static constexpr const char* k_pchClassName = "CQxrHandTrackerEXT";

    CQxrHandTrackerEXT(const CQxrInstance& instance, XrHandEXT eHand);

    XrResult Init(const XrHandTrackerCreateInfoEXT& info);

    XrResult LocateJoints(const XrHandJointsLocateInfoEXT* pInfo,
                          XrHandJointLocationsEXT* pLocations) const;

private:
    XrResult RequestDataSources(const XrHandTrackingDataSourceInfoEXT& sources);

    /// Tells the application where the data comes from, and clears `bWanted` if there is none or
    /// it did not ask for that source.
    XrResult CheckDataSource(XrHandJointLocationsEXT& locations, bool& bWanted) const;

    vr::EVRSkeletalMotionRange GetMotionRange(const XrHandJointsLocateInfoEXT& info) const;

    /// The bones are relative to their parents; the hand and the base are in raw tracking space.
    void WriteJoints(HandBoneArray_t bones, const vr::TrackedDevicePose_t& hand,
                     const Location_t& base, XrHandJointLocationsEXT& locations) const;

    bool IsRightHand() const { return m_eRole == vr::TrackedControllerRole_RightHand; }

    const CQxrInstance& m_instance;
    const vr::ETrackedControllerRole m_eRole;
    CAnimResourceManager m_resources;
    const CAnimSkeleton* m_pSkeleton = nullptr;
    std::bitset<32> m_requestedSources; ///< By XrHandTrackingDataSourceEXT. With none, any will do.
};
