/*
 * Sorts settings by section and key: which events announce a change, and which settings drivers
 * must leave alone. A change gives one event for its section, taken from the table that also
 * orders the change counters, and then further events for special keys or section prefixes. The
 * events go into the caller's set, so several changes can be collected together and each event is
 * still there once.
 */
#include "vrcommon/settings/settingssections.h"

#include "vrcommon/settings/settingsstate.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <span>

namespace {

constexpr std::string_view k_svMainSection = "lumetra";
constexpr std::string_view k_svDriverSectionPrefix = "driver_";

// Matched as whole names, unlike the prefixes further down.
constexpr std::string_view k_protectedKeys[] = {"maxRecommendedResolution", "supersampleScale",
                                                "allowSupersampleFiltering"};

/// Besides those that start with "background".
constexpr std::string_view k_environmentKeys[] = {"constructHorizonHeight",
                                                  "drawTrackingReferences",
                                                  "floorColor",
                                                  "floorReflection",
                                                  "gridColor",
                                                  "motes",
                                                  "playAreaColor",
                                                  "reflection",
                                                  "showGridCircles",
                                                  "showSkydome"};

bool IsOneOf(std::string_view svKey, std::span<const std::string_view> keys) {
    return std::ranges::any_of(
        keys, [&](std::string_view svOther) { return StringEqualsIgnoreCase(svKey, svOther); });
}

// Expects the caller to have checked the section, as the key alone does not tell it.
void CollectMainSectionEvents(std::string_view svKey, std::set<vr::EVREventType>& events) {
    if (StringHasPrefix(svKey, "background") || IsOneOf(svKey, k_environmentKeys)) {
        events.insert(vr::VREvent_BackgroundSettingHasChanged);
        events.insert(vr::VREvent_EnvironmentSettingsHaveChanged);
    }
    if (StringEqualsIgnoreCase(svKey, "enableHomeApp"))
        events.insert(vr::VREvent_EnableHomeAppSettingsHaveChanged);
}

} // namespace

// For "null" this gives "driver_null", a section with a counter of its own; a driver that is not
// in the table shares the last counter.
std::string GetDriverSettingsSection(std::string_view svDriverName) {
    return std::string(k_svDriverSectionPrefix).append(svDriverName);
}

void CollectSettingChangeEvents(std::string_view svSection, std::string_view svKey,
                                std::set<vr::EVREventType>& events) {
    // The id for other sections is one past the end of the table, so it must be sorted out before
    // indexing.
    const uint32_t unId = GetSettingsSectionId(svSection);
    events.insert(unId == SettingsState_t::k_unOtherSectionId
                      ? vr::VREvent_OtherSectionSettingChanged
                      : k_settingsSections[unId].eChangeEvent);

    // The checks from here on are independent and add to the section's event: a change in
    // "driver_null" gives both VREvent_NullSectionSettingChanged and
    // VREvent_AnyDriverSettingsChanged.
    if (StringEqualsIgnoreCase(svSection, k_svMainSection))
        CollectMainSectionEvents(svKey, events);
    if (StringHasPrefix(svSection, k_svDriverSectionPrefix))
        events.insert(vr::VREvent_AnyDriverSettingsChanged);
    if (StringEqualsIgnoreCase(svSection, "internal") && StringHasPrefix(svKey, "mirroredDevice"))
        events.insert(vr::VREvent_MirroredDeviceSettingsChanged);
    // In any section: applications override it in their own.
    if (StringHasPrefix(svKey, "motionSmoothing"))
        events.insert(vr::VREvent_ReprojectionSettingHasChanged);
}

// Only answers the question; refusing the write is up to the caller. The same key in another
// section is not protected.
bool IsSettingProtectedFromDrivers(std::string_view svSection, std::string_view svKey) {
    return StringEqualsIgnoreCase(svSection, k_svMainSection) && IsOneOf(svKey, k_protectedKeys);
}
