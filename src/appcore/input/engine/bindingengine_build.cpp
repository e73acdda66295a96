/*
 * Turns the action manifest and the binding configurations into the engine's tables: action sets,
 * actions sorted by handle, a filter graph, and the bindings held by each action. The constructor
 * takes sets and actions first, because AddBinding looks both up, and then goes through the
 * configurations one at a time, resolving names to handles, signals, filters and device slots.
 * ContinueFrom then carries the state of an earlier engine into this one.
 */
#include "appcore/input/engine/bindingengine.h"

#include "vrcommon/input/inputactionmanifest.h"
#include "vrcommon/input/inputpaths.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/scalar.h"
#include "vrcore/json.h"
#include "vrcore/log.h"

using namespace vr;

namespace {

/// The loader checks the action's type only for the inputs of sources.
bool CanFeed(const ActionBinding_t& binding, const BoundAction_t& action) {
    static const std::map<std::string, EInputActionType> s_typesByMode = {
        {"pose", InputActionType_Pose},
        {"haptic", InputActionType_SimpleHaptic},
        {"skeleton", InputActionType_Skeleton},
        {"eyetracking", InputActionType_EyeTracking}};
    // A mode outside the table stands for a control, which may feed a switch or a vector of one to
    // three numbers, but not a pose.
    const auto type = s_typesByMode.find(binding.sMode);
    return type != s_typesByMode.end() ? type->second == action.definition.eType
                                       : action.IsDigital() || action.IsAnalog();
}

/// Zero where the parameter is absent or unsound.
HmdVector3_t ReadVector(const Json::Value& parameters, const char* pchName) {
    HmdVector3_t vector{};
    std::string sError;
    JsonToVector3(JsonMember(parameters, pchName), vector.v, sError);
    return Vector_IsFinite(vector) ? vector : HmdVector3_t{};
}

/// Follows a binding of a pose or skeleton through its offset, if it has one, to the component.
ComponentPath_t FollowPoseOffset(const CActionBindingConfig& config, LiveBinding_t& binding) {
    // front() needs a source, which AddBinding has checked for. A path that is no pose offset's
    // output passes through the loop unchanged, and the caller's identity offset stays.
    std::string sPath = binding.definition.sources.front();
    for (const BindingFilter_t& filter : config.GetFilters()) {
        if (filter.eType == FilterType_PoseOffset && MakeFilterOutputPath(filter.sName) == sPath) {
            // The rotation is given in degrees: 90 times the factor for one degree is about 1.57
            // radians.
            binding.poseOffset = EulerToMatrix34(ReadVector(filter.parameters, "offset_rotation") *
                                                     DegreesToRadians(1.0f),
                                                 ReadVector(filter.parameters, "offset_position"));
            sPath = filter.inputs.at(k_pchDefaultSlot);
        }
    }
    return SplitComponentPath(sPath);
}

bool IsSameBinding(const LiveBinding_t& a, const LiveBinding_t& b) {
    return a.unSet == b.unSet && a.ulOrigin == b.ulOrigin &&
           a.definition.sources == b.definition.sources;
}

} // namespace

CBindingEngine::CBindingEngine(const CInputActionManifest& manifest,
                               std::span<const CActionBindingConfig> configs, IVRPaths& paths,
                               IVRProperties& properties,
                               const StickDeadzoneSource_t& getStickDeadzone)
    : m_paths(&paths), m_components(paths, properties), m_graph(m_components, paths) {
    for (const CInputActionSet& set : manifest.GetActionSets()) {
        m_sets.push_back(m_paths.ToHandle(set.sName));
        for (const InputAction_t& action : set.actions) {
            if (const VRActionHandle_t ulAction = m_paths.ToHandle(action.sName))
                m_actions.push_back({ulAction, action});
        }
    }
    std::ranges::stable_sort(m_actions, {}, &BoundAction_t::ulHandle);

    // Filter names mean those of the configuration added last, so the bindings and icons of one
    // must be connected before the next is added. Two configurations may thus use one name for
    // different filters.
    for (const CActionBindingConfig& config : configs) {
        m_graph.AddConfig(config, getStickDeadzone);
        for (const ActionBinding_t& binding : config.GetBindings())
            AddBinding(config, binding);
        for (const ProgressIcon_t& icon : config.GetProgressIcons())
            AddProgress(config, icon);
    }

    // Pointers are taken only now because push_back in AddBinding can move a vector's elements. No
    // binding may be added after this.
    for (BoundAction_t& action : m_actions) {
        for (LiveBinding_t& binding : action.bindings)
            m_bindings.push_back(&binding);
    }
    // One priority for each pair of set and device: 3 sets and 4 devices need 12. The device count
    // is final only here, since filters and bindings can both bring in new devices.
    m_priorities.resize(m_sets.size() * m_components.GetDeviceCount(), k_nInactive);
    m_claims.reserve(m_sources.size());
}

