#pragma once

#include "appcore/input/engine/componentreader.h"
#include "appcore/input/engine/filter.h"
#include "vrcommon/input/actionbindingconfig.h"

using FilterIndex_t = uint32_t;

struct Vibration_t {
    float flDurationSeconds;
    float flFrequency; ///< Hertz.
    float flAmplitude; ///< 0 to 1.
};

/// A vibration that a binding makes by itself, as for the click of a trigger.
struct FilterVibration_t {
    DeviceSlot_t unDevice;
    vr::PathHandle_t ulComponentPath;
    Vibration_t vibration;
};

/// The filters of an application's binding files, and the signals between components, filters and
/// actions. The reader must outlive it.
class CFilterGraph {
public:
    /// Is always 0.
    static constexpr SignalIndex_t k_unNoSignal = 0;

    CFilterGraph(CComponentReader& components, vr::IVRPaths& paths)
        : m_components(components), m_paths(&paths), m_signals(1) {}

    /// From then on, filter names and output paths mean those of this configuration.
    void AddConfig(const CActionBindingConfig& config,
                   const StickDeadzoneSource_t& getStickDeadzone);
    /// For a component's full path or a filter's output path.
    SignalIndex_t FindOrAddSignal(const std::string& sPath);
    std::optional<FilterIndex_t> FindFilter(std::string_view svName) const;
    /// The filters that feed the binding, and the haptic filters of its set that those feed.
    std::vector<FilterIndex_t> GetFiltersOf(const ActionBinding_t& binding) const;

    /// Takes over the filters that are unchanged, with what they remember.
    void ContinueFrom(CFilterGraph& previous);

    /// Holds for the next Evaluate.
    void Enable(FilterIndex_t unFilter) { m_nodes[unFilter].bEnabled = true; }
    void Evaluate(int64_t nNowTicks, bool bSeeInternal);
    void AbandonPress(FilterIndex_t unFilter) { m_nodes[unFilter].pFilter->AbandonPress(); }

    const Signal_t& GetSignal(SignalIndex_t unSignal) const { return m_signals[unSignal]; }
    /// Those of the last Evaluate.
    std::span<const FilterVibration_t> GetVibrations() const { return m_vibrations; }

private:
    struct Node_t {
        BindingFilter_t definition;
        std::unique_ptr<IFilter> pFilter;
        std::vector<SignalIndex_t> inputs;
        SignalIndex_t unFirstOutput;
        std::vector<bool> readOutputs; ///< One for each output.
        FilterVibration_t haptic;      ///< Where a haptic filter's vibrations go.
        bool bEnabled;
    };

    void AddFilter(const FilterKind_t& kind, const FilterSetup_t& setup);
    void CollectProducers(const std::string& sPath, std::set<std::string>& producers) const;
    void EvaluateNode(Node_t& node, int64_t nNowTicks);

    CComponentReader& m_components;
    vr::CPathAccessor m_paths;
    std::vector<Signal_t> m_signals;
    std::vector<Node_t> m_nodes; ///< Each after those that it reads.

    std::map<std::string, SignalIndex_t> m_componentSignals;
    std::map<std::string, SignalIndex_t> m_outputSignals;
    std::map<std::string, FilterIndex_t, std::less<>> m_filtersByName;

    // Both get their room while the graph is built.
    std::vector<float> m_inputValues;
    std::vector<FilterVibration_t> m_vibrations;
};
