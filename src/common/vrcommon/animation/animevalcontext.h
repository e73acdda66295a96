#pragma once

#include "vrcommon/animation/animcommandlist.h"

#include <array>

/// One run of a command list on the poses of a pool.
class CAnimEvalContext {
public:
    CAnimEvalContext(const CAnimCommandList& list, CAnimPosePool& pool)
        : m_list(list), m_pool(pool) {}

    /// The last operation's result. Null when it has no consumer or a blend met a bone that is not
    /// finite.
    PooledPose Run();

private:
    using List = CAnimCommandList;

    struct Result_t {
        PooledPose pPose;
        int nConsumers = 0;
    };

    /// A pose of the caller's own: the result itself for its last consumer, else a copy.
    PooledPose TakeResult(List::Index index);

    bool Execute(const List::Sample_t& sample, CAnimPose& pose);
    bool Execute(const List::Mirror_t& mirror, CAnimPose& pose);
    bool Execute(const List::Blend_t& blend, CAnimPose& pose);
    bool Execute(const List::MaskedBlend_t& blend, CAnimPose& pose);
    bool Execute(const List::Delta_t& delta, CAnimPose& pose);
    bool Execute(const List::TwoBoneIK_t& chain, CAnimPose& pose);

    /// Replaces each bone by combine(index, bone, the other result's bone).
    template <typename Combine>
    void CombineWith(List::Index other, CAnimPose& pose, Combine combine);

    const List& m_list;
    CAnimPosePool& m_pool;
    std::array<Result_t, List::k_noInput> m_results;
};
