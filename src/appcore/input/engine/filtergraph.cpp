/*
 * Builds filters into an array of nodes joined by indices into m_signals, and computes them once a
 * frame. AddConfig resolves filter names and outputs through maps that cover only the
 * configuration being added, while the nodes and signals of all configurations pile up. Evaluate
 * lets the reader set the component signals first and then runs the nodes in the order in which
 * they were added, so each sees the present frame's output of those before it.
 */
#include "appcore/input/engine/filtergraph.h"

#include "vrcommon/input/inputpaths.h"
#include "vrcore/timer.h"

#include <array>
#include <ranges>
#include <utility>

namespace {

std::set<std::string> GetReadPaths(const CActionBindingConfig& config) {
    std::set<std::string> paths;
    for (const ActionBinding_t& binding : config.GetBindings())
        paths.insert(binding.sources.begin(), binding.sources.end());
    for (const BindingFilter_t& filter : config.GetFilters()) {
        for (const auto& [sSlot, sPath] : filter.inputs)
            paths.insert(sPath);
    }
    return paths;
}

/// The filter's name for any of its outputs; a component's path as it is.
std::string GetProducer(const std::string& sPath) {
    const auto output = SplitFilterOutputPath(sPath);
    return output ? std::string(output->svFilter) : sPath;
}

} // namespace

void CFilterGraph::AddConfig(const CActionBindingConfig& config,
                             const StickDeadzoneSource_t& getStickDeadzone) {
    // Component signals are kept, so that configurations share them; only the names of filters and
    // outputs start afresh.
    m_outputSignals.clear();
    m_filtersByName.clear();
    // Gathered from the whole configuration before any filter is made, since what reads an output
    // comes after it and a constructor may ask, as that of CPressState does for "long".
    const std::set<std::string> readPaths = GetReadPaths(config);
    for (const BindingFilter_t& definition : config.GetFilters()) {
        if (const FilterKind_t* pKind = FindFilterKind(definition.eType))
            AddFilter(*pKind, {definition, readPaths, getStickDeadzone});
    }
    m_vibrations.reserve(m_nodes.size());
}

void CFilterGraph::AddFilter(const FilterKind_t& kind, const FilterSetup_t& setup) {
    const BindingFilter_t& definition = setup.definition;
    Node_t node{.definition = definition};
    node.pFilter = kind.pfnCreate(setup);

    for (const char* pchSlot : kind.inputSlots)
        node.inputs.push_back(setup.HasInput(pchSlot)
                                  ? FindOrAddSignal(definition.inputs.at(pchSlot))
                                  : k_unNoSignal);
    if (kind.inputSlots.empty()) {
        for (const std::string& sPath : definition.inputs | std::views::values)
            node.inputs.push_back(FindOrAddSignal(sPath));
    }
    m_inputValues.resize(std::max(m_inputValues.size(), node.inputs.size()));

    // Taken only after the inputs, which may append signals of their own. The outputs follow one
    // another from here: if the first is 7, the second is 8.
    node.unFirstOutput = m_signals.size();
    for (const char* pchOutput : kind.outputs) {
        m_outputSignals[MakeFilterOutputPath(definition.sName, pchOutput)] = m_signals.size();
        m_signals.emplace_back();
        node.readOutputs.push_back(setup.IsOutputRead(pchOutput));
    }
    if (definition.eType == FilterType_TriggerHaptic) {
        const ComponentPath_t path = SplitComponentPath(definition.outputs.at(k_pchDefaultSlot));
        node.haptic = {m_components.AddDevice(path.sDevice), m_paths.ToHandle(path.sComponent)};
    }

    m_filtersByName[definition.sName] = m_nodes.size();
    m_nodes.push_back(std::move(node));
}

SignalIndex_t CFilterGraph::FindOrAddSignal(const std::string& sPath) {
    if (SplitFilterOutputPath(sPath)) {
        const auto found = m_outputSignals.find(sPath);
        // An output that is not there yet, such as that of a later filter, reads as 0, so no node
        // depends on one that runs after it.
        return found != m_outputSignals.end() ? found->second : k_unNoSignal;
    }
    const auto [entry, bNew] = m_componentSignals.try_emplace(sPath, m_signals.size());
    if (bNew) {
        m_signals.emplace_back();
        m_components.AddComponent(sPath, entry->second);
    }
    return entry->second;
}

