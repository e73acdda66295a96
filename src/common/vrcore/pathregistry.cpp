/*
 * Decides where the runtime, the configuration, the logs and further drivers lie. CPathRegistry
 * loads and saves the lists as a JSON file, and PathRegistry_GetPaths combines a fresh load of
 * them with environment variables, the caller's overrides and defaults. The functions for a single
 * folder go through PathRegistry_GetPaths, so each call reads the file again and sees changes made
 * meanwhile. An empty string stands for an unknown folder, and Below passes it on.
 */
#include "vrcore/pathregistry.h"

#include "os/folders.h"
#include "vrcore/environment.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/processlog.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int32_t k_nFileVersion = 1;

std::string FirstOf(const std::vector<std::string>& paths) {
    return paths.empty() ? std::string() : paths.front();
}

/// Empty when the folder is.
std::string Below(const std::string& sFolder, std::string_view svName) {
    // For an empty folder JoinPath would return the bare name, which would then be looked up in
    // the working directory.
    return sFolder.empty() ? sFolder : JoinPath(sFolder, svName);
}

// Builds the list anew with svPath in front and skips entries that differ from a kept one only by
// trailing slashes: putting /b before {/a, /b/} gives {/b, /a}.
void PushFrontUniquePath(std::vector<std::string>& paths, std::string_view svPath) {
    std::vector<std::string> unique{StripTrailingSlashes(svPath)};
    for (const std::string& sPath : paths) {
        const auto isSame = [&](const std::string& sKept) {
            return StripTrailingSlashes(sKept) == StripTrailingSlashes(sPath);
        };
        if (std::ranges::none_of(unique, isSame))
            unique.push_back(sPath);
    }
    paths = std::move(unique);
}

void ReadList(const Json::Value& document, const char* pchKey, std::vector<std::string>& paths) {
    const Json::Value& list = JsonMember(document, pchKey);
    // Only an array replaces the list. A null node keeps the old one silently, and anything else
    // keeps it with a warning.
    if (list.isArray())
        paths = JsonAsStrings(list);
    else if (!list.isNull())
        GetProcessLog()->LogEarly(LogLevel_Warning, "VR Path Registry node %s is not an array\n",
                                  pchKey);
}

// An empty list becomes null, which ReadList passes over without a warning.
Json::Value WriteList(const std::vector<std::string>& paths) {
    return paths.empty() ? Json::Value() : StringsToJson(paths);
}

/// Returns what is wrong; empty on success.
std::string ReadRegistryFile(const std::string& sPath, Json::Value& document) {
    if (sPath.empty())
        return "Unable to determine VR Path Registry filename";
    // Meant for a file that parses but holds something else, such as an array.
    std::string sError = "it is no JSON object";
    const EJsonResult eResult = Json_ReadFile(sPath, document, &sError);
    if (eResult == JsonResult_FileMissing)
        return "Unable to read VR Path Registry from " + sPath;
    return document.isObject() ? "" : "Unable to parse " + sPath + ": " + sError;
}

/// One of the three folders, and where it may come from.
struct FolderRequest_t {
    // Null when the caller does not ask for this folder.
    std::string* psOutput;
    const char* pchVariable;
    const char* pchOverride;
    std::string (CPathRegistry::*pfnRegistered)() const;
    std::string (*pfnDefault)();
};

} // namespace

bool CPathRegistry::Load(std::string* psError) {
    Json::Value document;
    // A failed read returns before any list is touched, so the object keeps what it had.
    if (std::string sError = ReadRegistryFile(PathRegistry_GetFilePath(), document);
        !sError.empty()) {
        if (psError)
            *psError = std::move(sError);
        return false;
    }
    ReadList(document, "runtime", m_runtimePaths);
    ReadList(document, "config", m_configPaths);
    ReadList(document, "log", m_logPaths);
    ReadList(document, "external_drivers", m_externalDrivers);
    return true;
}

bool CPathRegistry::Save() const {
    const std::string sPath = PathRegistry_GetFilePath();
    if (sPath.empty())
        return false;
    // The path may come from the environment and be relative, so it is made absolute before its
    // folder is cut out and created.
    const std::string sFolder = StripFilename(MakeAbsolutePath(sPath, GetWorkingDirectory()));
    if (!CreateDirectoryRecursive(sFolder)) {
        GetProcessLog()->LogEarly(LogLevel_Error, "Unable to create path registry directory %s\n",
                                  sFolder.c_str());
        return false;
    }

    // Built from the four lists alone, not merged with what the file holds.
    Json::Value document;
    document["jsonid"] = "pathledger";
    document["version"] = k_nFileVersion;
    document["runtime"] = WriteList(m_runtimePaths);
    document["config"] = WriteList(m_configPaths);
    document["log"] = WriteList(m_logPaths);
    document["external_drivers"] = WriteList(m_externalDrivers);

    // A damaged file may hold the only record of the user's drivers.
    Json::Value existing;
    // ReadRegistryFile reports a missing file as an error too, so existence is tested first: a
    // first save has nothing to keep aside.
    const bool bDamaged = FileExists(sPath) && !ReadRegistryFile(sPath, existing).empty();
    // This reason holds when keeping the file aside fails, in which case the write is not even
    // tried. Json_WriteFile gets the string for a reason of its own.
    std::string sReason = "the damaged file cannot be kept aside";
    if ((bDamaged && KeepFileAside(sPath).empty()) || !Json_WriteFile(sPath, document, &sReason)) {
        GetProcessLog()->LogEarly(LogLevel_Error, "Unable to write VR path registry to %s: %s\n",
                                  sPath.c_str(), sReason.c_str());
        return false;
    }
    return true;
}

