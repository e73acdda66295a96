/*
 * Finds OpenXR API layer manifests by joining base folders with a fixed subfolder, listing the
 * JSON files there and turning each usable one into a record. The base folders come from the
 * user's folders or from the XDG variables with their defaults. Whether a record counts as enabled
 * depends on its kind, on an environment variable and on a separate JSON file of switches, which
 * the last functions read and rewrite. That file is read afresh for each question, so a change
 * shows up in the next listing.
 */
#include "vrcommon/openxr/apilayers.h"

#include "os/files.h"
#include "os/folders.h"
#include "os/system.h"
#include "vrcore/environment.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr char k_pchLayerFolder[] = "openxr/1/api_layers";

/// The folders of a colon-separated variable, or its default when it is unset or empty.
std::vector<std::string> FoldersOf(const char* pchVariable, std::vector<std::string> defaults) {
    std::vector<std::string> folders =
        SplitString(GetEnvironmentVariableAsString(pchVariable), ':');
    // Drops empty parts before the test for emptiness: "/a::/b" gives two folders, and a value of
    // ":" counts as unset and gives the defaults.
    std::erase(folders, std::string());
    return folders.empty() ? std::move(defaults) : folders;
}

// The order of the result is the order in which layers are later listed, so it must stay that of
// the loader.
std::vector<std::string> GetBaseFolders(bool bMachineScope) {
    if (!bMachineScope) {
        std::vector<std::string> folders;
        // An unknown folder comes back empty. Joined with the subfolder it would turn into a
        // relative path, so it is left out.
        for (const std::string& sFolder : {os::GetConfigFolder(), os::GetDataFolder()}) {
            if (!sFolder.empty())
                folders.push_back(sFolder);
        }
        return folders;
    }
    std::vector<std::string> folders =
        FoldersOf("XDG_CONFIG_DIRS", {os::GetSystemPath("/etc/xdg")});
    folders.push_back(os::GetSystemPath("/etc"));
    for (std::string& sFolder : FoldersOf("XDG_DATA_DIRS", {os::GetSystemPath("/usr/local/share"),
                                                            os::GetSystemPath("/usr/share")}))
        folders.push_back(std::move(sFolder));
    return folders;
}

/// A member that the manifest must have, with text in it; else a log line and null.
std::optional<std::string> ReadRequiredText(const Json::Value& layer, const std::string& sPath,
                                            const char* pchMember) {
    // Missing and empty are told apart only for the log; the caller gets null in both cases and
    // drops the manifest.
    if (!JsonHasMember(layer, pchMember)) {
        LogWithLevel(LogLevel_Error, "%s is not a valid api layer json. Missing %s member.",
                     sPath.c_str(), pchMember);
        return std::nullopt;
    }
    std::string sText = JsonGetString(layer, pchMember);
    if (sText.empty()) {
        LogWithLevel(LogLevel_Error, "%s contains an empty %s", sPath.c_str(), pchMember);
        return std::nullopt;
    }
    return sText;
}

// Gives null, after a log line, for a file that cannot be read or lacks the object, the name or
// the description. One bad manifest therefore costs its own layer and not the rest of the folder.
std::optional<ApiLayer_t> ReadManifest(const std::string& sPath, bool bImplicit) {
    Json::Value manifest;
    if (Json_ReadFile(sPath, manifest) != JsonResult_Ok) {
        LogWithLevel(LogLevel_Error, "Unable to enumerate registry key values: %s",
                     StripFilename(sPath).c_str());
        return std::nullopt;
    }
    if (!JsonMember(manifest, "api_layer").isObject()) {
        LogWithLevel(LogLevel_Error, "%s is not a valid api layer json. Missing %s member.",
                     sPath.c_str(), "api_layer");
        return std::nullopt;
    }
    const Json::Value& layer = JsonMember(manifest, "api_layer");
    ApiLayer_t record{.sManifestPath = sPath, .bImplicit = bImplicit};
    const auto sName = ReadRequiredText(layer, sPath, "name");
    if (!sName)
        return std::nullopt;
    const auto sDescription = ReadRequiredText(layer, sPath, "description");
    if (!sDescription)
        return std::nullopt;
    record.sName = *sName;
    record.sDescription = *sDescription;
    // Unlike the name and the description, this member is not needed for a record: its absence is
    // logged and the layer is kept with an empty variable name.
    if (JsonHasMember(layer, "disable_environment"))
        record.sDisableEnvironment = JsonGetString(layer, "disable_environment");
    else
        LogWithLevel(LogLevel_Error, "%s is not a valid api layer json. Missing %s member.",
                     sPath.c_str(), "disable_environment");
    // The variable's mere presence disables the layer, whatever its value, so "0" or an empty text
    // has the same effect as "1". The empty name is ruled out first, since it names no variable.
    const bool bDisabledHere = !record.sDisableEnvironment.empty() &&
                               std::getenv(record.sDisableEnvironment.c_str()) != nullptr;
    // An explicit layer is never marked enabled here, because an application has to ask for it by
    // name.
    record.bEnabled = bImplicit && !bDisabledHere && !IsApiLayerSwitchedOff(sPath);
    return record;
}

