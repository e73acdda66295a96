/*
 * Rewrites the elements of a binding file by the rules of a layout. A CRemappingSearch is made for
 * the path of each element or chord input, and rules are drawn from it until one that is not
 * "multiple" has been handled, a step fails or no rule is found. A rule changes a copy of the
 * element, and HandleRemappedBinding marks the rule as used and decides whether the copy reaches
 * the output. Chords gather the targets of their inputs first and touch the output only once every
 * input has one.
 */
#include "trackhub/input/remapping/elementremapping.h"

#include "trackhub/input/remapping/remappingsearch.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

#include <algorithm>

namespace {

using Rule = CRemappingSearch::Rule;

// A name outside k_factors changes nothing, and a threshold that yields no number is left as it
// is. Results are stored as text with three decimals. With "double_thresholds" a press of "0.4"
// becomes "0.800", a press of "0.7" comes to 1.4 and is held at "0.990", and a release of "0.6" is
// held at "0.980".
void ScaleThresholds(const std::string& sModification, Json::Value& parameters) {
    constexpr std::pair<std::string_view, double> k_factors[] = {
        {"quarter_thresholds", 0.25}, {"half_thresholds", 0.5}, {"double_thresholds", 2}};
    // The limits keep each release below its press.
    constexpr std::tuple<const char*, double, double> k_thresholds[] = {
        {"click_activate_threshold", 0.02, 0.99},
        {"click_deactivate_threshold", 0.01, 0.98},
        {"touch_activate_threshold", 0.02, 0.99},
        {"touch_deactivate_threshold", 0.01, 0.98}};

    for (const auto& [svName, flFactor] : k_factors) {
        if (svName != sModification)
            continue;
        for (const auto& [pchName, flMin, flMax] : k_thresholds) {
            if (const auto flValue = ParseLeadingDouble(JsonGetString(parameters, pchName))) {
                parameters[pchName] =
                    FormatString("%.3f", std::clamp(*flValue * flFactor, flMin, flMax));
            }
        }
    }
}

// Combines the binding's own parameters with those of the rule. With {a:1, b:2} in the binding and
// {b:3} in the rule, "replace" or no mode gives {b:3}, "append" gives {a:1, b:3},
// "copy_all_except" gives {a:1} and "copy" keeps {a:1, b:2}.
bool RemapParameters(const ComponentRemapping_t& rule, Json::Value& parameters) {
    const Json::Value& given = JsonAsObject(rule.toParameters);
    const std::string& sMode = rule.sParametersMode;
    parameters = Json::Value(JsonAsObject(parameters));
    if (sMode.empty() || sMode == "replace") {
        parameters = given;
    } else if (sMode == "append") {
        for (const std::string& sName : given.getMemberNames())
            parameters[sName] = given[sName];
    } else if (sMode == "copy_all_except") {
        // Just the names in the rule count here; their values are not used.
        for (const std::string& sName : given.getMemberNames())
            parameters.removeMember(sName);
    } else if (sMode != "copy") {
        LogWithLevel(LogLevel_Error,
                     "[Remapping] RemapParameters failed. No parameter_mode named: '%s'.\n",
                     sMode.c_str());
        return false;
    }
    // Scaling comes last, so it also acts on thresholds that the rule itself has just supplied.
    ScaleThresholds(rule.sParametersModification, parameters);
    return true;
}

/// Adds the element unless the rule deletes it. True when the rule asks for further targets.
bool HandleRemappedBinding(const ComponentRemapping_t& rule, CRemappingSearch& search,
                           Json::Value rewritten, Json::Value& output) {
    // Marked before the mode is looked at, so a rule that deletes or has an unknown mode counts as
    // used too.
    search.MarkUsed(rule);
    if (rule.IsDelete()) {
        LogInfo("[Remapping] Binding deleted: %s.\n", rule.sFromPath.c_str());
    } else if (rule.IsMultiple() || rule.sRemappingMode.empty() ||
               rule.sRemappingMode == "replace") {
        output.append(std::move(rewritten));
        LogInfo("[Remapping] %s from:\n\t%s  to:  %s.\n\t%s  to:  %s.\n",
                rule.IsMultiple() ? "Binding remapped and checking for others"
                                  : "Component remapped",
                rule.sFromPath.c_str(), rule.sToPath.c_str(), rule.sFromMode.c_str(),
                rule.sToMode.c_str());
    } else {
        LogWithLevel(LogLevel_Error,
                     "[Remapping] HandleRemappedBinding failed. Unknown remapping_mode for "
                     "component: %s. remapping_mode: %s.\n",
                     rule.sFromPath.c_str(), rule.sRemappingMode.c_str());
    }
    // Any mode but "multiple" ends the caller's loop, whether or not something was added.
    return rule.IsMultiple();
}

bool RemapModeBinding(const ComponentRemapping_t& rule, Json::Value& element) {
    element["path"] = rule.sToPath;
    element["mode"] = rule.sToMode;
    return RemapParameters(rule, element["parameters"]);
}

bool RemapModeInputBinding(const ComponentRemapping_t& rule, const std::string& sInput,
                           Json::Value& element) {
    Json::Value& inputs = element["inputs"];
    // A copy, because the clear below destroys the value it comes from. Every target input then
    // gets this same action: "click" with output X and targets "north" and "south" gives both of
    // them X.
    const Json::Value action = JsonMember(inputs[sInput], "output");
    inputs.clear();
    for (const std::string& sToInput : rule.toInputs)
        inputs[sToInput]["output"] = action;
    return RemapModeBinding(rule, element);
}

/// Always false.
bool LogBindingFailure(const std::string& sReason) {
    LogWithLevel(LogLevel_Error, "[Remapping] RemapBinding failed. %s\n", sReason.c_str());
    return false;
}

/// Applies the most specific rule. True when there may be further targets.
bool RemapBinding(CRemappingSearch& search, Json::Value element, Json::Value& output) {
    const std::string sMode = JsonGetString(element, "mode");
    const std::string sName = JsonGetString(element, "path") + "::" + sMode;

    // These names are copies, so sInput stays valid for the log after RemapModeInputBinding has
    // cleared the element's inputs.
    const Json::Value::Members inputs = JsonGetObject(element, "inputs").getMemberNames();
    for (const std::string& sInput : inputs) {
        const Rule pRule = search.FindModeInputRemapping(sMode, sInput);
        if (!pRule)
            continue;
        // An input rule replaces the mode and parameters of the whole element, which the other
        // inputs share. An element with two or more inputs is therefore refused, and nothing is
        // added for it.
        if (inputs.size() > 1) {
            return LogBindingFailure(
                "ModeInput binding has too many inputs. path::mode::num inputs: " + sName +
                "::" + std::to_string(inputs.size()));
        }
        if (!RemapModeInputBinding(*pRule, sInput, element)) {
            return LogBindingFailure("RemapModeInputBinding of path::mode::input: " + sName +
                                     "::" + sInput);
        }
        return HandleRemappedBinding(*pRule, search, std::move(element), output);
    }

    // Reached when no input has a rule of its own. The inputs keep their names, while path, mode
    // and parameters change.
    if (const Rule pRule = sMode.empty() ? nullptr : search.FindModeRemapping(sMode)) {
        if (!RemapModeBinding(*pRule, element))
            return LogBindingFailure("RemapModeBinding of path::mode: " + sName);
        return HandleRemappedBinding(*pRule, search, std::move(element), output);
    }
    // The least specific rule moves the element to another path and leaves its mode, inputs and
    // parameters alone.
    if (const Rule pRule = search.FindPathRemapping()) {
        JsonMakeMember(element, "path") = pRule->sToPath;
        return HandleRemappedBinding(*pRule, search, std::move(element), output);
    }

    // While the search is after further multiples, running out of rules is the normal end, and
    // adding the unchanged element would put the old binding beside its rewritten copies.
    if (search.IsSearchingForMultiples()) {
        LogInfo("[Remapping] Ending search for more multiples of path::mode: %s\n", sName.c_str());
    } else {
        LogInfo("[Remapping] Skipped remapping of path::mode: %s\n", sName.c_str());
        output.append(std::move(element));
    }
    return false;
}

/// The pairs of path and input that can stand for this one. None when it is deleted or fails.
Json::Value RemapChordInput(const RemappingLayout_t& layout, const Json::Value& pair) {
    const std::string sPath = JsonAsString(pair[0]);
    const std::string sInput = JsonAsString(pair[1]);
    CRemappingSearch search(layout, sPath);
    Json::Value targets = Json::arrayValue;
    while (const Rule pRule = search.FindChordRemapping(sInput)) {
        Json::Value target = pair;
        target[0] = pRule->sToPath;
        // A chord pair has room for one input, so the first of the rule's inputs is taken; a rule
        // without any keeps the input's name.
        target[1] = pRule->toInputs.empty() ? sInput : pRule->toInputs.front();
        // A rule that is not "multiple" ends the search. If it deletes and no target came before
        // it, the empty array tells the caller to drop the whole chord.
        if (!HandleRemappedBinding(*pRule, search, std::move(target), targets))
            return targets;
    }
    if (targets.empty()) {
        LogInfo("[Remapping] Skipped remapping of chord with path::input: %s::%s\n", sPath.c_str(),
                sInput.c_str());
        targets.append(pair);
    }
    return targets;
}

} // namespace

