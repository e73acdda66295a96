/*
 * Builds the remapping layouts of a controller type from its input profile. The templates and
 * global rules are loaded into members beforehand, and ParseRemappingData, which is const, draws
 * on them, so they must be loaded first to have an effect. Each layout passes through a Draft_t:
 * ReadLayout fills in the settings and spelled-out rules, AddAutoremapping expands templates for
 * pairs of input sources, and AddGlobalRemappings adds the global rules whose condition holds. The
 * finished layouts are moved into the type and sorted by priority.
 */
#include "trackhub/input/remapping/remappingparser.h"

#include "trackhub/input/devices/controllertypes.h"
#include "trackhub/input/remapping/remappingrules.h"
#include "vrcommon/resources/vrresources.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

#include <algorithm>

/// A layout while its rules are gathered.
struct CRemappingParser::Draft_t {
    // A reference to the type being parsed, whose input profile is read while the rules are made,
    // so the draft must not outlive it.
    const ControllerTypeInfo_t& toType;
    Json::Value fromProfile;
    RemappingLayout_t layout;
    // Counts up through the whole layout, so that two autoremappings with the same paths still get
    // different group names.
    uint32_t unGroupCount = 0;
};

namespace {

/// Always false.
bool LogParseFailure(const std::string& sReason) {
    LogWithLevel(LogLevel_Error, "[Remapping] ParseRemappingData failed. %s\n", sReason.c_str());
    return false;
}

/// The null value, and a line in the log, on failure.
Json::Value ReadRuntimeFile(CVRResourcesLatest& resources, const char* pchName,
                            const char* pchCaller, const char* pchContent) {
    Json::Value root;
    const EJsonResult eResult = Json_ReadFile(resources.ResolveResourcePath(pchName, ""), root);
    if (eResult == JsonResult_FileMissing) {
        LogWithLevel(LogLevel_Error, "[Remapping] %s failed. Could not find %s json at %s\n",
                     pchCaller, pchContent, pchName);
    } else if (eResult != JsonResult_Ok) {
        LogWithLevel(LogLevel_Error, "[Remapping] %s failed. Could not read json from %s file %s\n",
                     pchCaller, pchContent, pchName);
    }
    return root;
}

// Entries that cannot be read are logged by LoadRemappingFromJSON and skipped. The "mirror"
// setting is not looked at here: template rules are mirrored once their real paths are filled in,
// and global rules are taken as written, one entry for each hand.
std::vector<ComponentRemapping_t> LoadRemappings(const Json::Value& entries,
                                                 const std::string& sFromType,
                                                 const std::string& sToType) {
    std::vector<ComponentRemapping_t> rules;
    for (const Json::Value& entry : entries) {
        if (auto rule = LoadRemappingFromJSON(entry, sFromType, sToType))
            rules.push_back(std::move(*rule));
    }
    return rules;
}

/// The layout's settings and the rules that it spells out.
RemappingLayout_t ReadLayout(const Json::Value& json, const std::string& sToType) {
    RemappingLayout_t layout;
    layout.sFromControllerType = JsonGetString(json, "from_controller_type");
    layout.nPriority = JsonGetInt32(json, "priority");
    layout.bSimulateControllerType = JsonGetBool(json, "simulate_controller_type", true);
    layout.bSimulateHmd = JsonGetBool(json, "simulate_HMD", true);
    layout.bIncludeGlobalRemappings = JsonGetBool(json, "include_global_remappings");
    // Parsed only when present, so that a layout without the member keeps the default from
    // RemappingLayout_t.
    if (JsonHasMember(json, "simulate_render_model"))
        layout.eSimulateRenderModel = ParseSimulateRenderModel(json["simulate_render_model"]);

    const Json::Value& entries = JsonGetArray(json, "remappings");
    // This is a warning and no failure: the layout is still returned, and its simulation settings
    // or the global rules may be all it is meant to give.
    if (entries.empty() && JsonGetArray(json, "autoremappings").empty()) {
        LogWithLevel(LogLevel_Warning,
                     "[Remapping] ParseRemappingData warning. No remappings or autoremappings "
                     "specified in layout from controller: %s to controller: %s.\n",
                     layout.sFromControllerType.c_str(), sToType.c_str());
    }
    for (const Json::Value& entry : entries) {
        // A rule stands for both hands unless its entry sets "mirror" to false.
        if (auto rule = LoadRemappingFromJSON(entry, layout.sFromControllerType, sToType))
            AppendRemapping(layout, std::move(*rule), JsonGetBool(entry, "mirror", true));
    }
    return layout;
}

// Reports the missing source itself, so that callers need only pass the false on.
bool CheckInputSource(const Json::Value& profile, const std::string& sType,
                      const std::string& sSource, const char* pchDirection) {
    return JsonHasMember(JsonMember(profile, "input_source"), sSource) ||
           LogParseFailure(FormatString("The '%s' input profile has no input source named '%s' to "
                                        "create an autoremapping %s.",
                                        sType.c_str(), sSource.c_str(), pchDirection));
}

} // namespace

