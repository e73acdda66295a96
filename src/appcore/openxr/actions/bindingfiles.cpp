/*
 * Turns the bindings that an application suggests into JSON binding files, one for each controller
 * type that a suggestion's paths lead to. ComputeAllBindingFiles passes suggestions with a known
 * controller type to ComputeBindingFiles, which translates each path and picks the file and the
 * action set's object in it. A short-lived CBindingWriter then splits the path into a source and a
 * leaf, and its Write adds entries to that object according to the action's type. Writers share
 * nothing but this JSON, which WriteDpad also searches for a source that an earlier binding made.
 */
#include "appcore/openxr/actions/bindingfiles.h"

#include "appcore/openxr/actions/action.h"
#include "appcore/openxr/actions/pathtranslation.h"
#include "vrcore/log.h"

#include <algorithm>

namespace {

bool IsOneOf(std::string_view svText, std::initializer_list<std::string_view> choices) {
    return std::ranges::count(choices, svText) != 0;
}

// The prefixes keep the two pulses apart: activation writes haptic_amplitude and its like,
// deactivation off_haptic_amplitude and its like.
void WriteThresholds(const Thresholds_t& thresholds, Json::Value& parameters) {
    parameters["click_activate_threshold"] = thresholds.flOn;
    parameters["click_deactivate_threshold"] = thresholds.flOff;
    for (const auto& [sPrefix, haptic] : {std::pair(std::string("haptic_"), thresholds.onHaptic),
                                          {"off_haptic_", thresholds.offHaptic}}) {
        parameters[sPrefix + "amplitude"] = haptic.flAmplitude;
        parameters[sPrefix + "duration"] = haptic.flSeconds;
        parameters[sPrefix + "frequency"] = haptic.flFrequency;
    }
}

// Only the ending counts: dpad_up gives north, while a leaf with none of the four endings, such as
// dpad_center, gives center.
const char* GetDpadDirection(std::string_view svPath) {
    for (const auto& [pchLeaf, pchDirection] :
         {std::pair("_up", "north"), {"_down", "south"}, {"_right", "east"}, {"_left", "west"}}) {
        if (svPath.ends_with(pchLeaf))
            return pchDirection;
    }
    return "center";
}

/// Writes one binding into its action set's part of a binding file.
class CBindingWriter {
public:
    CBindingWriter(const InteractionProfile_t& profile, const SuggestedBinding_t& binding,
                   std::string sPath, Json::Value& set)
        : m_profile(profile), m_binding(binding), m_sPath(std::move(sPath)), m_set(set),
          m_sSource(m_sPath) {
        // For .../input/trigger/value the source becomes .../input/trigger and the leaf value. A
        // path that ends in /input/x means a button called x and not an axis, so it is not cut.
        const size_t unSlash = m_sPath.rfind('/');
        m_sLeaf = m_sPath.substr(unSlash + 1);
        // A dpad path always loses its last part, whatever its name. The legality checks use the
        // application's path, because legalTypes is keyed by it and not by the translated one.
        // Value is tried before click, so a bare squeeze that offers both is taken as its value.
        if (binding.dpad ||
            (IsOneOf(m_sLeaf, {"click", "touch", "value", "force", "ready_ext", "x", "y"}) &&
             !m_sPath.ends_with("/input/" + m_sLeaf)))
            m_sSource.resize(unSlash);
        else if (profile.IsLegalInputPath(binding.sPath + "/value"))
            m_sLeaf = "value";
        else if (profile.IsLegalInputPath(binding.sPath + "/click"))
            m_sLeaf = "click";
    }

    void Write() {
        if (m_binding.dpad)
            return WriteDpad(*m_binding.dpad);
        // Either kind of scalar will do for both action types, since WriteButton and WriteFloat
        // convert between them. Only a source that offers neither is refused.
        const bool bScalar =
            Accepts(XR_ACTION_TYPE_BOOLEAN_INPUT) || Accepts(XR_ACTION_TYPE_FLOAT_INPUT);
        const XrActionType eType = m_binding.pAction->GetType();
        switch (eType) {
        case XR_ACTION_TYPE_BOOLEAN_INPUT:
            return bScalar ? WriteButton()
                           : Refuse("boolean", "supports neither float nor boolean");
        case XR_ACTION_TYPE_FLOAT_INPUT:
            return bScalar ? WriteFloat() : Refuse("float", "supports neither float nor boolean");
        case XR_ACTION_TYPE_VECTOR2F_INPUT:
            return Accepts(eType) ? void(AddSource(GetStickMode(), "position"))
                                  : Refuse("vector2", "does not support vector2");
        case XR_ACTION_TYPE_POSE_INPUT:
            return Accepts(eType) ? WritePose() : Refuse("pose", "does not support pose");
        case XR_ACTION_TYPE_VIBRATION_OUTPUT:
            return Accepts(eType) ? AddEntry("haptics", m_sPath)
                                  : Refuse("haptic vibration", "does not support haptic vibration");
        default:
            return;
        }
    }

private:
    bool Accepts(XrActionType eType) const { return m_profile.Accepts(m_binding.sPath, eType); }
    const std::string& GetOutput() const { return m_binding.pAction->GetName().sInputPath; }
    const char* GetStickMode() const {
        return m_sSource.ends_with("trackpad") ? "trackpad" : "joystick";
    }