std::string CPathRegistry::GetRuntimePath() const {
    return FirstOf(m_runtimePaths);
}

std::string CPathRegistry::GetConfigPath() const {
    return FirstOf(m_configPaths);
}

std::string CPathRegistry::GetLogPath() const {
    return FirstOf(m_logPaths);
}

void CPathRegistry::SetRuntimePath(std::string_view svPath) {
    PushFrontUniquePath(m_runtimePaths, svPath);
}

void CPathRegistry::SetConfigPath(std::string_view svPath) {
    PushFrontUniquePath(m_configPaths, svPath);
}

void CPathRegistry::SetLogPath(std::string_view svPath) {
    PushFrontUniquePath(m_logPaths, svPath);
}

std::string PathRegistry_GetFolder() {
    return Below(os::GetConfigFolder(), "tandril");
}

std::string PathRegistry_GetFilePath() {
    // A variable that is unset or empty leads to the usual file; otherwise its value is the whole
    // path, file name included.
    const std::string sOverride = GetEnvironmentVariableAsString("VR_PATHREG_OVERRIDE");
    return sOverride.empty() ? Below(PathRegistry_GetFolder(), "tandrilpaths.vrpath") : sOverride;
}

bool PathRegistry_GetPaths(std::string* psRuntimePath, std::string* psConfigPath,
                           std::string* psLogPath, const char* pchConfigOverride,
                           const char* pchLogOverride, std::vector<std::string>* pExternalDrivers) {
    CPathRegistry registry;
    std::string sError;
    // A missing file is normal: the lists stay empty and the defaults apply. Only a file that
    // exists and fails to load counts as damaged.
    const bool bDamaged = !registry.Load(&sError) && FileExists(PathRegistry_GetFilePath());
    if (pExternalDrivers)
        *pExternalDrivers = registry.GetExternalDrivers();

    const FolderRequest_t requests[] = {
        {psRuntimePath, "VR_OVERRIDE", nullptr, &CPathRegistry::GetRuntimePath,
         GetRuntimeInstallPath},
        {psConfigPath, "VR_CONFIG_PATH", pchConfigOverride, &CPathRegistry::GetConfigPath,
         GetUserConfigPath},
        {psLogPath, "VR_LOG_PATH", pchLogOverride, &CPathRegistry::GetLogPath, GetUserLogPath}};

    // When no folder is asked for, the driver list is all that is left to want, and only the file
    // can give it.
    bool bNeedsRegistry = !psRuntimePath && !psConfigPath && !psLogPath;
    for (const FolderRequest_t& request : requests) {
        if (!request.psOutput)
            continue;
        std::string sPath = GetEnvironmentVariableAsString(request.pchVariable);
        // Only the environment lifts the need for the file. With a damaged file and an override
        // from the caller, the folder is filled in, yet the call fails.
        bNeedsRegistry |= sPath.empty();
        if (sPath.empty())
            sPath = EmptyIfNull(request.pchOverride);
        if (sPath.empty())
            sPath = (registry.*request.pfnRegistered)();
        // With a damaged file the folder stays empty, because the default might differ from the
        // entry that could not be read.
        if (sPath.empty() && !bDamaged)
            sPath = request.pfnDefault();
        *request.psOutput = FixPathSlashes(sPath);
    }

    if (bDamaged && bNeedsRegistry)
        GetProcessLog()->LogEarly(LogLevel_Error, "%s\n", sError.c_str());
    return !bDamaged || !bNeedsRegistry;
}

std::string PathRegistry_GetRuntimePath() {
    std::string sPath;
    // The result may be ignored, since failure leaves sPath empty: with no variable set, a damaged
    // file yields neither an entry nor the default.
    PathRegistry_GetPaths(&sPath, nullptr, nullptr);
    return sPath;
}

std::string PathRegistry_GetConfigPath() {
    std::string sPath;
    PathRegistry_GetPaths(nullptr, &sPath, nullptr);
    return sPath;
}

std::string PathRegistry_GetLogPath() {
    std::string sPath;
    PathRegistry_GetPaths(nullptr, nullptr, &sPath);
    return sPath;
}

std::string PathRegistry_GetBinPath() {
    return Below(PathRegistry_GetRuntimePath(), "bin/linux64");
}

std::string PathRegistry_GetResourcesPath() {
    return Below(PathRegistry_GetRuntimePath(), "resources");
}

std::string GetUserConfigPath() {
    return Below(PathRegistry_GetFolder(), "config");
}

std::string GetUserLogPath() {
    return Below(os::GetStateFolder(), "tandril/logs");
}

// Climbs from this module's folder to the one that holds "bin": /rt/bin/linux64/prog takes "../.."
// and /rt/bin/prog takes "..", and both give /rt.
std::string GetRuntimeInstallPath() {
    std::string sFolder = StripFilename(GetThisModulePath());
    // The web helper lies one folder deeper than the other programs: "bin/webshell/linux64", and
    // so does its extension, which web processes load: "bin/linux64/webextensions".
    if (GetFileName(StripFilename(sFolder)) == "webshell" ||
        GetFileName(sFolder) == "webextensions")
        sFolder = StripFilename(sFolder);
    // MakeAbsolutePath leaves a separator at the end after a closing "..", hence the stripping.
    return StripTrailingSlashes(MakeAbsolutePath(
        StringEqualsIgnoreCase(GetFileName(sFolder), "bin") ? ".." : "../..", sFolder));
}

// A folder given by the caller is used without reading the registry.
std::string GetConfigFileContents(std::string_view svConfigFolder, std::string_view svFileName) {
    const std::string sFolder =
        svConfigFolder.empty() ? PathRegistry_GetConfigPath() : std::string(svConfigFolder);
    return ReadTextFile(Below(sFolder, svFileName));
}