void CRemappingParser::LoadAutomapTemplates(CVRResourcesLatest& resources) {
    LogInfo("[Remapping] Loading automap templates.");
    const Json::Value root = ReadRuntimeFile(resources, "input/remapping_templates.json",
                                             "LoadAutomapTemplates", "remapping templates");
    m_defaultParameters = JsonGetObject(root, "automap_default_parameters");
    // Cleared first, so that loading again replaces the templates instead of adding to them.
    m_templates.clear();
    for (const Json::Value& entry : JsonGetArray(root, "automap_templates")) {
        const std::string sFrom = JsonGetString(entry, "fromType");
        const std::string sTo = JsonGetString(entry, "toType");
        // ReadRemapping demands paths in these entries as in any other, although
        // AddAutoremappingTarget later overwrites them with those of the autoremapping.
        m_templates.push_back(
            {sFrom, sTo, LoadRemappings(JsonGetArray(entry, "remappings"), sFrom, sTo)});
    }
}

void CRemappingParser::LoadGlobalRemappings(CVRResourcesLatest& resources) {
    const Json::Value root = ReadRuntimeFile(resources, "input/remapping_global.json",
                                             "LoadGlobalRemappings", "global remappings");
    // The asterisks serve only as controller names in the log, since these rules belong to no pair
    // of types.
    m_globalRemappings = LoadRemappings(JsonGetArray(root, "global_remappings"), "*", "*");
    LogInfo("[Remapping] Loaded %zu global remappings.", m_globalRemappings.size());
}

// The two checks at the start return before the old layouts are cleared, so a profile without
// usable remapping data leaves them in place. After that, a bad entry costs only its own rules,
// and the result turns false while the rest is still read. Layouts with priorities 0, 5 and -1 end
// up in the order -1, 5, 0, and equal priorities keep their order in the file.
bool CRemappingParser::ParseRemappingData(ControllerTypeInfo_t& type,
                                          const ProfileLookup& findProfile,
                                          bool bDriversLoaded) const {
    const Json::Value& remapping = JsonMember(type.inputProfile, "remapping");
    const std::string sWhere = " in remapping file for controller: " + type.sControllerType + ".";
    if (!JsonMember(remapping, "layouts").isArray())
        return LogParseFailure("No layouts specified" + sWhere);
    if (!JsonHasMember(remapping, "to_controller_type"))
        return LogParseFailure("No to_controller_type specified" + sWhere);

    bool bSuccess = true;
    type.remappingLayouts.clear();
    for (const Json::Value& json : remapping["layouts"]) {
        Draft_t draft{.toType = type, .layout = ReadLayout(json, type.sControllerType)};
        // Refers into the draft, so it must not be used after the layout is moved out at the end
        // of the round.
        const std::string& sFromType = draft.layout.sFromControllerType;
        const Json::Value& autoremappings = JsonGetArray(json, "autoremappings");
        const bool bGlobal = draft.layout.bIncludeGlobalRemappings && !m_globalRemappings.empty();
        draft.fromProfile = findProfile(sFromType);
        // A layout with nothing but spelled-out rules does without the other type's profile, so a
        // null profile is no obstacle to it.
        if (draft.fromProfile.isNull() && (bGlobal || !autoremappings.empty())) {
            if (bDriversLoaded)
                LogParseFailure("Could not find input profile for controller type: " + sFromType);
            // Set even when nothing is logged, so the caller can tell that a layout is absent and
            // parse again once more drivers are known.
            bSuccess = false;
            continue;
        }
        // The call stands on the right of &=, so every entry is handled even after one has failed.
        for (const Json::Value& entry : autoremappings)
            bSuccess &= AddAutoremapping(draft, entry);
        if (bGlobal)
            AddGlobalRemappings(draft);
        type.remappingLayouts.push_back(std::move(draft.layout));
    }
    // Unsigned, so that a negative priority ranks above all others.
    std::ranges::stable_sort(type.remappingLayouts, std::greater(),
                             [](const auto& layout) { return uint32_t(layout.nPriority); });
    return bSuccess;
}

bool CRemappingParser::AddAutoremapping(Draft_t& draft, const Json::Value& entry) const {
    if (!JsonHasMember(entry, "to")) {
        return LogParseFailure("The remapping layout for '" + draft.layout.sFromControllerType +
                               "' has an autoremapping without a 'to' member.");
    }
    const Json::Value& to = entry["to"];
    // A single path and a list are both accepted; a list of one is treated like a single path.
    const auto targets = to.isArray() ? JsonAsStrings(to) : std::vector{JsonAsString(to)};
    bool bSuccess = true;
    for (const std::string& sTarget : targets) {
        std::string sGroup;
        // Several targets each get a group of their own. As a binding takes at most one "multiple"
        // rule from a group, it can then reach every target once. From F to the list A, B, the
        // first groups are "1: F to A" and "2: F to B".
        if (targets.size() > 1) {
            sGroup = FormatString("%u: %s to %s", ++draft.unGroupCount,
                                  JsonGetString(entry, "from").c_str(), sTarget.c_str());
        }
        bSuccess &= AddAutoremappingTarget(draft, entry, sTarget, sGroup);
    }
    return bSuccess;
}