    void Refuse(const char* pchAction, const char* pchReason) const {
        LogInfo("Unable to coerce %s action to input source that %s: %s\n", pchAction, pchReason,
                m_sPath.c_str());
    }

    void AddEntry(const char* pchList, const std::string& sPath) {
        Json::Value& entry = m_set[pchList].append(Json::objectValue);
        entry["output"] = GetOutput();
        entry["path"] = sPath;
    }

    // The reference points into the file, so callers add parameters in place. GetActionSet does
    // not create the sources list; append turns the null member into an array on first use.
    Json::Value& AddSource(const std::string& sMode, const std::string& sInput) {
        Json::Value& source = m_set["sources"].append(Json::objectValue);
        source["mode"] = sMode;
        source["path"] = m_sSource;
        source["inputs"][sInput]["output"] = GetOutput();
        return source;
    }

    /// Keeps the input system from choosing another part of the source.
    void ForceInput(Json::Value& source) const {
        // The leaf may be one that the constructor filled in, so a bare path to a button with a
        // click forces click as well. For a leaf such as touch no parameter is added.
        if (IsOneOf(m_sLeaf, {"click", "force"}))
            source["parameters"]["force_input"] = m_sLeaf;
    }

    void WriteButton() {
        // An analog leaf such as value is written as the click input too; the thresholds, when the
        // binding has them, say where that click begins and ends.
        Json::Value& source =
            AddSource("button", IsOneOf(m_sLeaf, {"touch", "ready_ext"}) ? m_sLeaf : "click");
        ForceInput(source);
        if (m_binding.analogThreshold)
            WriteThresholds(*m_binding.analogThreshold, source["parameters"]);
        else
            source["parameters"]["haptic_amplitude"] = 0;
    }

    void WriteFloat() {
        if (!Accepts(XR_ACTION_TYPE_FLOAT_INPUT)) {
            // Write has made sure that a source without a float at least gives a boolean. A leaf
            // such as touch goes back into the path, so that trigger/touch is itself the source.
            // This has to precede AddSource, which reads m_sSource.
            if (!IsOneOf(m_sLeaf, {"click", "value", "force"}))
                m_sSource = m_sPath;
            ForceInput(AddSource("scalar_constant", "value"));
        } else if (m_sLeaf == "value") {
            AddSource("trigger", "pull");
        } else if (m_sLeaf == "force") {
            AddSource("force_sensor", "force");
        } else {
            AddSource(GetStickMode(), "position_" + m_sLeaf);
        }
    }

    void WritePose() {
        // A handheld tracker may be in either hand.
        if (m_sPath.starts_with("/user/hand/primary")) {
            AddEntry("poses", "/user/hand/left/pose/raw");
            AddEntry("poses", "/user/hand/right/pose/raw");
        } else {
            AddEntry(m_sPath.ends_with("/eyetracking") ? "eyetracking" : "poses", m_sPath);
        }
    }

