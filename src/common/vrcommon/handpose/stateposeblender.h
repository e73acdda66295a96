#pragma once

#include "vrcommon/handpose/istateposemaker.h"

#include <vector>

/// How a state's weight rises from 0 to 1 over its transition time.
struct StateEasing_t {
    enum EKind : int {
        Bias = 0,
        Gain = 1,
    };
    EKind eKind = Gain;
    float flParameter = 0.2f;
};

/// A set of hand states, each drawn by a pose maker, that cross-fades to the state last set.
/// For the evaluation thread of one skeletal component.
class StatePoseBlender {
public:
    static constexpr size_t k_unMaxBlendedStates = 6;

    /// The first state becomes the current one, at full weight.
    int AddState(float flTransitionSeconds, StateEasing_t easing, CRefPtr<IStatePoseMaker> pMaker);

    /// -1 until a state is added.
    int GetCurrentState() const { return m_nCurrentState; }

    /// Starts a fade into the state from 0, also when it is the current one.
    void SetState(int nState);

    /// Advances the newest fade; the older entries share what it leaves.
    void Advance(float flTimeStep);

    /// The states blended by weight; `incoming` when there is nothing to draw.
    CAnimCommandList::Index MakePose(CAnimCommandList& list, CAnimCommandList::Index incoming);

    /// 0 for a state out of range.
    float GetStateWeight(int nState) const;

private:
    struct State_t {
        float flTotalWeight = 0;
        float flTransitionSeconds;
        StateEasing_t easing;
        CRefPtr<IStatePoseMaker> pMaker;
    };
    struct ActiveEntry_t {
        int nState;
        float flWeight;
    };

    void SumStateWeights();

    std::vector<State_t> m_states;
    std::vector<ActiveEntry_t> m_active; ///< Newest first.
    int m_nCurrentState = -1;
    float m_flSecondsSinceChange = 1;
};