std::optional<FilterIndex_t> CFilterGraph::FindFilter(std::string_view svName) const {
    const auto found = m_filtersByName.find(svName);
    return found != m_filtersByName.end() ? std::optional(found->second) : std::nullopt;
}

void CFilterGraph::CollectProducers(const std::string& sPath,
                                    std::set<std::string>& producers) const {
    const auto [producer, bNew] = producers.insert(GetProducer(sPath));
    // Going on only from a producer not seen before ends the recursion even where filters feed
    // each other in a circle.
    if (const auto unFilter = FindFilter(*producer); unFilter && bNew) {
        for (const std::string& sInput : m_nodes[*unFilter].definition.inputs | std::views::values)
            CollectProducers(sInput, producers);
    }
}

std::vector<FilterIndex_t> CFilterGraph::GetFiltersOf(const ActionBinding_t& binding) const {
    std::set<std::string> producers;
    for (const std::string& sSource : binding.sources)
        CollectProducers(sSource, producers);

    std::vector<FilterIndex_t> filters;
    for (const auto& [sName, unFilter] : m_filtersByName) {
        const BindingFilter_t& filter = m_nodes[unFilter].definition;
        // A haptic filter sits beside the path to the action, where the walk back from the sources
        // does not pass. It is found by what feeds it instead.
        const bool bTicksAlong =
            filter.eType == FilterType_TriggerHaptic &&
            filter.actionSets.contains(binding.sActionSet) &&
            producers.contains(GetProducer(filter.inputs.at(k_pchDefaultSlot)));
        if (bTicksAlong || producers.contains(sName))
            filters.push_back(unFilter);
    }
    return filters;
}

void CFilterGraph::ContinueFrom(CFilterGraph& previous) {
    for (Node_t& node : m_nodes) {
        // It remembers nothing, and the user's setting may be what has changed.
        if (node.definition.eType == FilterType_JoystickSettings)
            continue;
        const auto same = std::ranges::find_if(previous.m_nodes, [&](const Node_t& old) {
            // pFilter is null once a filter has been given away, so two equal nodes cannot claim
            // the same one. The read outputs must agree because a filter may have settled its
            // behaviour by them: a CPressState made while nothing read "long" waits forever for a
            // long press.
            return old.pFilter && old.definition == node.definition &&
                   old.readOutputs == node.readOutputs;
        });
        if (same != previous.m_nodes.end())
            node.pFilter = std::move(same->pFilter);
    }
}

void CFilterGraph::Evaluate(int64_t nNowTicks, bool bSeeInternal) {
    m_components.Read(m_signals, bSeeInternal, nNowTicks);
    m_vibrations.clear();
    for (Node_t& node : m_nodes)
        EvaluateNode(node, nNowTicks);
}

void CFilterGraph::EvaluateNode(Node_t& node, int64_t nNowTicks) {
    int64_t nCauseTicks = 0;
    for (size_t i = 0; i < node.inputs.size(); ++i) {
        const Signal_t& input = m_signals[node.inputs[i]];
        m_inputValues[i] = input.flValue;
        if (input.bChanged)
            nCauseTicks = std::max(nCauseTicks, input.nTicks);
    }

    std::array<float, k_unMaxFilterOutputs> outputs{};
    node.pFilter->Evaluate({std::span(m_inputValues).first(node.inputs.size()), outputs,
                            TicksToSeconds(nNowTicks), std::exchange(node.bEnabled, false)});
    // Outputs take the time of the latest input change in this frame, say 100, even if it is 120
    // now. A long press that comes from waiting alone has no such change and takes 120.
    for (size_t i = 0; i < node.readOutputs.size(); ++i)
        m_signals[node.unFirstOutput + i].Set(outputs[i], nCauseTicks ? nCauseTicks : nNowTicks);

    // Only haptic nodes are given a component path. Without that test, a threshold's output of 1
    // would be taken for an amplitude.
    if (node.haptic.ulComponentPath && outputs[HapticOutput_Amplitude] > 0) {
        node.haptic.vibration = {outputs[HapticOutput_Duration], outputs[HapticOutput_Frequency],
                                 outputs[HapticOutput_Amplitude]};
        m_vibrations.push_back(node.haptic);
    }
}
