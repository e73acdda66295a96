/*
 * Records the operations of a pose computation for CAnimEvalContext to run later; no pose is
 * touched here. Each public Add function packs its arguments into a variant and passes it to the
 * private Add, which appends it and returns its position as the index. On the way the list counts
 * how often each result is used, which tells the evaluator what to skip and when a pose can be
 * handed over instead of copied. Since an input must already be in the list to be counted,
 * operations have to be added after those they use.
 */
#include "vrcommon/animation/animcommandlist.h"

#include <algorithm>

using Index = CAnimCommandList::Index;

// Both go together, as blends refer to their steps by position. Indices handed out before now name
// nothing or a newly added operation.
void CAnimCommandList::Clear() {
    m_operations.clear();
    m_blendSteps.clear();
}

// Indices run from 0 to 254; 255 is kept for k_noInput, so the list holds at most 255 operations,
// as many as the evaluator has result slots. Only the main input is counted here: an operation
// with further inputs has to count those itself.
Index CAnimCommandList::Add(Index input, const Arguments& arguments) {
    if (m_operations.size() >= k_noInput)
        return k_noInput;
    AddResultRef(input);
    m_operations.push_back({input, arguments});
    return static_cast<Index>(m_operations.size() - 1);
}

// Ignores k_noInput and any index not yet in the list, so callers can pass an input on without
// checking it.
void CAnimCommandList::AddResultRef(Index index) {
    if (index < m_operations.size())
        ++m_operations[index].nConsumers;
}

// A whole frame number has no fraction, so the evaluator copies that frame without interpolating.
// The range is checked there too, not here.
Index CAnimCommandList::AddSample(const CKeyframedDataResource* pAnimation, int nFrame) {
    return Add(k_noInput, Sample_t{pAnimation, static_cast<float>(nFrame)});
}

// Phase 1 is the last frame, not one past it: with 11 frames, phase 0.25 gives frame 2.5, halfway
// between frames 2 and 3. Without an animation the sample is still added and yields the bind pose.
Index CAnimCommandList::AddSampleAtPhase(const CKeyframedDataResource* pAnimation, float flPhase) {
    const int nLastFrame = pAnimation ? pAnimation->GetFrameCount() - 1 : 0;
    return Add(k_noInput, Sample_t{pAnimation, static_cast<float>(nLastFrame) * flPhase});
}

// The input is not passed through unchanged: the evaluator runs MirrorHandPose on it.
Index CAnimCommandList::AddResultPassThrough(Index input) {
    return Add(input, Mirror_t{});
}

Index CAnimCommandList::AddBlend(std::span<const Index> inputs, std::span<const float> weights) {
    const size_t unCount = std::min({inputs.size(), weights.size(), k_unMaxBlendInputs});
    if (unCount == 0)
        return k_noInput;

    // The steps of all blends share one vector. A blend holds a position in it rather than a
    // pointer, which stays right when the vector grows. A single input gives no steps and comes
    // out as it is.
    const Blend_t blend{m_blendSteps.size(), unCount - 1};
    m_blendSteps.resize(blend.unFirstStep + blend.unStepCount);
    float flRemaining = 1; // The share of the result that the later steps leave to the earlier.
    // Backward, because a step's fraction depends on the weights of the steps that run after it.
    // They are stored in forward order all the same.
    for (size_t i = unCount - 1; i > 0; --i) {
        const float flFraction = weights[i] / flRemaining;
        m_blendSteps[blend.unFirstStep + i - 1] = {inputs[i], flFraction};
        AddResultRef(inputs[i]);
        // A step of 1 replaces everything before it, so the earlier fractions no longer matter.
        // Skipping the update keeps the divisor from becoming zero: weights 0, 0, 1 would
        // otherwise divide 0 by 0 in the next round.
        if (flFraction < 1)
            flRemaining *= 1 - flFraction;
    }
    // Add counts the first input; the loop has counted the others.
    return Add(inputs[0], blend);
}

// The second weight is the last one, so it becomes the single step's fraction unchanged: 0 gives a
// and 1 gives b.
Index CAnimCommandList::AddBlend2(Index a, Index b, float flFraction) {
    return AddBlend({{a, b}}, {{1 - flFraction, flFraction}});
}

Index CAnimCommandList::AddMaskedBlend(Index a, Index b, const CBoneMaskResource* pMask,
                                       float flWeight) {
    // Add counts only a. Without this b might have no consumer and be skipped, and the blend would
    // then work toward the bind pose.
    AddResultRef(b);
    return Add(a, MaskedBlend_t{b, pMask, flWeight});
}

// The weight applies to b, the change, and not to a.
Index CAnimCommandList::AddAdditive(Index a, Index b, float flWeight) {
    AddResultRef(b);
    return Add(a, Delta_t{b, flWeight, false});
}

// Shares Delta_t with AddAdditive; the flag makes the evaluator compose a with the inverse of b.
Index CAnimCommandList::AddDifference(Index a, Index b, float flWeight) {
    AddResultRef(b);
    return Add(a, Delta_t{b, flWeight, true});
}

// The parameters are copied into the list, so the caller's may change afterwards.
Index CAnimCommandList::AddTwoBoneIK(Index input, const TwoBoneIKParams_t& params,
                                     int nTargetBone) {
    return Add(input, TwoBoneIK_t{params, nTargetBone});
}
