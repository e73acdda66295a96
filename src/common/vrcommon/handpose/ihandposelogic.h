#pragma once

#include "vrcommon/animation/animcommandlist.h"

#include <cstdint>

/// Turns one controller family's inputs into poses of a right hand. Its input setters are its own,
/// called on the controller's thread; everything here runs on the evaluator's thread.
class IHandPoseLogic {
public:
    using Index = CAnimCommandList::Index;

    virtual ~IHandPoseLogic() = default;

    /// Loads the resources and builds the pose makers. `skeleton` is the right hand's; `nHand` is 1
    /// for the right hand and 0 for the left.
    virtual void Init(const CAnimSkeleton& skeleton, int nHand) = 0;

    /// As the driver input interface numbers it: 0 estimated, 1 partial.
    virtual int GetSkeletalTrackingLevel() const = 0;

    /// Each returns the index of its final operation.
    virtual Index BuildGripLimitPose(CAnimCommandList& list) = 0;

    /// Takes the inputs set since the last call and advances filters and fades by the time step,
    /// in seconds.
    virtual void Update(float flTimeStep) = 0;

    virtual Index BuildPoseWithController(CAnimCommandList& list) = 0;
    virtual Index BuildPoseWithoutController(CAnimCommandList& list) = 0;
};
