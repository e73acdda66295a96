#pragma once

#include <string>
#include <vector>

/// The network class key of the registry, whose subkeys are the network drivers' instances.
inline constexpr char k_pchNetworkClassKey[] =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
    "{4d36e972-e325-11ce-bfc1-08002be10318}";

/// The driver setting that breaks the link to the headset unless it is "0".
inline constexpr char k_pchCoreAmsduValue[] = "CoreAMSDU";

/// The "ComponentId" of the dongle's network adapter: its USB hardware id.
std::string GetLinkDongleComponentId();

/// The subkeys of the network class key that belong to the dongle's adapter and whose setting
/// is other than "0", or is there but no text. Empty, after a log line, when the registry
/// cannot be read.
std::vector<std::string> FindNetworkDriverKeysToFix();

/// Sets the key's setting to "0"; false, logged, when it cannot be written.
bool WriteCoreAmsduValue(const std::string& sKey);
