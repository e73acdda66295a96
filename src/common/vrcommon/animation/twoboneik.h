#pragma once

#include "vrcommon/animation/animpose.h"

struct TwoBoneIKParams_t {
    vr::HmdVector3_t hingeAxis; ///< In the middle bone's space; says how a straight chain bends.
    int nRootBone = k_nNoBone;
    int nMiddleBone = k_nNoBone;
    int nEndBone = k_nNoBone;
    bool bAlignEnd = false; ///< The end bone also takes the target's rotation.
};

/// Bends and swings the chain until its end is as near to the target bone as it can get.
/// Does nothing unless all four bones exist.
void SolveTwoBoneIK(CAnimPose& pose, const TwoBoneIKParams_t& params, int nTargetBone);
