/*
 * Reads single remapping rules from JSON and holds the helpers that fit them to a controller type.
 * LoadRemappingFromJSON turns an entry into a rule or logs why it cannot. The source helpers
 * reduce a full path to its place in an input profile and describe the target there, and
 * EvaluateRemappingCondition tests a rule against that description. AppendRemapping then stores
 * the rule, with a copy for the other hand if wanted.
 */
#include "trackhub/input/remapping/remappingrules.h"

#include "vrcore/json.h"
#include "vrcore/log.h"

namespace {

// Swaps the last hand in the path, so "/user/hand/left/input/trigger" becomes
// "/user/hand/right/input/trigger". It returns after one swap, as going on would turn the new
// "/right/" back into "/left/". A path without a hand comes back unchanged.
std::string MirrorHandInPath(std::string sPath) {
    constexpr std::string_view k_svLeft = "/left/";
    constexpr std::string_view k_svRight = "/right/";
    for (const auto& [svHand, svOther] : {std::pair(k_svLeft, k_svRight), {k_svRight, k_svLeft}}) {
        if (const size_t unAt = sPath.rfind(svHand); unAt != sPath.npos)
            return sPath.replace(unAt, svHand.size(), svOther);
    }
    return sPath;
}

/// What is wrong with the entry, or null.
const char* ReadRemapping(const Json::Value& entry, ComponentRemapping_t& rule) {
    const Json::Value& from = JsonMember(entry, "from");
    if (!from.isObject())
        return "No 'from' member specified in layout";
    if (!JsonHasMember(from, "path"))
        return "No 'path' member specified in 'from' section of remapping data in layout";
    rule.sRemappingMode = JsonGetString(entry, "remapping_mode");
    rule.sCondition = JsonGetString(entry, "condition");
    rule.sMultipleGroup = JsonGetString(from, "multiple_group");
    rule.sFromPath = JsonGetString(from, "path");
    rule.sFromMode = JsonGetString(from, "mode");
    rule.sFromInput = JsonGetString(from, "input");
    // A rule that deletes needs no target, so its entry may leave out "to".
    if (rule.IsDelete())
        return nullptr;

    const Json::Value& to = JsonMember(entry, "to");
    if (!to.isObject())
        return "No 'to' member specified in layout";
    if (!JsonHasMember(to, "path"))
        return "No 'path' member specified in 'to' section of remapping data in layout";
    rule.sToPath = JsonGetString(to, "path");
    rule.sToMode = JsonGetString(to, "mode");
    rule.toParameters = JsonMember(to, "parameters");
    rule.sParametersMode = JsonGetString(to, "parameters_mode");
    rule.sParametersModification = JsonGetString(to, "parameters_modification");
    // The list "inputs" takes precedence over a single "input". With neither, toInputs stays
    // empty.
    if (JsonHasMember(to, "inputs")) {
        if (!to["inputs"].isArray()) {
            return "'inputs' member specified in 'to' section of remapping data but is not an "
                   "array. Layout";
        }
        rule.toInputs = JsonAsStrings(to["inputs"]);
    } else if (JsonHasMember(to, "input")) {
        rule.toInputs = {JsonGetString(to, "input")};
    }
    return nullptr;
}

} // namespace

std::optional<ComponentRemapping_t> LoadRemappingFromJSON(const Json::Value& entry,
                                                          const std::string& sFromType,
                                                          const std::string& sToType) {
    ComponentRemapping_t rule;
    // On an error the rule may be half filled, so it is discarded and only the message is used.
    const char* pchError = ReadRemapping(entry, rule);
    if (!pchError)
        return rule;
    LogWithLevel(LogLevel_Error,
                 "[Remapping] LoadRemappingFromJSON failed. %s from controller: %s to controller: "
                 "%s.\n",
                 pchError, sFromType.c_str(), sToType.c_str());
    return std::nullopt;
}

// Cuts off what comes before "/input/", so "/user/hand/left/input/trackpad" gives
// "/input/trackpad", the form of the keys under "input_source". Without that part the result is an
// empty string.
std::string GetInputSourcePath(const std::string& sPath) {
    const size_t unAt = sPath.find("/input/");
    return unAt == sPath.npos ? std::string() : sPath.substr(unAt);
}

// A trigger with "force" set counts as a type of its own, so templates for it must be listed under
// "force". On other types the flag has no effect.
std::string GetRemapSourceType(const Json::Value& source) {
    const std::string sType = JsonGetString(source, "type");
    return sType == "trigger" && JsonGetBool(source, "force") ? "force" : sType;
}

RemapSourceInfo_t GetRemapSourceInfo(const Json::Value& targetProfile,
                                     const std::string& sFromSource,
                                     const std::string& sTargetSource) {
    const Json::Value& sources = JsonMember(targetProfile, "input_source");
    const Json::Value& target = JsonMember(sources, sTargetSource);
    return {GetRemapSourceType(target), target, JsonHasMember(sources, sFromSource)};
}

bool EvaluateRemappingCondition(const RemapSourceInfo_t& info, const ComponentRemapping_t& rule) {
    if (rule.sCondition.empty())
        return true;
    if (rule.sCondition == "to_profile_missing_from_component")
        return !info.bTargetProfileHasFromSource;
    // Compares with each possible name in turn: "has_click" holds when the target source has
    // "click" set to true, and "no_click" holds when it does not.
    for (const std::string sComponent : {"touch", "click", "value", "force", "ready_ext"}) {
        if (rule.sCondition == "has_" + sComponent)
            return JsonGetBool(info.targetSource, sComponent);
        if (rule.sCondition == "no_" + sComponent)
            return !JsonGetBool(info.targetSource, sComponent);
    }
    LogWithLevel(LogLevel_Warning,
                 "[Remapping] Condition '%s' is not recognized. It will be ignored.",
                 rule.sCondition.c_str());
    // The false leaves the whole rule out; it is not applied as though it had no condition.
    return false;
}

// The mirrored copy goes in ahead of the rule itself, so a rule for the left hand is stored as
// right, then left. Both paths are mirrored, each by the hand that it names.
void AppendRemapping(RemappingLayout_t& layout, ComponentRemapping_t rule, bool bMirror) {
    if (bMirror) {
        // This reference is finished with before the push_back below, which may move the stored
        // rules.
        ComponentRemapping_t& mirrored = layout.remappings.emplace_back(rule);
        mirrored.sFromPath = MirrorHandInPath(rule.sFromPath);
        mirrored.sToPath = MirrorHandInPath(rule.sToPath);
    }
    layout.remappings.push_back(std::move(rule));
}
