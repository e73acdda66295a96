#pragma once

#include <json/value.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Values that installers and other programs leave for us, and we for them, in
// "lumetra/registry.json" in the user's configuration folder:
//
//     { "HKEY_CURRENT_USER\\Software\\Tandril": { "RunOnceExecutable": "/opt/setup" } }
//
// Keys and value names are found without regard to case, and with either kind of slash.

std::string GetRegistryFilePath();

/// An object with all the values of a key; null when there is no such key.
Json::Value RegistryGetKey(std::string_view svKey);

/// The names of the key's direct subkeys, as the file spells them, sorted and each once; nothing
/// when the file is there but does not parse.
std::optional<std::vector<std::string>> RegistryListSubkeys(std::string_view svKey);

/// Null when there is no such value.
Json::Value RegistryGetValue(std::string_view svKey, std::string_view svName);

/// Nothing when the value is missing or is no text.
std::optional<std::string> RegistryGetString(std::string_view svKey, std::string_view svName);

/// Several processes may write at once.
bool RegistrySetValue(std::string_view svKey, std::string_view svName, const Json::Value& value);

/// True when the value is gone afterwards.
bool RegistryDeleteValue(std::string_view svKey, std::string_view svName);
