#pragma once

#include "tandril/resources.h"
#include "vrcommon/animation/animpose.h"
#include "vrcommon/animation/handskeleton.h"

#include <map>
#include <mutex>
#include <string_view>

/// Finds animation resources by name and loads each once. They live as long as the manager.
/// For any thread; a pool that it hands out is for one at a time.
class CAnimResourceManager {
public:
    explicit CAnimResourceManager(vr::IVRResources& resources) : m_resources(resources) {}

    /// From the resources of the named driver, or else the system's. Null when the file is missing
    /// or unsound; the next call tries again.
    template <typename Resource>
    const Resource* LoadResource(std::string_view svName, std::string_view svDriver = {},
                                 const char* pchDirectory = Resource::k_pchDirectory) {
        return dynamic_cast<const Resource*>(
            FindOrLoad(svName, svDriver, pchDirectory,
                       []() -> ResourcePtr { return std::make_unique<Resource>(); }));
    }

    const CAnimSkeleton* LoadSkeletonResource(std::string_view svFile) {
        return LoadResource<CAnimSkeleton>(svFile);
    }

    /// Null for a null skeleton.
    CAnimPosePool* GetPosePool(const CAnimSkeleton* pSkeleton);

    /// One of a hand's reference poses, in bone space. Empty when a resource is missing.
    std::vector<vr::VRBoneTransform_t> GetHandPose(bool bRightHand, EHandPoseFrame eFrame);

private:
    using ResourcePtr = std::unique_ptr<CAnimResource>;

    const CAnimResource* FindOrLoad(std::string_view svName, std::string_view svDriver,
                                    const char* pchDirectory, ResourcePtr (*pCreate)());

    vr::IVRResources& m_resources;
    std::recursive_mutex m_mutex;
    std::map<std::string, ResourcePtr> m_cache;
    std::map<const CAnimSkeleton*, CAnimPosePool> m_posePools;
};