void CBindingEngine::AddBinding(const CActionBindingConfig& config,
                                const ActionBinding_t& definition) {
    auto* pAction = const_cast<BoundAction_t*>(FindAction(m_paths.ToHandle(definition.sAction)));
    const auto set = std::ranges::find(m_sets, m_paths.ToHandle(definition.sActionSet));
    if (!pAction || set == m_sets.end() || !CanFeed(definition, *pAction) ||
        definition.sources.empty()) {
        return LogInfo(
            "[Input] Ignoring the %s binding to %s: the manifest has no such action of that type\n",
            definition.sMode.c_str(), definition.sAction.c_str());
    }

    LiveBinding_t binding{.definition = definition};
    binding.unSet = set - m_sets.begin();
    binding.poseOffset = k_identityMatrix34;
    // Controls keep the path named in the binding itself. For the other types it gives way to the
    // path behind the pose offset, so that the origin is a component and not a filter.
    ComponentPath_t path{definition.sDevicePath, definition.sComponentPath};
    if (pAction->IsDigital() || pAction->IsAnalog())
        ConnectControl(binding);
    else
        path = FollowPoseOffset(config, binding);
    binding.unDevice = m_components.AddDevice(path.sDevice);
    binding.ulOrigin = m_paths.ToHandle(path.sDevice + path.sComponent);
    binding.ulComponentPath = m_paths.ToHandle(path.sComponent);

    // An entry that a file repeats must not vibrate twice.
    if (std::ranges::none_of(pAction->bindings, std::bind_front(IsSameBinding, std::cref(binding))))
        pAction->bindings.push_back(std::move(binding));
}

void CBindingEngine::ConnectControl(LiveBinding_t& binding) {
    const ActionBinding_t& definition = binding.definition;
    for (const std::string& sSource : definition.sources) {
        // Sources beyond the third get no axis, as a value has only three elements, though
        // GetFiltersOf still follows them all.
        if (binding.axes.size() < k_unVectorSize<HmdVector3_t>)
            binding.axes.push_back(m_graph.FindOrAddSignal(sSource));
    }
    binding.filters = m_graph.GetFiltersOf(definition);

    for (const std::string& sPath : definition.chordSourcePaths)
        binding.sources.push_back(FindOrAddSource(sPath));
    // A chord competes for each of its own paths, any other binding for the one component it is
    // on.
    if (binding.sources.empty())
        binding.sources.push_back(
            FindOrAddSource(definition.sDevicePath + definition.sComponentPath));
    for (const std::string& sFilter : definition.feedingFilters) {
        if (const auto unFilter = m_graph.FindFilter(sFilter))
            binding.chordFeeders.push_back(*unFilter);
    }
}

uint32_t CBindingEngine::FindOrAddSource(const std::string& sPath) {
    const PathHandle_t ulPath = m_paths.ToHandle(sPath);
    // The search gives the end for an unknown path, so the index equals the size and is that of
    // the entry added next: with 3 sources, a new path gets 3.
    const uint32_t unSource =
        std::ranges::find(m_sources, ulPath, &Source_t::ulPath) - m_sources.begin();
    if (unSource == m_sources.size())
        m_sources.push_back({ulPath, m_components.AddDevice(SplitComponentPath(sPath).sDevice)});
    return unSource;
}

// Ties an icon to the first binding that depends on the filter whose progress it shows, and takes
// device and component from that binding. Without such a binding the icon is dropped.
void CBindingEngine::AddProgress(const CActionBindingConfig& config, const ProgressIcon_t& icon) {
    const auto output = SplitFilterOutputPath(icon.sProgressPath);
    const auto unFilter = output ? m_graph.FindFilter(output->svFilter) : std::nullopt;
    if (icon.sIcon.empty() || !unFilter)
        return;
    for (const ActionBinding_t& binding : config.GetBindings()) {
        if (std::ranges::count(m_graph.GetFiltersOf(binding), *unFilter) > 0) {
            return m_progresses.push_back({icon.sIcon, m_paths.ToHandle(binding.sDevicePath),
                                           m_paths.ToHandle(binding.sComponentPath),
                                           m_paths.ToHandle(icon.sActionPath),
                                           m_graph.FindOrAddSignal(icon.sProgressPath)});
        }
    }
}

// Call it once this engine is fully built. The graph moves filters out of previous, which must not
// be evaluated afterwards.
void CBindingEngine::ContinueFrom(CBindingEngine& previous) {
    m_graph.ContinueFrom(previous.m_graph);
    m_nFrameTicks = previous.m_nFrameTicks;
    for (BoundAction_t& action : m_actions) {
        const BoundAction_t* pOld = previous.FindAction(action.ulHandle);
        if (!pOld)
            continue;
        for (LiveBinding_t& binding : action.bindings) {
            const auto same = std::ranges::find_if(
                pOld->bindings, std::bind_front(IsSameBinding, std::cref(binding)));
            if (same != pOld->bindings.end()) {
                // Both frames are taken over. With default values, a button held through the
                // change would start out as disabled and at 0.
                binding.current = same->current;
                binding.previous = same->previous;
            }
        }
    }
}
