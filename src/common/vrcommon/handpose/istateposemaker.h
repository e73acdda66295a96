#pragma once

#include "vrcommon/animation/animcommandlist.h"
#include "vrcommon/handpose/refcount.h"

/// Draws one hand state by appending operations to a command list.
class IStatePoseMaker : public CRefCount {
public:
    /// Returns the index of the final operation. `incoming` is a pose computed before, or
    /// CAnimCommandList::k_noInput.
    virtual CAnimCommandList::Index MakePose(CAnimCommandList& list,
                                             CAnimCommandList::Index incoming) = 0;
};
