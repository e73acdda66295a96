/*
 * Keeps a pose as bone-space transforms and derives the model-space ones on demand, with one stale
 * flag a bone. A write flags the bone and its descendants; a read climbs to the nearest fresh
 * ancestor and composes back down. Poses borrowed from a pool return to its free list when their
 * PooledPose ends.
 */
#include "vrcommon/animation/animpose.h"

CAnimPose::CAnimPose(const CAnimSkeleton& skeleton)
    : m_pSkeleton(&skeleton), m_local(skeleton.GetBoneCount()), m_model(m_local.size()) {
    ResetToBindPose();
}

void CAnimPose::ResetToBindPose() {
    for (int nBone = 0; nBone < GetBoneCount(); ++nBone) {
        m_local[nBone] = m_pSkeleton->GetBindTransform(nBone);
        m_model[nBone] = m_pSkeleton->GetModelBindTransform(nBone);
    }
    m_stale.assign(m_local.size(), false);
}

void CAnimPose::SetTransform(int nBone, const BoneTransform_t& transform) {
    m_local[nBone] = transform;
    MarkModified(nBone);
}

std::span<BoneTransform_t> CAnimPose::GetWritableTransforms() {
    // The bones are flagged once, here, so finish writing through the span before the next
    // model-space read; a later write goes unnoticed.
    m_stale.assign(m_local.size(), true);
    return m_local;
}

void CAnimPose::MarkModified(int nBone) {
    if (m_stale[nBone])
        return;
    m_stale[nBone] = true;
    for (const int nChild : m_pSkeleton->GetChildren(nBone))
        MarkModified(nChild);
}

const BoneTransform_t& CAnimPose::GetModelSpaceTransform(int nBone) {
    if (m_stale[nBone]) {
        const int nParent = m_pSkeleton->GetParent(nBone);
        // The recursion freshens the ancestors first, so no fresh bone is left below a stale one.
        // The early return in MarkModified relies on that.
        m_model[nBone] = nParent == k_nNoBone
                             ? m_local[nBone]
                             : ComposeBones(GetModelSpaceTransform(nParent), m_local[nBone]);
        m_stale[nBone] = false;
    }
    return m_model[nBone];
}

void CAnimPose::SetModelSpaceTransform(int nBone, const BoneTransform_t& transform) {
    const int nParent = m_pSkeleton->GetParent(nBone);
    SetTransform(nBone, nParent == k_nNoBone
                            ? transform
                            : ComposeBones(InvertBone(GetModelSpaceTransform(nParent)), transform));
    // SetTransform has just flagged this bone. Storing the given value spares composing it again,
    // while the descendants stay stale.
    m_model[nBone] = transform;
    m_stale[nBone] = false;
}

void ReturnToPool_t::operator()(CAnimPose* pPose) const {
    pPool->m_free.emplace_back(pPose);
}

PooledPose CAnimPosePool::Get() {
    if (m_free.empty())
        m_free.push_back(std::make_unique<CAnimPose>(m_skeleton));
    PooledPose pPose(m_free.back().release(), {this});
    m_free.pop_back();
    return pPose;
}

PooledPose CAnimPosePool::GetBindPose() {
    PooledPose pPose = Get();
    pPose->ResetToBindPose();
    return pPose;
}

void BonesToModelSpace(const CAnimSkeleton& skeleton, const BoneTransform_t& root,
                       std::span<vr::VRBoneTransform_t> bones) {
    // Works in place, parents first: bones[nParent] is already in the root's space when its child
    // reads it.
    for (size_t unBone = 0; unBone < bones.size(); ++unBone) {
        const int nParent = skeleton.GetParent(static_cast<int>(unBone));
        const BoneTransform_t parent =
            nParent == k_nNoBone ? root : ToBoneTransform(bones[nParent]);
        bones[unBone] = BoneTransformFromPose(ComposeBones(parent, ToBoneTransform(bones[unBone])));
    }
}
