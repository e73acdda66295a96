/*
 * Poses a chain of root, middle and end bones so that the end reaches the target bone, or points
 * towards it when it is too far away. Working in model space from copies taken before the first
 * write, it bends the middle until the chain spans the distance, then swings the root until the
 * chain has the right direction. The end can take the target's rotation last.
 */
#include "vrcommon/animation/twoboneik.h"

#include <algorithm>

namespace {

// Cosines from 0.999 up, bends below about 2.6 degrees, count as straight.
constexpr float k_flStraightTolerance = 0.001f;

float CosineBetween(const vr::HmdVector3_t& a, const vr::HmdVector3_t& b) {
    // Rounding can push the product past 1, where acos gives NaN.
    return std::clamp(Vector_Dot(Vector_Normalize(a), Vector_Normalize(b)), -1.0f, 1.0f);
}

vr::HmdQuaternion_t Turn(const vr::HmdVector3_t& axis, float flRadians) {
    return Quaternion_FromAxisAngle(Vector_ToDouble(axis), flRadians);
}

/// The angle between the two bones' directions at which the chain spans the reach.
float BendForReach(float flUpper, float flLower, float flReach) {
    // By the law of cosines, two bones of length 1 bend 120 degrees for a reach of 1 and 0 for a
    // reach of 2. A reach of 3 gives a cosine of 3.5, clamped to 1, so the chain goes straight.
    const float flCosine =
        (flReach * flReach - flUpper * flUpper - flLower * flLower) / (2 * flUpper * flLower);
    return std::isnan(flCosine) ? 0 : std::acos(std::clamp(flCosine, -1.0f, 1.0f));
}

} // namespace

void SolveTwoBoneIK(CAnimPose& pose, const TwoBoneIKParams_t& params, int nTargetBone) {
    for (const int nBone : {params.nRootBone, params.nMiddleBone, params.nEndBone, nTargetBone}) {
        if (!pose.GetSkeleton().IsBone(nBone))
            return;
    }
    const BoneTransform_t target = pose.GetModelSpaceTransform(nTargetBone);
    const BoneTransform_t root = pose.GetModelSpaceTransform(params.nRootBone);
    const BoneTransform_t middle = pose.GetModelSpaceTransform(params.nMiddleBone);
    const auto upper = middle.position - root.position;
    const auto lower = pose.GetModelSpaceTransform(params.nEndBone).position - middle.position;
    const auto toTarget = target.position - root.position;

    const float flCosine = CosineBetween(upper, lower);
    const bool bStraight = flCosine >= 1 - k_flStraightTolerance;
    // Near straight, the cross product gives no dependable axis, so the hinge axis is used.
    // Otherwise the turn is the difference: going from 30 degrees to 90 takes 60.
    const vr::HmdQuaternion_t bend =
        Turn(bStraight ? QuaternionRotateVector(middle.rotation, params.hingeAxis)
                       : Vector_Cross(upper, lower),
             BendForReach(Vector_Length(upper), Vector_Length(lower), Vector_Length(toTarget)) -
                 (bStraight ? 0 : std::acos(flCosine)));
    pose.SetModelSpaceTransform(params.nMiddleBone, {middle.position, bend * middle.rotation});

    const auto toEnd = upper + QuaternionRotateVector(bend, lower);
    const vr::HmdQuaternion_t swing =
        Turn(Vector_Cross(toEnd, toTarget), std::acos(CosineBetween(toEnd, toTarget)));
    // Set after the middle, which follows the swing. In the other order, the middle's transform
    // from before the swing would undo it.
    pose.SetModelSpaceTransform(params.nRootBone, {root.position, swing * root.rotation});

    if (params.bAlignEnd) {
        const auto position = pose.GetModelSpaceTransform(params.nEndBone).position;
        pose.SetModelSpaceTransform(params.nEndBone, {position, target.rotation});
    }
}
