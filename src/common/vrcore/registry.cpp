/*
 * Keeps keys and values in one JSON file: each top-level member is a key whose name is its whole
 * path, so subkeys are found by comparing names and not by descending into objects. The functions
 * hold nothing in memory between calls and read the file anew. Names are compared in normalized
 * form, but a change keeps the spelling already in the file. Only writing takes the lock on the
 * folder.
 */
#include "vrcore/registry.h"

#include "os/files.h"
#include "os/folders.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <set>

namespace {

std::string Normalize(std::string_view svName) {
    return StringToLower(StripTrailingSlashes(FixPathSlashes(svName)));
}

/// The name as the object spells it, or as given when the object lacks it.
std::string FindSpelling(const Json::Value& object, std::string_view svName) {
    for (const std::string& sMember : JsonAsObject(object).getMemberNames()) {
        if (Normalize(sMember) == Normalize(svName))
            return sMember;
    }
    return std::string(svName);
}

} // namespace

std::string GetRegistryFilePath() {
    const std::string sFolder = os::GetConfigFolder();
    return sFolder.empty() ? "" : JoinPath3(sFolder, "lumetra", "registry.json");
}

Json::Value RegistryGetKey(std::string_view svKey) {
    Json::Value registry;
    Json_ReadFile(GetRegistryFilePath(), registry);
    const Json::Value& key = JsonMember(registry, FindSpelling(registry, svKey));
    return key.isObject() ? key : Json::Value();
}

std::optional<std::vector<std::string>> RegistryListSubkeys(std::string_view svKey) {
    Json::Value registry;
    if (Json_ReadFile(GetRegistryFilePath(), registry) == JsonResult_ParseError)
        return std::nullopt;
    // The final slash keeps "a/bc" from passing as a subkey of "a/b". With the prefix "a/b/",
    // "a/b/c" counts, and "a/b/c/d" does not, because another slash follows the prefix.
    const std::string sPrefix = Normalize(svKey) + "/";
    std::set<std::string> names;
    for (const std::string& sMember : JsonAsObject(registry).getMemberNames()) {
        const std::string sNormal = Normalize(sMember);
        if (sNormal.size() > sPrefix.size() && sNormal.starts_with(sPrefix) &&
            sNormal.find('/', sPrefix.size()) == std::string::npos)
            names.insert(StripTrailingSlashes(FixPathSlashes(sMember)).substr(sPrefix.size()));
    }
    return std::vector<std::string>(names.begin(), names.end());
}

Json::Value RegistryGetValue(std::string_view svKey, std::string_view svName) {
    const Json::Value key = RegistryGetKey(svKey);
    return JsonMember(key, FindSpelling(key, svName));
}

std::optional<std::string> RegistryGetString(std::string_view svKey, std::string_view svName) {
    const Json::Value value = RegistryGetValue(svKey, svName);
    return value.isString() ? std::optional(value.asString()) : std::nullopt;
}

bool RegistrySetValue(std::string_view svKey, std::string_view svName, const Json::Value& value) {
    const std::string sPath = GetRegistryFilePath();
    CreateDirectoryRecursive(StripFilename(sPath));
    // Held from the read to the write, or two processes could each write back a copy that lacks
    // the other's change.
    const auto lock = os::LockPath(StripFilename(sPath));
    if (!lock)
        return false;

    Json::Value registry;
    // A missing file starts an empty registry. One that is still there after a failed read is left
    // alone, since writing would replace its contents.
    if (Json_ReadFileOrKeepAside(sPath, registry) != JsonResult_Ok && FileExists(sPath))
        return false;

    Json::Value& key = JsonMakeMember(registry, FindSpelling(registry, svKey));
    const std::string sName = FindSpelling(key, svName);
    JsonMakeMember(key, sName) = value;
    // Null stands for deletion. The key itself stays, even when this was its last value.
    if (value.isNull())
        key.removeMember(sName);
    return Json_WriteFile(sPath, registry);
}

bool RegistryDeleteValue(std::string_view svKey, std::string_view svName) {
    return RegistryGetValue(svKey, svName).isNull() || RegistrySetValue(svKey, svName, {});
}
