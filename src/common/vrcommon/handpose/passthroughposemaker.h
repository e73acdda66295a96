#pragma once

#include "vrcommon/handpose/istateposemaker.h"

/// The state that leaves the pose computed before it as it is.
class PassThroughPoseMaker : public IStatePoseMaker {
public:
    CAnimCommandList::Index MakePose(CAnimCommandList&, CAnimCommandList::Index incoming) override {
        return incoming;
    }
};
