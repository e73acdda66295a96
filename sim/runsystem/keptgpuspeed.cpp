#include "runsystem/keptgpuspeed.h"

#include "os/process.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"

namespace {

constexpr char k_pchSection[] = "GpuSpeed";

std::string GetKeptFile() {
    return JoinPath(StripFilename(os::GetExecutablePath()), "../gpuspeed.json");
}

std::string GetSettingsFile() {
    return JoinPath(PathRegistry_GetConfigPath(), "lumetra.vrsettings");
}

/// The measured speeds and what they belong to. The section's other keys are the user's choices.
bool IsMeasurement(const std::string& sKey) {
    return sKey.starts_with("gpuSpeed");
}

} // namespace

void CopyGpuSpeed(const std::string& sFrom, const std::string& sTo) {
    Json::Value from, to;
    if (Json_ReadFile(sFrom, from) != JsonResult_Ok || !JsonMember(from, k_pchSection).isObject())
        return;
    const EJsonResult eRead = Json_ReadFileOrKeepAside(sTo, to);
    // Still there unread: no regular file, which is the user's to mend, or one that could not be
    // moved aside. Either way nothing is written over it.
    if (eRead == JsonResult_FileMissing && FileExists(sTo))
        return;
    if (eRead == JsonResult_Ok && !to.isObject() && !to.isNull()) {
        LogWithLevel(LogLevel_Error, "%s holds no JSON object\n", sTo.c_str());
        if (KeepDamagedFileAside(sTo).empty())
            return;
    }
    if (!to.isObject())
        to = Json::Value(Json::objectValue);

    Json::Value& section = JsonMakeMember(to, k_pchSection);
    for (const std::string& sKey : JsonAsObject(section).getMemberNames()) {
        if (IsMeasurement(sKey))
            section.removeMember(sKey);
    }
    const Json::Value& measured = from[k_pchSection];
    for (const std::string& sKey : measured.getMemberNames()) {
        if (IsMeasurement(sKey))
            section[sKey] = measured[sKey];
    }
    Json_WriteFile(sTo, to);
}

void RestoreGpuSpeed() {
    CopyGpuSpeed(GetKeptFile(), GetSettingsFile());
}

void KeepGpuSpeed() {
    CopyGpuSpeed(GetSettingsFile(), GetKeptFile());
}