// Finds the template for the two source types and copies its rules into the layout with the real
// paths. The types come from the profiles, so both sources must be declared there.
bool CRemappingParser::AddAutoremappingTarget(Draft_t& draft, const Json::Value& entry,
                                              const std::string& sTarget,
                                              const std::string& sGroup) const {
    const std::string sFrom = JsonGetString(entry, "from");
    const std::string sFromSource = GetInputSourcePath(sFrom);
    const std::string sTargetSource = GetInputSourcePath(sTarget);
    const Json::Value& toProfile = draft.toType.inputProfile;
    if (!CheckInputSource(draft.fromProfile, draft.layout.sFromControllerType, sFromSource,
                          "from") ||
        !CheckInputSource(toProfile, draft.toType.sControllerType, sTargetSource, "to"))
        return false;

    const std::string sFromType =
        GetRemapSourceType(draft.fromProfile["input_source"][sFromSource]);
    // Both sources are looked up in the target's profile, since a condition may ask whether the
    // target has a source of the same name as the one being replaced.
    const RemapSourceInfo_t info = GetRemapSourceInfo(toProfile, sFromSource, sTargetSource);
    const auto itTemplate = std::ranges::find_if(m_templates, [&](const auto& candidate) {
        return candidate.sFromType == sFromType && candidate.sToType == info.sTargetType;
    });
    // A pair of types without a template adds no rules and does not count as an error.
    if (itTemplate == m_templates.end())
        return true;

    // Each rule is a copy, because the template is used again for other sources and layouts.
    for (ComponentRemapping_t rule : itTemplate->remappings) {
        if (!EvaluateRemappingCondition(info, rule))
            continue;
        rule.sFromPath = sFrom;
        rule.sToPath = sTarget;
        rule.sMultipleGroup = sGroup;
        // Replaces whatever mode the template gave, so that the search goes on to the remaining
        // targets.
        if (!sGroup.empty())
            rule.sRemappingMode = "multiple";
        // Done before the rule is appended, so that the mirrored copy receives the same values.
        SubstituteVariables(rule, JsonMember(entry, "parameters"));
        AppendRemapping(draft.layout, std::move(rule), JsonGetBool(entry, "mirror", true));
    }
    return true;
}

// Replaces parameters written as "$name". The entry's own value wins over the default: "$limit"
// becomes "0.7" if the entry has limit "0.7", and otherwise takes the default of that name. Values
// that do not begin with '$' stay as they are.
void CRemappingParser::SubstituteVariables(ComponentRemapping_t& rule,
                                           const Json::Value& variables) const {
    // The names are a separate list, so removing a member inside the loop does not disturb it.
    for (const std::string& sName : JsonAsObject(rule.toParameters).getMemberNames()) {
        Json::Value& value = rule.toParameters[sName];
        const std::string sValue = JsonAsString(value);
        if (!sValue.starts_with('$'))
            continue;
        const std::string sVariable = sValue.substr(1);
        if (JsonHasMember(variables, sVariable)) {
            value = variables[sVariable];
        } else if (JsonHasMember(m_defaultParameters, sVariable)) {
            value = JsonGetString(m_defaultParameters, sVariable);
        } else {
            LogWithLevel(LogLevel_Warning,
                         "[Remapping] ParseRemappingData warning. When trying to automap %s to %s "
                         "we needed variable: %s but did not find it in the parameters section.",
                         rule.sFromPath.c_str(), rule.sToPath.c_str(), sValue.c_str());
            // Dropped, so that the bare "$name" never ends up as a value in a binding. The
            // reference to the value is dead from here on.
            rule.toParameters.removeMember(sName);
        }
    }
}

void CRemappingParser::AddGlobalRemappings(Draft_t& draft) const {
    for (const ComponentRemapping_t& rule : m_globalRemappings) {
        const RemapSourceInfo_t info =
            GetRemapSourceInfo(draft.toType.inputProfile, GetInputSourcePath(rule.sFromPath),
                               GetInputSourcePath(rule.sToPath));
        // The condition is settled for this controller type, so it is cleared, but only in the
        // layout's copy; the shared rule keeps it for the next type.
        if (EvaluateRemappingCondition(info, rule))
            draft.layout.remappings.emplace_back(rule).sCondition.clear();
    }
}
