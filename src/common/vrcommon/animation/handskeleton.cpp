/*
 * Holds the table of the two default hand skeletons, looked up by path or by hand, and mirrors a
 * hand's pose in place. The path handles stay 0 until LoadDefaultSkeletons fills them in; they are
 * atomic, so other threads may read them meanwhile.
 */
#include "vrcommon/animation/handskeleton.h"

#include "tandril/propertyaccessor.h"
#include "vrcommon/animation/animpose.h"
#include "vrcore/strings.h"

namespace {

// The order matters: FindDefaultSkeletonForHand uses bRightHand as the index, so left is 0 and
// right is 1.
constinit DefaultSkeleton_t g_defaultSkeletons[] = {
    {0, "/skeleton/hand/left", "vr_glove_left_skeleton.glb", HandBone_Count, false},
    {0, "/skeleton/hand/right", "vr_glove_right_skeleton.glb", HandBone_Count, true},
};

// Mirroring keeps a turn about x and reverses those about y and z.
BoneTransform_t MirrorInX(BoneTransform_t bone) {
    bone.position.v[0] = -bone.position.v[0];
    bone.rotation.y = -bone.rotation.y;
    bone.rotation.z = -bone.rotation.z;
    return bone;
}

} // namespace

const DefaultSkeleton_t* FindDefaultSkeleton(std::string_view svPath) {
    for (const DefaultSkeleton_t& skeleton : g_defaultSkeletons) {
        if (StringEqualsIgnoreCase(svPath, skeleton.pchPath))
            return &skeleton;
    }
    return nullptr;
}

const DefaultSkeleton_t& FindDefaultSkeletonForHand(bool bRightHand) {
    return g_defaultSkeletons[bRightHand];
}

void LoadDefaultSkeletons(vr::IVRPaths& paths) {
    for (DefaultSkeleton_t& skeleton : g_defaultSkeletons)
        skeleton.ulPath = vr::CPathAccessor(&paths).ToHandle(skeleton.pchPath);
}

void MirrorHandPose(CAnimPose& pose) {
    if (pose.GetBoneCount() != HandBone_Count)
        return;

    // A half turn at each metacarpal reverses all three axes of the mirrored frames, so that the
    // joints beyond it keep their rotations.
    constexpr vr::HmdQuaternion_t k_halfTurnAboutX{.x = 1};
    const std::span<BoneTransform_t> bones = pose.GetWritableTransforms();
    // Starts past the root, which stays as it is.
    for (int nBone = HandBone_Wrist; nBone < HandBone_Count; ++nBone) {
        BoneTransform_t& bone = bones[nBone];
        if (nBone == HandBone_Wrist || nBone >= HandBone_FirstAuxiliary) {
            bone = MirrorInX(bone);
        } else if (std::ranges::count(k_fingerMetacarpals, nBone)) {
            bone = MirrorInX(bone);
            // Multiplying on the right turns the bone about its own x axis, not its parent's.
            bone.rotation = bone.rotation * k_halfTurnAboutX;
        } else {
            // A joint at (0.04, 0, 0) moves to (-0.04, 0, 0).
            bone.position = -bone.position;
        }
    }
}
