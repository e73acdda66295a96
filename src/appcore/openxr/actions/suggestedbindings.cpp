/*
 * Takes in the bindings that an application suggests for one interaction profile. The entry point
 * looks up the profile, then has a CSuggestionReader check each binding and fill in its analog
 * threshold and dpad settings from the structures chained to the call. The first refusal ends the
 * call, and the suggestion is handed to the instance only after the last binding has passed. This
 * must happen before the action sets are attached, because attaching sends the recorded
 * suggestions to the input system and later ones are refused.
 */
#include "appcore/openxr/actions/suggestedbindings.h"

#include "appcore/openxr/actions/action.h"
#include "appcore/openxr/actions/instanceinput.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/instance/instance.h"

using enum EExtension;

namespace {

/// A direction of a stick or a pad, and not a real dpad.
bool IsDpadBindingPath(const std::string& sPath) {
    return sPath.find("/dpad_") != sPath.npos && sPath.find("/input/dpad_") == sPath.npos;
}

Thresholds_t::Haptic_t ReadHaptic(const XrHapticBaseHeader* pHeader) {
    const auto* pVibration = reinterpret_cast<const XrHapticVibration*>(pHeader);
    if (!IsValidStructure(pVibration))
        return {};
    // OpenXR gives the duration in nanoseconds and the threshold wants seconds: 20000000 becomes
    // 0.02.
    return {pVibration->amplitude, pVibration->frequency, pVibration->duration * 1e-9f};
}

/// Checks one call's bindings, and applies the modifications that it chains.
class CSuggestionReader {
public:
    // Keeps references to the call and the profile and a view of the application's array, so the
    // reader must not outlive any of them.
    CSuggestionReader(CQxrInstance& instance, const XrInteractionProfileSuggestedBinding& call,
                      const InteractionProfile_t& profile)
        : m_instance(instance), m_call(call), m_profile(profile) {
        const auto* pList = FindInChain<XrBindingModificationsKHR>(call.next);
        // Empty lists are passed over and the first one with entries is used; lists chained after
        // that one are not read.
        while (pList && pList->bindingModificationCount == 0)
            pList = FindInChain<XrBindingModificationsKHR>(pList->next);
        if (pList && pList->bindingModifications)
            m_modifications = {pList->bindingModifications, pList->bindingModificationCount};
    }

    XrResult Read(const XrActionSuggestedBinding& suggested, SuggestedBinding_t& binding) const {
        QXR_REQUIRE(CQxrAction, action, suggested.action);
        // The bindings went to the input system when the set was attached, so a suggestion made
        // now would come too late.
        if (action.GetSet().WasAttached())
            return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
        binding = {&action, m_instance.GetInput().GetText(suggested.binding)};
        // Without the extension the profile lists no directions, so the general refusal below
        // would not tell the application what it missed.
        if (IsDpadBindingPath(binding.sPath) && !m_instance.IsEnabled(EXT_dpad_binding))
            return QXR_REFUSAL(XR_ERROR_PATH_UNSUPPORTED,
                               "Error: XR_EXT_dpad_binding extension must be enabled to use dpad "
                               "binding [%s] for action [%s]",
                               binding.sPath.c_str(), action.GetName().sInputPath.c_str());
        if (!m_profile.IsLegalInputPath(binding.sPath))
            return QXR_REFUSAL(
                XR_ERROR_PATH_UNSUPPORTED,
                "Warning: Provided input path (%s) is not valid for this interaction profile (%s)",
                binding.sPath.c_str(), m_profile.sPath.c_str());
        if (m_bDebug)
            LogInfo("  %s -> %s\n", action.GetName().sInputPath.c_str(), binding.sPath.c_str());
        if (m_profile.sPath == k_pchTrackerProfile)
            m_instance.GetInput().GetTrackers()->ApplySubactionPath(action, binding.sPath);

        QXR_TRY(ProcessAnalogThreshold(suggested, binding));
        return IsDpadBindingPath(binding.sPath) ? ProcessDpadBindings(binding) : XR_SUCCESS;
    }

private:
    // A chain may hold thresholds for several bindings, so this walks on until both the action and
    // the binding path match, and returns null at the end of the chain.
    static const XrInteractionProfileAnalogThresholdKESTRUM*
    FindThreshold(const void* pChain, const XrActionSuggestedBinding& suggested) {
        const auto* pThreshold = FindInChain<XrInteractionProfileAnalogThresholdKESTRUM>(pChain);
        if (!pThreshold ||
            (pThreshold->action == suggested.action && pThreshold->binding == suggested.binding))
            return pThreshold;
        return FindThreshold(pThreshold->next, suggested);
    }

