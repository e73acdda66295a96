#include "appcore/input/engine/bindingengine.h"

#include "vrcommon/math/vector.h"
#include "vrcore/timer.h"

#include <utility>

using namespace vr;

namespace {

bool IsOn(const BindingValue_t& value) {
    return value.value.v[0] != 0;
}

/// Among equals the one that changed last decides, so that a release has the right origin too.
bool Outweighs(const BindingValue_t& value, const BindingValue_t* pOther) {
    return value.bEnabled &&
           (!pOther || std::pair(Vector_LengthSquared(value.value), value.nTicks) >
                           std::pair(Vector_LengthSquared(pOther->value), pOther->nTicks));
}

} // namespace

std::span<CBindingEngine::Priority_t> CBindingEngine::GetPriorities(size_t unSet) {
    const size_t unDevices = m_components.GetDeviceCount();
    return std::span(m_priorities).subspan(unSet * unDevices, unDevices);
}

void CBindingEngine::BeginFrame() {
    m_components.FindDevices();
    std::ranges::fill(m_priorities, k_nInactive);
}

void CBindingEngine::ActivateSet(const ActiveActionSet_t& active) {
    const DeviceRestriction_t restriction = m_components.Restrict(active.ulRestrictToDevice);
    for (DeviceSlot_t unDevice = 0; unDevice < m_components.GetDeviceCount(); ++unDevice) {
        const auto set = std::ranges::find(m_sets, m_components.Matches(unDevice, restriction)
                                                       ? active.ulActionSet
                                                       : active.ulSecondaryActionSet);
        if (set == m_sets.end() || !m_components.GetContainer(unDevice))
            continue;
        Priority_t& nPriority = GetPriorities(set - m_sets.begin())[unDevice];
        nPriority = std::max<Priority_t>(nPriority, active.nPriority);
    }
}

/// A chord across devices is only as active as its set is on the least of them.
CBindingEngine::Priority_t CBindingEngine::GetPriority(const LiveBinding_t& binding) {
    const std::span<const Priority_t> priorities = GetPriorities(binding.unSet);
    Priority_t nPriority = priorities[binding.unDevice];
    for (const uint32_t unSource : binding.sources)
        nPriority = std::min(nPriority, priorities[m_sources[unSource].unDevice]);
    return nPriority;
}

void CBindingEngine::EndFrame(const FrameConditions_t& conditions) {
    m_nFrameTicks = conditions.nTicks;
    RankSources(conditions);
    for (LiveBinding_t* pBinding : m_bindings)
        EnableBinding(*pBinding, conditions.bInputAllowed);
    m_graph.Evaluate(conditions.nTicks, conditions.bSeeInternal);
    for (LiveBinding_t* pBinding : m_bindings) {
        if (pBinding->current.bEnabled)
            SampleBinding(*pBinding);
    }
}

void CBindingEngine::RankSources(const FrameConditions_t& conditions) {
    for (Source_t& source : m_sources)
        source.nHighest = k_nInactive;
    for (const LiveBinding_t* pBinding : m_bindings) {
        const Priority_t nPriority = GetPriority(*pBinding);
        for (const uint32_t unSource : pBinding->sources)
            m_sources[unSource].nHighest = std::max(m_sources[unSource].nHighest, nPriority);
    }

    m_claims.clear();
    for (Source_t& source : m_sources) {
        if (source.nHighest >= k_nFirstGlobalActionSetPriority)
            m_claims.push_back(source.ulPath);
        else if (std::ranges::count(conditions.claimedSources, source.ulPath) > 0)
            source.nHighest = k_nFirstGlobalActionSetPriority;
    }
}

void CBindingEngine::EnableBinding(LiveBinding_t& binding, bool bInputAllowed) {
    const Priority_t nPriority = GetPriority(binding);
    const bool bEnabled =
        nPriority != k_nInactive && std::ranges::all_of(binding.sources, [&](uint32_t unSource) {
            return bInputAllowed && m_sources[unSource].nHighest == nPriority;
        });
    binding.previous = std::exchange(binding.current, {.bEnabled = bEnabled});
    if (!bEnabled)
        return;
    for (const FilterIndex_t unFilter : binding.filters)
        m_graph.Enable(unFilter);
}

void CBindingEngine::SampleBinding(LiveBinding_t& binding) {
    BindingValue_t& current = binding.current;
    for (size_t unAxis = 0; unAxis < binding.axes.size(); ++unAxis) {
        const Signal_t& signal = m_graph.GetSignal(binding.axes[unAxis]);
        current.value.v[unAxis] = signal.flValue;
        current.bMoved |= signal.bChanged;
        current.nTicks = std::max(current.nTicks, signal.nTicks);
    }
    if (!IsOn(current))
        return;
    for (const FilterIndex_t unFilter : binding.chordFeeders)
        m_graph.AbandonPress(unFilter);
}

const BoundAction_t* CBindingEngine::FindAction(VRActionHandle_t ulAction) const {
    const auto found = std::ranges::lower_bound(m_actions, ulAction, {}, &BoundAction_t::ulHandle);
    return found != m_actions.end() && found->ulHandle == ulAction ? &*found : nullptr;
}

CBindingEngine::Deciders_t CBindingEngine::FindDeciders(const BoundAction_t& action,
                                                        PathHandle_t ulDevice) const {
    const DeviceRestriction_t restriction = m_components.Restrict(ulDevice);
    const LiveBinding_t *pCurrent = nullptr, *pPrevious = nullptr;
    for (const LiveBinding_t& binding : action.bindings) {
        if (!m_components.Matches(binding.unDevice, restriction))
            continue;
        if (Outweighs(binding.current, pCurrent ? &pCurrent->current : nullptr))
            pCurrent = &binding;
        if (Outweighs(binding.previous, pPrevious ? &pPrevious->previous : nullptr))
            pPrevious = &binding;
    }
    return {pCurrent, pPrevious};
}

float CBindingEngine::GetAge(const BindingValue_t& value) const {
    // The input's times come from the server's block, which any process may write.
    return static_cast<float>(TicksToSeconds(TicksBetween(m_nFrameTicks, value.nTicks)));
}

DigitalActionData_t CBindingEngine::GetDigital(const BoundAction_t& action,
                                               PathHandle_t ulDevice) const {
    const auto [pCurrent, pPrevious] = FindDeciders(action, ulDevice);
    const bool bWasOn = pPrevious && IsOn(pPrevious->previous);
    if (!pCurrent)
        return {.bChanged = bWasOn};

    const BindingValue_t& value = pCurrent->current;
    return {.bActive = true,
            .ulActiveOrigin = pCurrent->ulOrigin,
            .bState = IsOn(value),
            .bChanged = IsOn(value) != bWasOn && (pPrevious || value.bMoved),
            .flUpdateTime = GetAge(value)};
}

AnalogActionData_t CBindingEngine::GetAnalog(const BoundAction_t& action,
                                             PathHandle_t ulDevice) const {
    const auto [pCurrent, pPrevious] = FindDeciders(action, ulDevice);
    if (!pCurrent)
        return {};

    const auto [x, y, z] = pCurrent->current.value.v;
    const HmdVector3_t delta =
        pPrevious ? pCurrent->current.value - pPrevious->previous.value : HmdVector3_t{};
    return {true,       pCurrent->ulOrigin,       x, y, z, delta.v[0], delta.v[1],
            delta.v[2], GetAge(pCurrent->current)};
}
