/*
 * Resolves resource names to files, caches what it loads, and evaluates the reference hand poses
 * from it. The cache and the map of pose pools share one mutex, recursive because GetHandPose
 * holds it while calling methods that lock it again. Entries are never removed, so the pointers
 * handed out last as long as the manager.
 */
#include "vrcommon/animation/animresourcemanager.h"

#include "vrcommon/animation/animevalcontext.h"
#include "vrcore/assert.h"
#include "vrcore/files.h"

#include <climits>

const CAnimResource* CAnimResourceManager::FindOrLoad(std::string_view svName,
                                                      std::string_view svDriver,
                                                      const char* pchDirectory,
                                                      ResourcePtr (*pCreate)()) {
    std::string sKey(svName);
    // The driver becomes part of both the cache key and the name to resolve: drv and a.glb give
    // {drv}a.glb.
    if (!svDriver.empty())
        sKey.insert(0, "{" + std::string(svDriver) + "}");

    // Held through the load, so that two threads asking for one file do not both read it.
    const std::scoped_lock lock(m_mutex);
    if (const auto found = m_cache.find(sKey); found != m_cache.end())
        return found->second.get();

    char absFilePath[PATH_MAX] = "";
    m_resources.GetResourceFullPath(sKey.c_str(), pchDirectory, absFilePath, sizeof(absFilePath));
    if (!FileExists(absFilePath)) {
        VR_ASSERT_FAILED("Path_Exists( absFilePath )");
        return nullptr;
    }
    ResourcePtr pNewResource = pCreate();
    if (!pNewResource->Load(absFilePath)) {
        VR_ASSERT_FAILED("pNewResource->Load( absFilePath )");
        return nullptr;
    }
    return m_cache.emplace(std::move(sKey), std::move(pNewResource)).first->second.get();
}

CAnimPosePool* CAnimResourceManager::GetPosePool(const CAnimSkeleton* pSkeleton) {
    const std::scoped_lock lock(m_mutex);
    // The pool is built inside its map node, which stays put when others are added.
    return pSkeleton ? &m_posePools.try_emplace(pSkeleton, *pSkeleton).first->second : nullptr;
}

std::vector<vr::VRBoneTransform_t> CAnimResourceManager::GetHandPose(bool bRightHand,
                                                                     EHandPoseFrame eFrame) {
    // Held until the bones are copied, since calls for the same hand borrow from one pool.
    const std::scoped_lock lock(m_mutex);
    const auto* pPoses = LoadResource<CKeyframedDataResource>(k_pchHandPosesFile);
    CAnimPosePool* pPool =
        GetPosePool(LoadSkeletonResource(FindDefaultSkeletonForHand(bRightHand).pchFile));
    if (!pPoses || !pPool)
        return {};

    CAnimCommandList list;
    const CAnimCommandList::Index sample = list.AddSample(pPoses, eFrame);
    // The right hand refers to the sample directly, the left to a pass-through command fed by it.
    list.AddResultRef(bRightHand ? sample : list.AddResultPassThrough(sample));

    std::vector<vr::VRBoneTransform_t> bones;
    if (const PooledPose pPose = CAnimEvalContext(list, *pPool).Run()) {
        for (int nBone = 0; nBone < pPose->GetBoneCount(); ++nBone)
            bones.push_back(BoneTransformFromPose(pPose->GetTransform(nBone)));
    }
    return bones;
}
