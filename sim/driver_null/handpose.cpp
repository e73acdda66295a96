/*
 * Blends an open and a closed hand finger by finger, with one curl value each. Every bone is
 * interpolated relative to its parent, while the finger's chain is composed twice from the wrist,
 * once as blended and once as open. The difference between the two chains then carries the
 * finger's auxiliary bone along.
 */
#include "driver_null/handpose.h"

#include "vrcommon/animation/bonetransform.h"

HandPose_t CurlHand(std::span<const vr::VRBoneTransform_t> open,
                    std::span<const vr::VRBoneTransform_t> closed, const FingerCurls_t& curls) {
    HandPose_t pose;
    pose[HandBone_Root] = open[HandBone_Root];
    pose[HandBone_Wrist] = open[HandBone_Wrist];

    for (size_t unFinger = 0; unFinger < curls.size(); ++unFinger) {
        // A finger's bones run up to the next finger's metacarpal, and the last finger's up to the
        // auxiliary bones.
        const int nEnd = unFinger + 1 < curls.size() ? k_fingerMetacarpals[unFinger + 1]
                                                     : HandBone_FirstAuxiliary;
        const int nTip = nEnd - 1;
        BoneTransform_t lastJoint = ToBoneTransform(pose[HandBone_Wrist]);
        BoneTransform_t openLastJoint = lastJoint;
        for (int nBone = k_fingerMetacarpals[unFinger]; nBone < nEnd; ++nBone) {
            const BoneTransform_t bone = QuatSlerp(ToBoneTransform(open[nBone]),
                                                   ToBoneTransform(closed[nBone]), curls[unFinger]);
            pose[nBone] = BoneTransformFromPose(bone);
            // The tip is left out, so both chains end at the joint before it.
            if (nBone != nTip) {
                lastJoint = ComposeBones(lastJoint, bone);
                openLastJoint = ComposeBones(openLastJoint, ToBoneTransform(open[nBone]));
            }
        }

        // The auxiliary bone moves with that joint, but need not share its axes.
        const size_t unAuxiliary = HandBone_FirstAuxiliary + unFinger;
        // With a curl of 0 both chains agree, the movement is the identity and the auxiliary bone
        // stays where the open hand has it.
        const BoneTransform_t movement = ComposeBones(lastJoint, InvertBone(openLastJoint));
        pose[unAuxiliary] =
            BoneTransformFromPose(ComposeBones(movement, ToBoneTransform(open[unAuxiliary])));
    }
    return pose;
}
