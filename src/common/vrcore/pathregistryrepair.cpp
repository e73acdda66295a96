/*
 * Repairs the path registry so that the entries in force name existing folders. InitPathRegistry
 * loads the lists, goes through k_entries, puts a default in front wherever the entry is no
 * folder, and saves once at the end. The defaults for configuration and logs lie below the folder
 * that GetQuarnPath finds, or else are the user's own.
 */
#include "vrcore/pathregistryrepair.h"

#include "vrcore/files.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/processlog.h"
#include "vrcore/registry.h"
#include "vrcore/strings.h"

#include <algorithm>

namespace {

// Ties the name used in messages to the getter, setter and default of one entry, so that one loop
// can check and repair all of k_entries.
struct RegistryEntry_t {
    const char* pchName;
    std::string (CPathRegistry::*pfnGet)() const;
    void (CPathRegistry::*pfnSet)(std::string_view);
    std::string (*pfnDefault)();
};

constexpr RegistryEntry_t k_entries[] = {
    {"Runtime", &CPathRegistry::GetRuntimePath, &CPathRegistry::SetRuntimePath,
     GetRuntimeInstallPath},
    {"Log", &CPathRegistry::GetLogPath, &CPathRegistry::SetLogPath, GetDefaultLogPath},
    {"Config", &CPathRegistry::GetConfigPath, &CPathRegistry::SetConfigPath, GetDefaultConfigPath},
};

std::string GetDefaultPath(const char* pchFolderName, const std::string& sUserPath) {
    if (const std::string sQuarnPath = GetQuarnPath(); !sQuarnPath.empty())
        return JoinPath(sQuarnPath, pchFolderName);
    LogInfo("[System] No Quarn Path available.\n");
    if (sUserPath.empty())
        LogInfo("[System] No OS path for %s available\n", pchFolderName);
    return sUserPath;
}

} // namespace

vr::EVRInitError InitPathRegistry(std::vector<std::string>* pMessages) {
    CPathRegistry registry;
    // A failed load does not end the repair: the lists are then empty, and the loop below fills
    // them with defaults.
    const bool bLoaded = registry.Load();
    // Asks the registry at each call, so it judges the entry as it is at that moment, and looks
    // only at the front of the list.
    const auto isValid = [&](const RegistryEntry_t& entry) {
        return IsDirectory((registry.*entry.pfnGet)());
    };
    // When every entry holds, the file is not written at all.
    if (std::ranges::all_of(k_entries, isValid))
        return vr::VRInitError_None;

    std::vector<std::string> ownMessages;
    std::vector<std::string>& messages = pMessages ? *pMessages : ownMessages;
    const std::string sFile = PathRegistry_GetFilePath();
    messages.push_back((bLoaded ? "[System] Path Registry contains invalid data, sanitizing: "
                                : "[System] Path Registry not found, initializing: ") +
                       sFile + "\n");
    for (const RegistryEntry_t& entry : k_entries) {
        if (isValid(entry))
            continue;
        // Reads the entry when called, so the same lambda shows the folder before and after the
        // setter runs.
        const auto report = [&](const char* pchAge) {
            messages.push_back(FormatString("[System] %s %s Path: %s\n", pchAge, entry.pchName,
                                            (registry.*entry.pfnGet)().c_str()));
        };
        // The setter only puts the default in front; a replaced folder stays further back in its
        // list.
        report("Old");
        (registry.*entry.pfnSet)(entry.pfnDefault());
        report("New");
    }

    const bool bSaved = registry.Save();
    if (!bSaved)
        messages.push_back("[PROBLEM] Saving Path Registry failed: " + sFile + "\n");
    // A caller with its own list writes it into its log once that is open: until then the lines
    // would go to its standard output.
    if (!pMessages)
        GetProcessLog()->WriteQueuedMessages(messages);
    return bSaved ? vr::VRInitError_None : vr::VRInitError_Init_PathRegistryNotWritable;
}

std::string GetQuarnPath() {
    const auto sPath =
        RegistryGetString(R"(HKEY_CURRENT_USER\SOFTWARE\Kestrum\Quarn)", "QuarnPath");
    // A value that names nothing on disk counts as not installed, so the defaults fall back to the
    // user's folders.
    return sPath && FileExists(*sPath) ? FixPathSlashes(*sPath) : std::string();
}

std::string GetDefaultConfigPath() {
    return GetDefaultPath("config", GetUserConfigPath());
}

std::string GetDefaultLogPath() {
    return GetDefaultPath("logs", GetUserLogPath());
}
