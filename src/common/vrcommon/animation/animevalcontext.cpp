/*
 * Runs a command list from front to back, one pose per operation. Run obtains the operation's
 * input through TakeResult, lets the Execute overload for its arguments change that pose in place,
 * and stores it with the number of consumers still to come. Operations with a second input fetch
 * it through CombineWith, which uses TakeResult as well. The consumer counts must therefore match
 * the takes: they decide whether a pose is copied or moved out of its slot.
 */
#include "vrcommon/animation/animevalcontext.h"

#include "vrcommon/animation/handskeleton.h"

#include <algorithm>

// Clearing first drops the poses that an earlier run left in their slots. An empty list gives
// null.
PooledPose CAnimEvalContext::Run() {
    m_results = {};
    Result_t* pResult = nullptr;
    for (size_t unIndex = 0; unIndex < m_list.m_operations.size(); ++unIndex) {
        const List::Operation_t& operation = m_list.m_operations[unIndex];
        // Set before the skip, so that an unconsumed last operation yields null and not the result
        // of an earlier one.
        pResult = &m_results[unIndex];
        if (operation.nConsumers == 0)
            continue;

        PooledPose pPose = TakeResult(operation.input);
        // Only a blend can return false. That ends the run at once, and the later operations are
        // not executed.
        if (!std::visit([&](const auto& arguments) { return Execute(arguments, *pPose); },
                        operation.arguments))
            return nullptr;
        *pResult = {std::move(pPose), operation.nConsumers};
    }
    // Moved out whatever its count, since no operation comes after it. The reference that the
    // caller added with AddResultRef is what made it run.
    return pResult ? std::move(pResult->pPose) : nullptr;
}

// With two consumers, the first gets a copy and brings the count to 1; the second brings it to 0
// and gets the stored pose itself. Either way the caller may overwrite what it receives.
PooledPose CAnimEvalContext::TakeResult(List::Index index) {
    // k_noInput is tested first because it lies one past the last slot. An empty slot, such as
    // that of an operation that has not run, also stands for the bind pose.
    if (index == List::k_noInput || !m_results[index].pPose)
        return m_pool.GetBindPose();
    Result_t& result = m_results[index];
    if (--result.nConsumers == 0)
        return std::move(result.pPose);
    PooledPose pCopy = m_pool.Get();
    pCopy->CopyFrom(*result.pPose);
    return pCopy;
}

// Run has already taken the main input when this takes the other. If both name the same result it
// was counted twice, so the two are still separate poses and writing one does not disturb the
// other.
template <typename Combine>
void CAnimEvalContext::CombineWith(List::Index other, CAnimPose& pose, Combine combine) {
    const PooledPose pOther = TakeResult(other);
    const std::span<BoneTransform_t> bones = pose.GetWritableTransforms();
    for (int nBone = 0; nBone < pose.GetBoneCount(); ++nBone)
        bones[nBone] = combine(nBone, bones[nBone], pOther->GetTransform(nBone));
}

// A sample has no input, so the pose arrives as the bind pose and stays so without an animation or
// frames.
bool CAnimEvalContext::Execute(const List::Sample_t& sample, CAnimPose& pose) {
    if (!sample.pAnimation || sample.pAnimation->GetFrameCount() == 0)
        return true;
    const auto flLastFrame = static_cast<float>(sample.pAnimation->GetFrameCount() - 1);
    // Written so that a NaN also becomes frame 0. With 11 frames, 12 becomes 10, which keeps the
    // rounded-up frame below within the animation.
    const float flFrame = sample.flFrame > 0 ? std::min(sample.flFrame, flLastFrame) : 0;
    const float flFraction = flFrame - std::floor(flFrame);
    // Frame 2.25 blends frame 2 with frame 3 by 0.25. On a whole frame both are the same one and
    // the fraction is 0, so the bones are copied without a slerp.
    const auto before = sample.pAnimation->GetFrame(static_cast<int>(std::floor(flFrame)));
    const auto after = sample.pAnimation->GetFrame(static_cast<int>(std::ceil(flFrame)));

    // Bones that the animation lacks stay in the bind pose.
    const std::span<BoneTransform_t> bones = pose.GetWritableTransforms();
    for (size_t i = 0; i < std::min(bones.size(), before.size()); ++i)
        bones[i] = flFraction > 0 ? QuatSlerp(before[i], after[i], flFraction) : before[i];
    return true;
}

bool CAnimEvalContext::Execute(const List::Mirror_t&, CAnimPose& pose) {
    MirrorHandPose(pose);
    return true;
}

// The order of the steps matters: each fraction was computed for the result of the steps before
// it.
bool CAnimEvalContext::Execute(const List::Blend_t& blend, CAnimPose& pose) {
    for (const List::BlendStep_t& step :
         std::span(m_list.m_blendSteps).subspan(blend.unFirstStep, blend.unStepCount)) {
        CombineWith(step.other, pose, [&](int, const auto& bone, const auto& other) {
            return QuatSlerp(bone, other, step.flFraction);
        });
    }
    // Stops values that are not finite, as unusable weights or inputs can produce, from reaching
    // later operations or the caller.
    return std::ranges::all_of(pose.GetWritableTransforms(), IsBoneFinite);
}

bool CAnimEvalContext::Execute(const List::MaskedBlend_t& blend, CAnimPose& pose) {
    // The negated comparison also catches a NaN weight. The other result is then not taken and its
    // count stays as it was, so a later consumer of it gets a copy.
    if (!blend.pMask || !(blend.flWeight > 0))
        return true;
    CombineWith(blend.other, pose, [&](int nBone, const auto& bone, const auto& other) {
        // Squaring the rest makes the move stronger than the plain product: weight 0.5 with mask 1
        // moves a bone by 0.75, and with mask 0.5 by 0.4375. A mask of 0 leaves the bone where it
        // is.
        const float flRest = 1 - blend.flWeight * blend.pMask->GetWeight(nBone);
        return QuatSlerp(bone, other, 1 - flRest * flRest);
    });
    return true;
}

bool CAnimEvalContext::Execute(const List::Delta_t& delta, CAnimPose& pose) {
    CombineWith(delta.other, pose, [&](int, const auto& bone, const auto& other) {
        // The weight scales the change by a slerp from a default bone. From 1 up the whole change
        // is used, so 1.5 acts like 1.
        const BoneTransform_t change =
            delta.flWeight < 1 ? QuatSlerp({}, other, delta.flWeight) : other;
        // The two orders belong together. A difference puts the inverse of q to the right of p,
        // and adding puts the change to the left of the bone, so adding the full difference onto q
        // itself cancels q and leaves p.
        return delta.bSubtract ? ComposeBones(bone, InvertBone(change))
                               : ComposeBones(change, bone);
    });
    return true;
}

// Solves in place on the input pose and reports success whatever the solver made of it, so it
// cannot end the run.
bool CAnimEvalContext::Execute(const List::TwoBoneIK_t& chain, CAnimPose& pose) {
    SolveTwoBoneIK(pose, chain.params, chain.nTargetBone);
    return true;
}
