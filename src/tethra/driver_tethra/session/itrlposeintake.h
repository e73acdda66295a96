#pragma once

#include "tethra/driver_tethra/link/trlrecord.h"

#include "tandril/tracking.h"

#include <cstddef>

/// The pose slots that the pose intake fills from tracking records.
enum ETRLPoseSlot : size_t {
    TRLPoseSlot_Headset = 0,
    TRLPoseSlot_LeftHand = 1,
    TRLPoseSlot_RightHand = 2,
};
inline constexpr size_t k_unTRLPoseSlotCount = 3;

/// Turns the headset's tracking records into the poses of the headset and both hands, and feeds
/// the session's clock estimate. The session server calls it on the receive thread for each
/// accepted tracking record while the headset is activated.
class ITRLPoseIntake {
public:
    virtual ~ITRLPoseIntake() = default;

    virtual void OnTrackingRecord(const TRLRecord_t& record) = 0;
    /// The last pose of a slot; a hand's slot is its hand + 1.
    virtual vr::DriverPose_t GetPose(ETRLPoseSlot eSlot) const = 0;
};
