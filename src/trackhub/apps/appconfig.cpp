/*
 * Keeps the manifest list and each application's options as JSON files in the config folder. Each
 * load reads its file afresh and each save goes through one helper that logs a failure and returns
 * false, so no state is cached between calls.
 */
#include "trackhub/apps/appconfig.h"

#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/log.h"

namespace {

// The read's result is not passed on: root starts as a null value, and callers take missing
// members as defaults.
Json::Value Load(const std::string& sPath) {
    Json::Value root;
    Json_ReadFileOrKeepAside(sPath, root);
    return root;
}

bool Save(const std::string& sPath, const Json::Value& root) {
    std::string sReason;
    const bool bSaved = Json_WriteFile(sPath, root, &sReason);
    if (!bSaved)
        LogWithLevel(LogLevel_Error, "Unable to write %s: %s\n", sPath.c_str(), sReason.c_str());
    return bSaved;
}

} // namespace

void CAppConfig::RemoveAbandonedSaves() const {
    // The leading colons are needed: the unqualified name would find this method, which takes no
    // argument.
    if (const int nRemoved = ::RemoveAbandonedSaves(GetListPath()))
        LogInfo("Removed %d files that killed saves of %s left\n", nRemoved, GetListPath().c_str());
}

std::vector<std::string> CAppConfig::LoadManifestPaths() const {
    return JsonAsStrings(JsonMember(Load(GetListPath()), "manifest_paths"));
}

bool CAppConfig::SaveManifestPaths(const std::vector<std::string>& paths) const {
    // Read again before writing so that other members of the file survive the save.
    Json::Value root = Load(GetListPath());
    JsonMakeMember(root, "manifest_paths") = StringsToJson(paths);
    return Save(GetListPath(), root);
}

AppOptions_t CAppConfig::LoadOptions(const std::string& sKey) const {
    const Json::Value root = Load(GetOptionsPath(sKey));
    AppOptions_t options;
    options.set_autolaunch(JsonGetBool(root, "autolaunch"));
    // A missing time reads as 0, and the field then stays unset instead of holding 0.
    if (const uint64_t ulTime = JsonGetUint64(root, "last_launch_time"))
        options.set_last_launch_time(ulTime);
    for (const std::string& sType : JsonAsStrings(JsonMember(root, "mime_types")))
        options.add_default_mime_types()->set_mime_type(sType);
    return options;
}

bool CAppConfig::SaveOptions(const std::string& sKey, const AppOptions_t& options) const {
    // Starts empty, unlike the manifest list: the file is replaced by just these three members.
    Json::Value root;
    root["autolaunch"] = options.autolaunch();
    // Written as decimal text, so 1700000000 becomes "1700000000".
    root["last_launch_time"] = std::to_string(options.last_launch_time());
    Json::Value& types = root["mime_types"] = Json::arrayValue;
    for (const CVRMsg_MimeType& type : options.default_mime_types())
        types.append(type.mime_type());
    return Save(GetOptionsPath(sKey), root);
}
