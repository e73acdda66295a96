#pragma once

#include "vrcore/ipc/sharedblock.h"

#include <array>
#include <cstdint>
#include <string_view>

/// How often each section has changed. A client keeps an answer from the server for as long as the
/// count of its section stays the same.
struct SettingsState_t {
    static constexpr SharedBlockInfo_t k_info{"VR_SettingsState", "VR_SettingsMutex"};

    /// Shared by all sections that have no counter of their own.
    static constexpr uint32_t k_unOtherSectionId = 21;

    /// By GetSettingsSectionId. The server writes under the mutex; readers need not take it.
    std::array<uint32_t, k_unOtherSectionId + 1> changeCounts;

    uint32_t GetChangeCount(std::string_view svSection) const;
};
static_assert(sizeof(SettingsState_t) == 88);

/// Case is ignored.
uint32_t GetSettingsSectionId(std::string_view svSection);
