#pragma once

#include "vrcommon/animation/animresource.h"

#include <memory>

class CAnimPosePool;

/// One transform for each bone of a skeleton. The model-space transforms are computed when they
/// are asked for. For one thread at a time.
class CAnimPose {
public:
    /// Starts in the bind pose.
    explicit CAnimPose(const CAnimSkeleton& skeleton);

    const CAnimSkeleton& GetSkeleton() const { return *m_pSkeleton; }
    int GetBoneCount() const { return static_cast<int>(m_local.size()); }

    /// In bone space.
    const BoneTransform_t& GetTransform(int nBone) const { return m_local[nBone]; }
    void SetTransform(int nBone, const BoneTransform_t& transform);
    std::span<BoneTransform_t> GetWritableTransforms();

    const BoneTransform_t& GetModelSpaceTransform(int nBone);

    /// The bone's descendants follow it.
    void SetModelSpaceTransform(int nBone, const BoneTransform_t& transform);

    void ResetToBindPose();
    void CopyFrom(const CAnimPose& other) { *this = other; }

private:
    void MarkModified(int nBone);

    const CAnimSkeleton* m_pSkeleton;
    std::vector<BoneTransform_t> m_local;
    std::vector<BoneTransform_t> m_model;
    std::vector<bool> m_stale; ///< Of m_model. The descendants of a stale bone are stale too.
};

/// Turns bones that are relative to their parents into bones in the space that the root is in.
void BonesToModelSpace(const CAnimSkeleton& skeleton, const BoneTransform_t& root,
                       std::span<vr::VRBoneTransform_t> bones);

struct ReturnToPool_t {
    void operator()(CAnimPose* pPose) const;
    CAnimPosePool* pPool = nullptr;
};

/// A pose on loan. It must go back before its pool ends.
using PooledPose = std::unique_ptr<CAnimPose, ReturnToPool_t>;

/// The poses of one skeleton, kept for reuse so that evaluating a hand allocates nothing.
/// For one thread at a time.
class CAnimPosePool {
public:
    explicit CAnimPosePool(const CAnimSkeleton& skeleton) : m_skeleton(skeleton) {}
    CAnimPosePool(const CAnimPosePool&) = delete;

    /// The pose holds whatever it held before.
    PooledPose Get();
    PooledPose GetBindPose();

private:
    friend ReturnToPool_t;

    const CAnimSkeleton& m_skeleton;
    std::vector<std::unique_ptr<CAnimPose>> m_free;
};