Json::Value ReadSwitches() {
    Json::Value switches;
    // The result is not needed: a file that is missing or does not hold an object leads to the
    // empty object below, which means that nothing is switched off.
    Json_ReadFile(GetApiLayerSwitchesPath(), switches);
    return switches.isObject() ? switches : Json::Value(Json::objectValue);
}

} // namespace

std::vector<std::string> GetApiLayerFolders(bool bImplicit, bool bMachineScope) {
    std::vector<std::string> folders;
    for (const std::string& sBase : GetBaseFolders(bMachineScope))
        folders.push_back(
            JoinPath3(sBase, k_pchLayerFolder, bImplicit ? "implicit.d" : "explicit.d"));
    return folders;
}

bool ListApiLayers(std::vector<ApiLayer_t>& layers, bool bImplicit, bool bMachineScope) {
    const std::vector<std::string> folders = GetApiLayerFolders(bImplicit, bMachineScope);
    bool bAnyFolder = false;
    size_t unManifests = 0;
    for (const std::string& sFolder : folders) {
        // A folder that cannot be listed is passed over, as it is normal for some of them not to
        // exist.
        const auto names = os::ListFolder(sFolder, "*.json");
        if (!names)
            continue;
        bAnyFolder = true;
        for (const std::string& sName : *names) {
            // Counted before it is read, so a folder whose manifests are all invalid still makes
            // the call succeed, with no layer appended.
            ++unManifests;
            if (auto layer = ReadManifest(JoinPath(sFolder, sName), bImplicit))
                layers.push_back(*std::move(layer));
        }
    }
    const std::string sFolders = JoinStrings(folders, ":");
    if (!bAnyFolder) {
        LogWithLevel(LogLevel_Error, "Unable to open registry key for read: %s", sFolders.c_str());
        return false;
    }
    if (unManifests == 0) {
        LogWithLevel(LogLevel_Warning, "Unable to query registry key info: %s", sFolders.c_str());
        return false;
    }
    return true;
}

std::vector<ApiLayer_t> ListAllApiLayers() {
    std::vector<ApiLayer_t> layers;
    // The results of the single calls are ignored, since a scope without layers must not stop the
    // others.
    for (const bool bImplicit : {true, false}) {
        for (const bool bMachineScope : {true, false})
            ListApiLayers(layers, bImplicit, bMachineScope);
    }
    return layers;
}

std::string GetApiLayerSwitchesPath() {
    const std::string sConfig = os::GetConfigFolder();
    return sConfig.empty() ? "" : JoinPath(sConfig, "lumetra/openxr_api_layers.json");
}

bool IsApiLayerSwitchedOff(const std::string& sManifestPath) {
    return JsonGetBool(JsonMember(ReadSwitches(), "switched_off"), sManifestPath);
}

// Changes one entry and writes the whole document back, so that the other layers' switches
// survive. Only switched-off layers have an entry; switching one on removes it.
bool SetApiLayerSwitchedOff(const std::string& sManifestPath, bool bOff) {
    Json::Value switches = ReadSwitches();
    Json::Value& off = switches["switched_off"];
    // Indexing adds a null member when there was none. That, or a value of another type, is
    // replaced with an object, as the lines below use it by key. The reference points into the
    // document, so the edits are part of what is written.
    if (!off.isObject())
        off = Json::Value(Json::objectValue);
    if (bOff)
        off[sManifestPath] = true;
    else
        off.removeMember(sManifestPath);
    std::string sReason;
    if (!Json_WriteFile(GetApiLayerSwitchesPath(), switches, &sReason)) {
        LogWithLevel(LogLevel_Error, "Unable to save %s: %s", GetApiLayerSwitchesPath().c_str(),
                     sReason.c_str());
        return false;
    }
    return true;
}