    XrResult ProcessAnalogThreshold(const XrActionSuggestedBinding& suggested,
                                    SuggestedBinding_t& binding) const {
        // With a modification list but without the threshold extension, thresholds are ignored
        // rather than refused, including one chained directly to the call.
        if (!m_modifications.empty() && !m_instance.IsEnabled(KESTRUM_analog_threshold))
            return XR_SUCCESS;
        const auto* pThreshold = FindThreshold(m_call.next, suggested);
        if (pThreshold)
            LogInfo("Warning: Analog threshold added to [%s -> %s]. This method is deprecated. "
                    "Please use XR_TYPE_BINDING_MODIFICATIONS_KHR instead\n",
                    binding.pAction->GetName().sInputPath.c_str(), binding.sPath.c_str());
        if (!m_modifications.empty() && m_instance.IsEnabled(KHR_binding_modification)) {
            // The list replaces what was chained to the call: a binding that has no threshold in
            // the list ends up with none. If several modifications match, the last one wins.
            pThreshold = nullptr;
            for (const XrBindingModificationBaseHeaderKHR* pModification : m_modifications) {
                if (const auto* pFound = FindThreshold(pModification, suggested))
                    pThreshold = pFound;
            }
        }
        if (!pThreshold)
            return XR_SUCCESS;
        // A threshold turns an analog value into on and off, so it needs a path that can be read
        // as a float. On any other path it fails the whole call.
        if (!m_profile.Accepts(binding.sPath, XR_ACTION_TYPE_FLOAT_INPUT))
            return XR_ERROR_PATH_UNSUPPORTED;
        binding.analogThreshold =
            Thresholds_t{pThreshold->onThreshold, pThreshold->offThreshold,
                         ReadHaptic(pThreshold->onHaptic), ReadHaptic(pThreshold->offHaptic)};
        return XR_SUCCESS;
    }

    XrResult CheckDpad(const XrInteractionProfileDpadBindingEXT& dpad,
                       const std::string& sComponent) const {
        if (m_bDebug)
            LogInfo("Dpad binding modification received for component (%s) and interaction profile "
                    "(%s)",
                    sComponent.c_str(), m_profile.sPath.c_str());
        if (!m_profile.Accepts(sComponent, XR_ACTION_TYPE_VECTOR2F_INPUT))
            return QXR_REFUSAL(
                XR_ERROR_PATH_UNSUPPORTED,
                "Error: Provided dpad for (%s) is not valid for this interaction profile (%s)",
                sComponent.c_str(), m_profile.sPath.c_str());

        // The slack lets values on a limit pass despite float rounding: a forceThreshold must be
        // above 0.00009 and below 1.00001.
        constexpr float k_flLeast = 0.0001f, k_flSlack = 0.00001f;
        const std::array<float, 3> ranges[] = {
            {dpad.forceThreshold, k_flLeast, 1},
            {dpad.forceThresholdReleased, k_flLeast, 1},
            {dpad.centerRegion, k_flLeast, 1 - k_flLeast},
            {dpad.wedgeAngle, 0, std::numbers::pi_v<float> - k_flLeast}};
        for (const auto& [flValue, flMin, flMax] : ranges) {
            // Written as a negated test so that a NaN, for which both comparisons are false, is
            // refused too.
            if (!(flValue > flMin - k_flSlack && flValue < flMax + k_flSlack))
                return QXR_REFUSAL(XR_ERROR_VALIDATION_FAILURE,
                                   "Error: Provided value %f for %s must be between %f and %f",
                                   flValue, sComponent.c_str(), flMin, flMax);
        }
        // No slack here. Releasing at 0.4 after pressing at 0.5 is fine, as are equal values, but
        // a release threshold above the press threshold is refused.
        QXR_VALIDATE(dpad.forceThresholdReleased <= dpad.forceThreshold);
        return XR_SUCCESS;
    }

