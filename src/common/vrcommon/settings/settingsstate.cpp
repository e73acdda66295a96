#include "vrcommon/settings/settingsstate.h"

#include "vrcommon/settings/settingssections.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <atomic>

static_assert(std::size(k_settingsSections) == SettingsState_t::k_unOtherSectionId);

uint32_t SettingsState_t::GetChangeCount(std::string_view svSection) const {
    // Only loaded from, which is fine for a block that is mapped read-only.
    auto& unCount = const_cast<uint32_t&>(changeCounts[GetSettingsSectionId(svSection)]);
    return std::atomic_ref(unCount).load();
}

uint32_t GetSettingsSectionId(std::string_view svSection) {
    // Every pose query asks for the count of its application's own section, which has no counter
    // of its own: the lengths rule out nearly every name without a call.
    const auto pFound = std::ranges::find_if(k_settingsSections, [&](const auto& section) {
        return section.svName.size() == svSection.size() &&
               StringEqualsIgnoreCase(section.svName, svSection);
    });
    return static_cast<uint32_t>(pFound - std::begin(k_settingsSections));
}