    /// All directions of a stick or a pad are inputs of one source.
    void WriteDpad(const Dpad_t& dpad) {
        // The dpad settings name one action set, so an action from another set is dropped with a
        // warning before the JSON is touched.
        if (dpad.hSet != m_binding.pAction->GetSet().GetHandle())
            return LogWithLevel(LogLevel_Warning,
                                "Warning: Dpad bindings can only be added to a single action set.");
        const char* pchMode = m_sSource.ends_with("trackpad") ? "dpad_click" : "dpad_touch";
        // A further direction on the same stick joins the source made for the first, whose
        // parameters stay as they are. Binding the same direction again replaces its output.
        for (Json::Value& source : m_set["sources"]) {
            if (source["mode"] == pchMode && source["path"] == m_sSource) {
                source["inputs"][GetDpadDirection(m_sLeaf)]["output"] = GetOutput();
                return;
            }
        }
        constexpr double k_flQuarterTurn = std::numbers::pi / 2;
        Json::Value& parameters = AddSource(pchMode, GetDpadDirection(m_sLeaf))["parameters"];
        WriteThresholds(dpad.force, parameters);
        // A wedge of a quarter turn means no overlap: pi/2 gives 0, 3*pi/4 gives (1.5 - 1) * 100 =
        // 50, and pi or more is held at 100. Likewise a center region of 0.4 gives a deadzone of
        // 40.
        parameters["overlap_pct"] = std::min(dpad.flWedgeAngle / k_flQuarterTurn - 1, 1.0) * 100;
        parameters["deadzone_pct"] = dpad.flCenterRegion * 100;
        parameters["sticky"] = dpad.bSticky;
    }

    const InteractionProfile_t& m_profile;
    const SuggestedBinding_t& m_binding;
    // Must stay declared before m_sSource, which is initialized from it, as members are
    // initialized in order of declaration.
    const std::string m_sPath; ///< The input system's.
    Json::Value& m_set;
    std::string m_sSource; ///< The path without the part of the source that is meant.
    std::string m_sLeaf;   ///< That part.
};

/// A tracker has a controller type for each place where it can be worn.
std::string GetControllerType(const InteractionProfile_t& profile, const std::string& sBinding) {
    // Expects the application's path, whose user path tells the roles and wrists apart. A binding
    // below /user/wrist_htc/left gives vive_wrist_tracker_left_wrist; one without /left counts as
    // the right wrist.
    if (const TrackerRoleEntry_t* pRole = FindTrackerRole(sBinding))
        return pRole->GetBindingControllerType();
    if (profile.sControllerType == "vive_wrist_tracker")
        return profile.sControllerType +
               (sBinding.find("/left") != sBinding.npos ? "_left_wrist" : "_right_wrist");
    return profile.sControllerType;
}

Json::Value& GetActionSet(Json::Value& file, const CQxrActionSet& set) {
    Json::Value& member = file["bindings"][set.GetName().sInputPath];
    // These lists appear in the file even if no binding fills them. Later calls for the same set
    // find the member present and keep its contents.
    if (member.isNull())
        member["chords"] = member["haptics"] = member["poses"] = member["eyetracking"] =
            Json::arrayValue;
    return member;
}

void ComputeBindingFiles(const Suggestion_t& suggestion, std::vector<Json::Value>& files) {
    const InteractionProfile_t& profile = suggestion.profile;
    // One suggestion may need several files, for instance one for each wrist. GetActionSet runs
    // before Write, so even a binding that Write then refuses brings its file into being.
    std::map<std::string, Json::Value> filesByType;
    for (const SuggestedBinding_t& binding : suggestion.bindings) {
        std::string sPath = TranslateBindingPath(profile.sControllerType, binding.sPath);
        if (binding.pAction->IsRetired())
            LogWithLevel(
                LogLevel_Error,
                "CQxrInstance::ComputeBindingFile: Action destroyed in profile: %s. Handle: %lu",
                profile.sPath.c_str(), uintptr_t(binding.pAction->GetHandle()));
        else if (sPath.empty())
            LogInfo("Unable to translate requested openxr binding %s to an tandril equivalent\n",
                    binding.sPath.c_str());
        else
            CBindingWriter(profile, binding, std::move(sPath),
                           GetActionSet(filesByType[GetControllerType(profile, binding.sPath)],
                                        binding.pAction->GetSet()))
                .Write();
    }
    // The map lives for one suggestion, so two suggestions that lead to the same controller type
    // yield two separate files.
    for (auto& [sControllerType, file] : filesByType) {
        file["controller_type"] = sControllerType;
        file["category"] = "openxr";
        file["name"] = "Bindings from OpenXR for " + sControllerType;
        file["interaction_profile"] = profile.sPath;
        files.push_back(std::move(file));
    }
}

} // namespace

std::vector<Json::Value> ComputeAllBindingFiles(std::span<const Suggestion_t> suggestions) {
    std::vector<Json::Value> files;
    for (const Suggestion_t& suggestion : suggestions) {
        // The profile table leaves the type empty for devices that the input system does not know,
        // such as oculus/go_controller.
        if (suggestion.profile.sControllerType.empty())
            LogInfo("Skipping bindings for interaction profile %s because we don't know it\n",
                    suggestion.profile.sPath.c_str());
        else
            ComputeBindingFiles(suggestion, files);
    }
    return files;
}
