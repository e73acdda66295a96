#pragma once

#include <cstdint>
#include <string>

struct Version_t {
    uint32_t unMajor;
    uint32_t unMinor;
    uint32_t unBuild;
};

/// As in "1.2.3".
std::string FormatVersionString(const Version_t& version);

Version_t GetRuntimeVersion();
std::string GetRuntimeVersionString();

/// "<version> (<build>)" and the build's number, from "bin/version.txt". False when that file is
/// empty (number 0) or missing (1), or when the runtime folder is unknown (2).
bool ComputeRuntimeVersionWithBuild(std::string& sVersion, int32_t* pnBuild = nullptr);

/// The same, but the first answer stands.
bool GetRuntimeVersionWithBuild(std::string& sVersion, int32_t* pnBuild = nullptr);

/// Whether a build could be read from "bin/version.txt".
bool HasRuntimeVersionFile();

/// The runtime's own application id in the store.
constexpr uint32_t GetRuntimeStoreAppId() {
    return 740'100;
}

/// The product's second application id in the store, under which a differently named edition
/// is sold; this build ships under the first one.
constexpr uint32_t GetAlternateStoreAppId() {
    return 740'110;
}

constexpr bool IsAlternateAppId() {
    return GetRuntimeStoreAppId() == GetAlternateStoreAppId();
}

/// Puts that id where the store client's library looks for it, and returns it.
uint32_t SetRuntimeAppIdEnvironment();
