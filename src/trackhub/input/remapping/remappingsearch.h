#pragma once

#include "trackhub/input/remapping/remappinglayout.h"

#include <set>

/// Finds the rules of a layout for one component path, in the layout's order. Once a rule has been
/// used, only the "multiple" rules of other groups are found. Null when there is none.
class CRemappingSearch {
public:
    using Rule = const ComponentRemapping_t*;

    CRemappingSearch(const RemappingLayout_t& layout, std::string sPath)
        : m_layout(layout), m_sPath(std::move(sPath)) {}

    /// The mode "*" is any. A rule for "click" also takes "single".
    Rule FindModeInputRemapping(const std::string& sMode, const std::string& sInput) const;
    Rule FindModeRemapping(const std::string& sMode) const;
    Rule FindPathRemapping() const { return FindModeRemapping({}); }
    /// The input of a chord has no mode of its own.
    Rule FindChordRemapping(const std::string& sInput) const;

    void MarkUsed(const ComponentRemapping_t& rule) { m_usedGroups.insert(rule.sMultipleGroup); }
    bool IsSearchingForMultiples() const { return !m_usedGroups.empty(); }

private:
    template <class Predicate>
    Rule Find(Predicate accepts) const;
    bool IsAvailableMultipleRemapping(const ComponentRemapping_t& rule) const;

    const RemappingLayout_t& m_layout;
    const std::string m_sPath;
    std::set<std::string> m_usedGroups;
};
