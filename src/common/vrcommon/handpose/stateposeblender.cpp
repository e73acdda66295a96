/*
 * Cross-fades hand states through a list of active entries, newest first, whose weights sum to
 * about 1. SetState opens an entry at 0, Advance raises it and shrinks the older ones, and
 * SumStateWeights folds the entries into one weight for each state, since a state can be listed
 * more than once. MakePose draws from those sums, so a newly set state first shows after the next
 * Advance.
 */
#include "vrcommon/handpose/stateposeblender.h"

#include "vrcommon/handpose/handposemath.h"

#include <algorithm>

namespace {

constexpr float k_flLeastWeight = 0.001f;

} // namespace

int StatePoseBlender::AddState(float flTransitionSeconds, StateEasing_t easing,
                               CRefPtr<IStatePoseMaker> pMaker) {
    m_states.push_back({.flTransitionSeconds = flTransitionSeconds,
                        .easing = easing,
                        .pMaker = std::move(pMaker)});
    const int nState = static_cast<int>(m_states.size() - 1);
    // The first state enters at full weight, so there is something to draw before any SetState;
    // later ones only take an index.
    if (nState == 0) {
        m_nCurrentState = 0;
        m_active.push_back({0, 1});
        SumStateWeights();
    }
    return nState;
}

void StatePoseBlender::SetState(int nState) {
    if (nState < 0 || static_cast<size_t>(nState) >= m_states.size())
        return;
    m_nCurrentState = nState;
    m_flSecondsSinceChange = 0;
    // A state that is still fading out keeps its old entry and gets a second one, so its total
    // weight does not jump when it is set again.
    m_active.insert(m_active.begin(), {nState, 0});
}

void StatePoseBlender::Advance(float flTimeStep) {
    // At weight 1 the older entries have already been scaled to 0 and erased, so there is nothing
    // left to advance.
    if (m_active.empty() || m_active.front().flWeight >= 1)
        return;
    ActiveEntry_t& newest = m_active.front();
    const State_t& state = m_states[newest.nState];

    m_flSecondsSinceChange += flTimeStep;
    float flProgress = 1;
    if (state.flTransitionSeconds > 0)
        flProgress = std::clamp(m_flSecondsSinceChange / state.flTransitionSeconds, 0.0f, 1.0f);
    newest.flWeight = state.easing.eKind == StateEasing_t::Gain
                          ? Gain(flProgress, state.easing.flParameter)
                          : Bias(flProgress, state.easing.flParameter);

    float flOlderSum = 0;
    for (auto it = m_active.begin() + 1; it != m_active.end(); ++it)
        flOlderSum += it->flWeight;
    // Scaling keeps the ratio among the older entries: with the newest at 0.4, weights of 0.6 and
    // 0.2 are multiplied by 0.6 / 0.8 and become 0.45 and 0.15.
    for (auto it = m_active.begin() + 1; it != m_active.end(); ++it)
        it->flWeight = flOlderSum > 0 ? (1 - newest.flWeight) / flOlderSum * it->flWeight : 0;
    // The newest entry stays, whatever its weight.
    m_active.erase(
        std::remove_if(m_active.begin() + 1, m_active.end(),
                       [](const ActiveEntry_t& entry) { return entry.flWeight < k_flLeastWeight; }),
        m_active.end());
    SumStateWeights();
}

void StatePoseBlender::SumStateWeights() {
    for (State_t& state : m_states)
        state.flTotalWeight = 0;
    for (const ActiveEntry_t& entry : m_active)
        m_states[entry.nState].flTotalWeight += entry.flWeight;
}

float StatePoseBlender::GetStateWeight(int nState) const {
    return nState >= 0 && static_cast<size_t>(nState) < m_states.size()
               ? m_states[nState].flTotalWeight
               : 0;
}

CAnimCommandList::Index StatePoseBlender::MakePose(CAnimCommandList& list,
                                                   CAnimCommandList::Index incoming) {
    std::array<CAnimCommandList::Index, k_unMaxBlendedStates> poses;
    std::array<float, k_unMaxBlendedStates> weights;
    size_t unCount = 0;
    for (State_t& state : m_states) {
        if (unCount == k_unMaxBlendedStates)
            break;
        // A state without a maker keeps its weight but contributes no pose.
        if (state.flTotalWeight > 0 && state.pMaker) {
            poses[unCount] = state.pMaker->MakePose(list, incoming);
            weights[unCount++] = state.flTotalWeight;
        }
    }
    if (unCount == 0)
        return incoming;
    // A lone pose is used whole, whatever its weight, and needs no blend operation.
    if (unCount == 1)
        return poses[0];
    return list.AddBlend(std::span(poses).first(unCount), std::span(weights).first(unCount));
}
