/// What is special about certain sections and keys. Their names are compared without case.
#pragma once

#include "tandril/eventtypes.h"

#include <set>
#include <string>
#include <string_view>

struct SettingsSection_t {
    std::string_view svName;
    vr::EVREventType eChangeEvent;
};

/// The sections with a change counter of their own, in the order of the counters.
inline constexpr SettingsSection_t k_settingsSections[] = {
    {"lumetra", vr::VREvent_LumetraSectionSettingChanged},
    {"driver_farspire", vr::VREvent_FarspireSectionSettingChanged},
    {"driver_null", vr::VREvent_NullSectionSettingChanged},
    {"userinterface", vr::VREvent_UserInterfaceSectionSettingChanged},
    {"notifications", vr::VREvent_NotificationsSectionSettingChanged},
    {"keyboard", vr::VREvent_KeyboardSectionSettingChanged},
    {"perfcheck", vr::VREvent_PerfSectionSettingChanged},
    {"collisionBounds", vr::VREvent_ChaperoneSettingsHaveChanged},
    {"camera", vr::VREvent_CameraSettingsHaveChanged},
    {"audio", vr::VREvent_AudioSettingsHaveChanged},
    {"power", vr::VREvent_PowerSettingsHaveChanged},
    {"dashboard", vr::VREvent_DashboardSectionSettingChanged},
    {"modelskins", vr::VREvent_ModelSkinSettingsHaveChanged},
    {"WebInterface", vr::VREvent_WebInterfaceSectionSettingChanged},
    {"trackers", vr::VREvent_TrackersSectionSettingChanged},
    {"LastKnown", vr::VREvent_LastKnownSectionSettingChanged},
    {"DismissedWarnings", vr::VREvent_DismissedWarningsSectionSettingChanged},
    {"GpuSpeed", vr::VREvent_GpuSpeedSectionSettingChanged},
    {"driver_holographic", vr::VREvent_WindowsMRSectionSettingChanged},
    {"internal", vr::VREvent_OtherSectionSettingChanged},
    {"internet", vr::VREvent_OtherSectionSettingChanged},
};

/// "driver_<name>".
std::string GetDriverSettingsSection(std::string_view svDriverName);

/// Adds the events that announce a change of this setting.
void CollectSettingChangeEvents(std::string_view svSection, std::string_view svKey,
                                std::set<vr::EVREventType>& events);

/// Whether the setting is the user's choice alone, which no driver may write or remove.
bool IsSettingProtectedFromDrivers(std::string_view svSection, std::string_view svKey);
