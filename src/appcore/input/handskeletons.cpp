/*
 * Loads a hand's bones and reference poses, then turns a pose into output for a caller or into
 * finger curl and splay. Poses are held relative to parent bones and converted to model space on a
 * copy. Loading measures the open hand and the fist once, and a summary measures its pose the same
 * way and places it between those two. Hands are loaded under a mutex on first request and kept.
 */
#include "appcore/input/handskeletons.h"

#include "vrcommon/math/scalar.h"

#include <algorithm>

using namespace vr;

namespace {

constexpr size_t k_unThumb = 0;

// Needs no unit vectors and stays accurate near 0 and pi, where an arccosine would not.
float GetAngleBetween(const HmdVector3_t& a, const HmdVector3_t& b) {
    return std::atan2(Vector_Length(Vector_Cross(a, b)), Vector_Dot(a, b));
}

// NaN fails the comparison and gives 0, so 0/0 from equal open and fist angles is harmless.
float Saturate(float flValue) {
    return flValue > 0 ? std::min(flValue, 1.0f) : 0;
}

} // namespace

std::optional<CHandSkeleton> CHandSkeleton::Load(CAnimResourceManager& resources, bool bRightHand) {
    CHandSkeleton hand{};
    hand.m_bRightHand = bRightHand;
    hand.m_pSkeleton =
        resources.LoadSkeletonResource(FindDefaultSkeletonForHand(bRightHand).pchFile);
    if (!hand.m_pSkeleton || hand.m_pSkeleton->GetBoneCount() != HandBone_Count)
        return std::nullopt;

    auto& poses = hand.m_referencePoses;
    for (int nBone = 0; nBone < HandBone_Count; ++nBone)
        poses[SkeletalReferencePose_Bind][nBone] =
            BoneTransformFromPose(hand.m_pSkeleton->GetBindTransform(nBone));
    for (const auto& [ePose, eFrame] :
         {std::pair(SkeletalReferencePose_OpenHand, HandPoseFrame_Open),
          std::pair(SkeletalReferencePose_Fist, HandPoseFrame_Fist),
          std::pair(SkeletalReferencePose_GripLimit, HandPoseFrame_GripLimit)}) {
        const std::vector<VRBoneTransform_t> bones = resources.GetHandPose(bRightHand, eFrame);
        if (bones.size() != HandBone_Count)
            return std::nullopt;
        std::ranges::copy(bones, poses[ePose].begin());
    }
    hand.m_openAngles = hand.Measure(poses[SkeletalReferencePose_OpenHand]);
    hand.m_fistAngles = hand.Measure(poses[SkeletalReferencePose_Fist]);
    return hand;
}

EVRInputError CHandSkeleton::Deliver(const HandBones_t& bones, EVRSkeletalTransformSpace eSpace,
                                     VRBoneTransform_t* pOutput, uint32_t unCapacity) const {
    if (!pOutput || eSpace > SkeletalTransformSpace_Parent)
        return VRInputError_InvalidParam;
    if (unCapacity < bones.size())
        return VRInputError_BufferTooSmall;
    std::ranges::copy(bones, pOutput);
    if (eSpace == SkeletalTransformSpace_Model)
        BonesToModelSpace(*m_pSkeleton, {}, {pOutput, bones.size()});
    return VRInputError_None;
}

// Takes the bones by value because the conversion overwrites them in place.
CHandSkeleton::FingerAngles_t CHandSkeleton::Measure(HandBones_t bones) const {
    BonesToModelSpace(*m_pSkeleton, {}, bones);
    const auto Between = [&](int nFrom, int nTo) {
        return Vector_Normalize(ToBoneTransform(bones[nTo]).position -
                                ToBoneTransform(bones[nFrom]).position);
    };
    const HmdVector3_t acrossKnuckles =
        Between(HandBone_IndexMetacarpal + 1, HandBone_LittleMetacarpal + 1);

    FingerAngles_t angles{};
    for (size_t unFinger = 0; unFinger < k_unFingers; ++unFinger) {
        const int nKnuckle = k_fingerMetacarpals[unFinger] + 1;
        // With metacarpal m, a finger sums the bends at m+1, m+2 and m+3, reading up to bone m+4;
        // the thumb has one joint fewer.
        const int nTip = nKnuckle + (unFinger == k_unThumb ? 2 : 3);
        for (int nJoint = nKnuckle; nJoint < nTip; ++nJoint)
            angles.bend[unFinger] +=
                GetAngleBetween(Between(nJoint - 1, nJoint), Between(nJoint, nJoint + 1));
        // Negated so that the value grows towards the little finger: 100 degrees from the knuckle
        // line gives -100, 80 gives -80.
        angles.spread[unFinger] = -GetAngleBetween(Between(nKnuckle, nKnuckle + 1), acrossKnuckles);
    }
    return angles;
}

SkeletalSummary_t CHandSkeleton::Summarize(const HandBones_t& bones) const {
    constexpr float k_flWidestThumb = DegreesToRadians(70.0f);
    constexpr float k_flWidestFingers = DegreesToRadians(25.0f);

    const FingerAngles_t angles = Measure(bones);
    SkeletalSummary_t summary;
    for (size_t i = 0; i < k_unFingers; ++i) {
        // With 0.2 open and 4.2 in the fist, a bend of 2.2 gives (2.2 - 0.2) / 4 = 0.5.
        summary.rflCurl[i] = Saturate((angles.bend[i] - m_openAngles.bend[i]) /
                                      (m_fistAngles.bend[i] - m_openAngles.bend[i]));
    }
    for (size_t i = 0; i + 1 < k_unFingers; ++i) {
        // Index at -100 and middle at -90 degrees give 10 / 25 = 0.4; crossed fingers go negative
        // and give 0.
        summary.rflSplay[i] = Saturate((angles.spread[i + 1] - angles.spread[i]) /
                                       (i == k_unThumb ? k_flWidestThumb : k_flWidestFingers));
    }
    return summary;
}

const CHandSkeleton* CHandSkeletons::Get(bool bRightHand) {
    const std::scoped_lock lock(m_mutex);
    std::optional<CHandSkeleton>& hand = m_hands[bRightHand];
    // A failed load leaves the entry empty, so the next call tries again.
    if (!hand)
        hand = CHandSkeleton::Load(m_resources, bRightHand);
    return hand ? &*hand : nullptr;
}