    XrResult ProcessDpadBindings(SuggestedBinding_t& binding) const {
        // Without a modification for its component, the binding belongs to its action's own set
        // and keeps the defaults for the rest.
        binding.dpad = Dpad_t{binding.pAction->GetSet().GetHandle()};
        // Made anew for each binding, because the same list is read again for every dpad binding
        // of the call and would otherwise look like duplicates.
        std::set<XrPath> modified;
        for (const void* pModification : m_modifications) {
            const auto* pDpad = FindInChain<XrInteractionProfileDpadBindingEXT>(pModification);
            if (!pDpad)
                continue;
            const std::string sComponent = m_instance.GetInput().GetText(pDpad->binding);
            // Each dpad modification is checked, not just the one for this binding, so a bad entry
            // for another component fails the call as well.
            QXR_TRY(CheckDpad(*pDpad, sComponent));
            if (!modified.insert(pDpad->binding).second)
                return QXR_REFUSAL(XR_ERROR_VALIDATION_FAILURE,
                                   "Error: Multiple dpad modifications received for component [%s]",
                                   sComponent.c_str());
            // The slash makes the component match as a whole: one ending in /input/thumbstick
            // applies to /input/thumbstick/dpad_up. The action set then comes from the
            // modification and not from the action.
            if (binding.sPath.starts_with(sComponent + "/"))
                binding.dpad = Dpad_t{pDpad->actionSet,
                                      {pDpad->forceThreshold, pDpad->forceThresholdReleased,
                                       ReadHaptic(pDpad->onHaptic), ReadHaptic(pDpad->offHaptic)},
                                      pDpad->centerRegion,
                                      pDpad->wedgeAngle,
                                      pDpad->isSticky != 0};
        }
        return XR_SUCCESS;
    }

    CQxrInstance& m_instance;
    const XrInteractionProfileSuggestedBinding& m_call;
    const InteractionProfile_t& m_profile;
    std::span<const XrBindingModificationBaseHeaderKHR* const> m_modifications;
    const bool m_bDebug = IsInputBindingDebugged();
};

} // namespace

XrResult
qxr_xrSuggestInteractionProfileBindings(XrInstance hInstance,
                                        const XrInteractionProfileSuggestedBinding* pCall) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    QXR_VALIDATE(IsValidStructure(pCall) && pCall->countSuggestedBindings != 0 &&
                 pCall->suggestedBindings);
    const std::string sProfile = instance.GetInput().GetText(pCall->interactionProfile);
    std::optional<InteractionProfile_t> profile = FindInteractionProfile(instance, sProfile);
    // For an unknown vendor the call succeeds but records nothing, so the application can go on to
    // its next profile.
    if (!profile) {
        LogWithLevel(LogLevel_Warning, "[Warning] Invalid Interaction Profile suggested: %s\n",
                     sProfile.c_str());
        // Applications suggest for every maker that they know, and give up at the first refusal.
        return IsProfileOfUnknownVendor(sProfile) ? XR_SUCCESS : XR_ERROR_PATH_UNSUPPORTED;
    }
    if (IsInputBindingDebugged())
        LogInfo("Suggested bindings for %s:\n", sProfile.c_str());

    // The profile is moved in before the reader is made, since the reader refers to the
    // suggestion's copy. For the same reason the suggestion may be moved away only after the last
    // Read.
    Suggestion_t suggestion{std::move(*profile)};
    const CSuggestionReader reader(instance, *pCall, suggestion.profile);
    for (const XrActionSuggestedBinding& suggested :
         std::span(pCall->suggestedBindings, pCall->countSuggestedBindings))
        QXR_TRY(reader.Read(suggested, suggestion.bindings.emplace_back()));
    instance.GetInput().RecordSuggestedBindings(std::move(suggestion));
    return XR_SUCCESS;
}
