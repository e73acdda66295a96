#pragma once

#include "support/privatesystem.h"
#include "vrcommon/animation/animevalcontext.h"
#include "vrcommon/animation/animresourcemanager.h"
#include "vrcommon/handpose/ihandposelogic.h"
#include "vrcommon/resources/vrresources.h"

#include <algorithm>

namespace support {

/// The runtime's hand resources, with the roots of the two controller families that draw hands
/// where the server puts them: the outside maker's driver's own folder, and the described
/// driver's folder of the other family.
class HandPoses : public PrivateSystem {
protected:
    static constexpr float k_flCycle = 0.01f;

    HandPoses() {
        m_resources.SetSystemResourcePath(RuntimePath("resources"));
        m_resources.RegisterNamedPath("halden", RuntimePath("drivers/halden/resources"));
        m_resources.RegisterNamedPath("onyxacontroller",
                                      RuntimePath("resources/devices/onyxacontroller"));
    }

    const CAnimSkeleton& RightSkeleton() {
        return *m_manager.LoadSkeletonResource(FindDefaultSkeletonForHand(true).pchFile);
    }

    const CKeyframedDataResource& Animation(const char* pchFile, const char* pchDriver = "") {
        const auto* pAnimation = m_manager.LoadResource<CKeyframedDataResource>(pchFile, pchDriver);
        EXPECT_TRUE(pAnimation) << pchFile;
        return *pAnimation;
    }

    /// Runs the list up to `last`, mirrored for a left hand.
    CAnimPose Evaluate(CAnimCommandList::Index last, bool bRightHand = true) {
        CAnimCommandList::Index result = bRightHand ? last : m_list.AddResultPassThrough(last);
        m_list.AddResultRef(result);
        CAnimPosePool& pool = *m_manager.GetPosePool(
            m_manager.LoadSkeletonResource(FindDefaultSkeletonForHand(bRightHand).pchFile));
        const PooledPose pPose = CAnimEvalContext(m_list, pool).Run();
        m_list.Clear();
        EXPECT_TRUE(pPose);
        return pPose ? *pPose : CAnimPose(*pool.GetBindPose());
    }

    CAnimPose Frame(const CKeyframedDataResource& animation, int nFrame) {
        return Evaluate(m_list.AddSample(&animation, nFrame));
    }

    /// Runs the logic's update as the evaluator would, for that many seconds.
    static void Run(IHandPoseLogic& logic, float flSeconds) {
        for (float flTime = 0; flTime < flSeconds - k_flCycle / 2; flTime += k_flCycle)
            logic.Update(k_flCycle);
    }

    CVRResourcesLatest m_resources;
    CAnimResourceManager m_manager{m_resources};
    CAnimCommandList m_list;
};

/// The angle between a bone's rotations in two poses, in radians.
inline double BoneAngle(const CAnimPose& a, const CAnimPose& b, int nBone) {
    return Quaternion_AngleBetween(a.GetTransform(nBone).rotation, b.GetTransform(nBone).rotation);
}

/// The most that any of the bones turns between the two poses.
inline double MostTurned(const CAnimPose& a, const CAnimPose& b, int nFirst, int nEnd) {
    double flMost = 0;
    for (int nBone = nFirst; nBone < nEnd; ++nBone)
        flMost = std::max(flMost, BoneAngle(a, b, nBone));
    return flMost;
}

inline double ModelDistance(CAnimPose pose, int nBone, int nOther) {
    return Vector_Distance(pose.GetModelSpaceTransform(nBone).position,
                           pose.GetModelSpaceTransform(nOther).position);
}

} // namespace support
