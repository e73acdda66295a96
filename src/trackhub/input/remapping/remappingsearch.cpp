/*
 * Answers each lookup by handing its own test to one shared scan, which adds the check of the
 * path. The scan reads the record of used groups on each call, so a rule marked as used changes
 * what every later lookup can find.
 */
#include "trackhub/input/remapping/remappingsearch.h"

#include "vrcommon/input/actionbindingconfig.h"

template <class Predicate>
CRemappingSearch::Rule CRemappingSearch::Find(Predicate accepts) const {
    for (const ComponentRemapping_t& rule : m_layout.remappings) {
        if (rule.sFromPath == m_sPath && accepts(rule) &&
            (!IsSearchingForMultiples() || IsAvailableMultipleRemapping(rule)))
            return &rule;
    }
    return nullptr;
}

// MarkUsed stores the group name even of a rule that is not multiple, so using a plain rule also
// limits later lookups.
bool CRemappingSearch::IsAvailableMultipleRemapping(const ComponentRemapping_t& rule) const {
    return rule.IsMultiple() && !m_usedGroups.contains(rule.sMultipleGroup);
}

CRemappingSearch::Rule CRemappingSearch::FindModeInputRemapping(const std::string& sMode,
                                                                const std::string& sInput) const {
    return Find([&](const ComponentRemapping_t& rule) {
        return (rule.sFromMode == sMode || sMode == "*") &&
               (rule.sFromInput == sInput || (sInput == "single" && rule.sFromInput == "click"));
    });
}

CRemappingSearch::Rule CRemappingSearch::FindModeRemapping(const std::string& sMode) const {
    return Find([&](const ComponentRemapping_t& rule) {
        return rule.sFromInput.empty() && rule.sFromMode == sMode;
    });
}

CRemappingSearch::Rule CRemappingSearch::FindChordRemapping(const std::string& sInput) const {
    if (const Rule pRule = FindModeInputRemapping("*", sInput))
        return pRule;
    // Widens step by step: after the input's own rule comes one for a whole mode that can have the
    // input, then one for the path alone.
    const Rule pRule = Find([&](const ComponentRemapping_t& rule) {
        return rule.sFromInput.empty() && IsValidChordInputForMode(rule.sFromMode, sInput);
    });
    return pRule ? pRule : FindPathRemapping();
}
