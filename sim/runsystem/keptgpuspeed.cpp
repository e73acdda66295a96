#include "runsystem/keptgpuspeed.h"

#include "os/process.h"
#include "vrcore/json.h"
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

void CopySection(const std::string& sFrom, const std::string& sTo) {
    Json::Value from, to;
    if (Json_ReadFile(sFrom, from) != JsonResult_Ok || !from.isObject() ||
        !from.isMember(k_pchSection)) {
        return;
    }
    to[k_pchSection] = from[k_pchSection];
    Json_WriteFile(sTo, to);
}

} // namespace

void RestoreGpuSpeed() {
    CopySection(GetKeptFile(), GetSettingsFile());
}

void KeepGpuSpeed() {
    CopySection(GetSettingsFile(), GetKeptFile());
}
