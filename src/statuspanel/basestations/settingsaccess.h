#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The runtime's settings as the base-station code reads them: every read gives nothing without
// the settings interface or on an error, and a write without the interface does nothing.

std::optional<int32_t> ReadInt32Setting(const char* pchSection, const char* pchKey);
std::optional<bool> ReadBoolSetting(const char* pchSection, const char* pchKey);
/// The whole text, however long.
std::optional<std::string> ReadStringSetting(const char* pchSection, const char* pchKey);
/// False without the settings interface.
bool WriteInt32Setting(const char* pchSection, const char* pchKey, int32_t nValue);
bool WriteStringSetting(const char* pchSection, const char* pchKey, const std::string& sValue);
bool RemoveSetting(const char* pchSection, const char* pchKey);
bool HasSettings();
