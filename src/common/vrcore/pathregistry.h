#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The file that tells every process where the runtime, the configuration, the logs and further
/// drivers lie. The first entry of a list is the one in force. Most code wants
/// PathRegistry_GetPaths, which also heeds the environment.
class CPathRegistry {
public:
    /// A list that the file lacks stays as it was.
    bool Load(std::string* psError = nullptr);

    /// Replaces the file atomically. One that does not parse is kept aside first.
    bool Save() const;

    /// Empty when the list is.
    std::string GetRuntimePath() const;
    std::string GetConfigPath() const;
    std::string GetLogPath() const;

    /// The path moves to the front of its list.
    void SetRuntimePath(std::string_view svPath);
    void SetConfigPath(std::string_view svPath);
    void SetLogPath(std::string_view svPath);

    const std::vector<std::string>& GetRuntimePaths() const { return m_runtimePaths; }
    const std::vector<std::string>& GetExternalDrivers() const { return m_externalDrivers; }

private:
    std::vector<std::string> m_runtimePaths;
    std::vector<std::string> m_configPaths;
    std::vector<std::string> m_logPaths;
    std::vector<std::string> m_externalDrivers;
};

/// The user's own folder for the registry. Empty when the user has no home.
std::string PathRegistry_GetFolder();

/// VR_PATHREG_OVERRIDE, or the registry file in PathRegistry_GetFolder.
std::string PathRegistry_GetFilePath();

/// Fills the outputs that are not null. Each folder is the first there is of: its environment
/// variable (VR_OVERRIDE, VR_CONFIG_PATH, VR_LOG_PATH), its override, the registry's entry, and the
/// default (the runtime that this module lies in; the user's XDG folders).
///
/// No registry file is needed. One that is there and cannot be read fails the call, unless the
/// environment names every folder asked for. Never logs: the log finds its own folder here.
bool PathRegistry_GetPaths(std::string* psRuntimePath, std::string* psConfigPath,
                           std::string* psLogPath, const char* pchConfigOverride = nullptr,
                           const char* pchLogOverride = nullptr,
                           std::vector<std::string>* pExternalDrivers = nullptr);

/// One folder of PathRegistry_GetPaths; empty on failure. The folder need not exist.
std::string PathRegistry_GetRuntimePath();
std::string PathRegistry_GetConfigPath();
std::string PathRegistry_GetLogPath();

/// Folders of the runtime; empty when the runtime is unknown.
std::string PathRegistry_GetBinPath();
std::string PathRegistry_GetResourcesPath();

/// Where configuration and logs go unless something says otherwise. Empty without a home.
std::string GetUserConfigPath();
std::string GetUserLogPath();

/// The runtime that this module lies in, in "bin" or a folder below that.
std::string GetRuntimeInstallPath();

/// The text of a file in a config folder (empty: the one in force). Empty when it is missing.
std::string GetConfigFileContents(std::string_view svConfigFolder, std::string_view svFileName);
