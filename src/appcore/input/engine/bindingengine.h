#pragma once

#include "appcore/input/engine/boundaction.h"

class CInputActionManifest;

/// What the rest of the system means for one input frame.
struct FrameConditions_t {
    int64_t nTicks;
    bool bInputAllowed = true; ///< Without it only tracked actions are active.
    bool bSeeInternal = false; ///< The system button and the like.
    /// Sources that only sets of a global priority get.
    std::span<const vr::PathHandle_t> claimedSources;
};

/// A long press that shows an icon.
struct LiveProgress_t {
    std::string sIcon;
    vr::PathHandle_t ulDevicePath;
    vr::PathHandle_t ulSourcePath;
    vr::PathHandle_t ulActionPath;
    SignalIndex_t unSignal;
};

/// Turns the values of components into the values of actions, frame by frame. Building one asks for
/// path handles; after that it only reads shared memory and allocates nothing. For one thread at a
/// time.
class CBindingEngine {
public:
    CBindingEngine(const CInputActionManifest& manifest,
                   std::span<const CActionBindingConfig> configs, vr::IVRPaths& paths,
                   vr::IVRProperties& properties, const StickDeadzoneSource_t& getStickDeadzone);
    CBindingEngine(const CBindingEngine&) = delete;

    /// Bindings that both have go on as they were: a held button is not pressed again, and a toggle
    /// stays. The previous engine is of no use afterwards.
    void ContinueFrom(CBindingEngine& previous);

    // A frame is made of these three. A set that the manifest lacks is ignored.
    void BeginFrame();
    void ActivateSet(const vr::ActiveActionSet_t& active);
    void EndFrame(const FrameConditions_t& conditions);

    /// Null when the manifest has no such action.
    const BoundAction_t* FindAction(vr::VRActionHandle_t ulAction) const;
    std::span<const BoundAction_t> GetActions() const { return m_actions; }

    /// On while any binding is. A button that was down before its set became active is no change.
    vr::DigitalActionData_t GetDigital(const BoundAction_t& action,
                                       vr::PathHandle_t ulDevice) const;
    /// The value of the binding that is farthest from 0.
    vr::AnalogActionData_t GetAnalog(const BoundAction_t& action, vr::PathHandle_t ulDevice) const;

    const CComponentReader& GetDevices() const { return m_components; }
    /// 0 before the first frame.
    int64_t GetFrameTicks() const { return m_nFrameTicks; }

    // What the last frame has for the rest of the system.
    std::span<const FilterVibration_t> GetVibrations() const { return m_graph.GetVibrations(); }
    /// The sources of sets with a global priority.
    std::span<const vr::PathHandle_t> GetClaims() const { return m_claims; }
    std::span<const LiveProgress_t> GetProgresses() const { return m_progresses; }
    float GetProgress(const LiveProgress_t& progress) const {
        return m_graph.GetSignal(progress.unSignal).flValue;
    }

private:
    /// Wider than a set's, to have room for "not active" below all of them.
    using Priority_t = int64_t;
    static constexpr Priority_t k_nInactive = INT64_MIN;

    /// A control that sets compete for.
    struct Source_t {
        vr::PathHandle_t ulPath;
        DeviceSlot_t unDevice;
        Priority_t nHighest;
    };

    /// The bindings that decide an action's value in this frame and in the one before.
    struct Deciders_t {
        const LiveBinding_t* pCurrent = nullptr;
        const LiveBinding_t* pPrevious = nullptr;
    };

    void AddBinding(const CActionBindingConfig& config, const ActionBinding_t& definition);
    void ConnectControl(LiveBinding_t& binding);
    uint32_t FindOrAddSource(const std::string& sPath);
    void AddProgress(const CActionBindingConfig& config, const ProgressIcon_t& icon);

    std::span<Priority_t> GetPriorities(size_t unSet);
    Priority_t GetPriority(const LiveBinding_t& binding);
    void RankSources(const FrameConditions_t& conditions);
    void EnableBinding(LiveBinding_t& binding, bool bInputAllowed);
    void SampleBinding(LiveBinding_t& binding);

    Deciders_t FindDeciders(const BoundAction_t& action, vr::PathHandle_t ulDevice) const;
    float GetAge(const BindingValue_t& value) const;

    vr::CPathAccessor m_paths;
    CComponentReader m_components;
    CFilterGraph m_graph;

    std::vector<vr::VRActionSetHandle_t> m_sets;
    std::vector<BoundAction_t> m_actions; ///< In the order of their handles.
    std::vector<LiveBinding_t*> m_bindings;
    std::vector<Source_t> m_sources;
    std::vector<LiveProgress_t> m_progresses;

    std::vector<Priority_t> m_priorities; ///< For each set, for each device.
    std::vector<vr::PathHandle_t> m_claims;
    int64_t m_nFrameTicks = 0;
};
