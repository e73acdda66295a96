#pragma once

#include "vrcommon/animation/twoboneik.h"

#include <variant>

/// A small program that computes a pose. Each Add appends an operation and returns its index, by
/// which later operations name it as their input; an input that names none is the bind pose.
/// Once it has grown, clearing and refilling a list allocates nothing.
///
///     list.AddResultRef(list.AddBlend2(list.AddSample(pPoses, 0), list.AddSample(pPoses, 2), t));
///     PooledPose pPose = CAnimEvalContext(list, pool).Run();
class CAnimCommandList {
public:
    using Index = uint8_t;
    static constexpr Index k_noInput = 255; ///< Also what Add returns when the list is full.
    static constexpr size_t k_unMaxBlendInputs = 32;

    void Clear();

    /// A frame or phase (0 to 1) beyond the animation is its nearest one.
    Index AddSample(const CKeyframedDataResource* pAnimation, int nFrame);
    Index AddSampleAtPhase(const CKeyframedDataResource* pAnimation, float flPhase);

    /// The input as the other hand's pose.
    Index AddResultPassThrough(Index input);

    /// One weight for each input; they should add up to 1.
    Index AddBlend(std::span<const Index> inputs, std::span<const float> weights);
    Index AddBlend2(Index a, Index b, float flFraction);

    /// Moves each bone of a toward b by 1 - (1 - weight x mask)^2.
    Index AddMaskedBlend(Index a, Index b, const CBoneMaskResource* pMask, float flWeight);

    /// AddAdditive(x, AddDifference(p, q, 1), w) applies w of the change from q to p onto x.
    Index AddAdditive(Index a, Index b, float flWeight);
    Index AddDifference(Index a, Index b, float flWeight);

    Index AddTwoBoneIK(Index input, const TwoBoneIKParams_t& params, int nTargetBone);

    /// Counts a consumer of a result; an operation without one does not run. Call it for the last.
    void AddResultRef(Index index);

private:
    friend class CAnimEvalContext;

    struct Sample_t {
        const CKeyframedDataResource* pAnimation;
        float flFrame;
    };
    struct Mirror_t {};
    struct Blend_t {
        size_t unFirstStep, unStepCount;
    };
    struct MaskedBlend_t {
        Index other;
        const CBoneMaskResource* pMask;
        float flWeight;
    };
    struct Delta_t {
        Index other;
        float flWeight;
        bool bSubtract;
    };
    struct TwoBoneIK_t {
        TwoBoneIKParams_t params;
        int nTargetBone;
    };
    using Arguments =
        std::variant<Sample_t, Mirror_t, Blend_t, MaskedBlend_t, Delta_t, TwoBoneIK_t>;

    struct Operation_t {
        Index input; ///< The pose that it changes into its result.
        Arguments arguments;
        int nConsumers = 0;
    };

    /// A blend moves its first input toward each further one in turn.
    struct BlendStep_t {
        Index other;
        float flFraction;
    };

    Index Add(Index input, const Arguments& arguments);

    std::vector<Operation_t> m_operations;
    std::vector<BlendStep_t> m_blendSteps;
};