void RemapBindingWithMultiples(const RemappingLayout_t& layout, const Json::Value& element,
                               Json::Value& output) {
    // One search serves all rounds, so that the rules marked as used are remembered, while each
    // round starts again from the untouched element.
    CRemappingSearch search(layout, JsonGetString(element, "path"));
    while (RemapBinding(search, element, output)) {
    }
}

void RemapChordWithMultiples(const RemappingLayout_t& layout, const Json::Value& chord,
                             Json::Value& output) {
    if (chord.empty())
        return;
    if (!JsonMember(chord, "inputs").isArray()) {
        return LogWithLevel(LogLevel_Error, "[Remapping] RemapChord failed. 'inputs' member in "
                                            "chord does not exist or is not an array.");
    }
    std::vector<Json::Value> targetsByInput;
    Json::ArrayIndex unChordCount = 0;
    for (const Json::Value& pair : chord["inputs"]) {
        if (JsonAsArray(pair).size() != 2) {
            return LogWithLevel(LogLevel_Error,
                                "[Remapping] RemapChord failed. Input element in chord has odd "
                                "number of elements. Should be 2, instead is %u",
                                pair.size());
        }
        // The reference holds only until the next emplace_back, which may move the vector's
        // contents, so it is used within this round alone.
        const Json::Value& targets = targetsByInput.emplace_back(RemapChordInput(layout, pair));
        // Nothing has been written to the output yet, so leaving here cannot leave part of a chord
        // behind. It also ensures that targets.size() - 1 below does not wrap around.
        if (targets.empty())
            return;
        unChordCount = std::max(unChordCount, targets.size());
    }

    // An input that runs out of targets keeps its last.
    for (Json::ArrayIndex unChord = 0; unChord < unChordCount; ++unChord) {
        // Copying the whole chord keeps its other members, and only the inputs are replaced. With
        // targets A1, A2, A3 for one input and B1 for the other, the chords are A1+B1, A2+B1 and
        // A3+B1.
        Json::Value& inputs = output.append(chord)["inputs"];
        inputs.clear();
        for (const Json::Value& targets : targetsByInput)
            inputs.append(targets[std::min(unChord, targets.size() - 1)]);
    }
}
