/*
 * Finds the manifest that is active for OpenXR and tells whose runtime it belongs to.
 * CheckActiveOpenXRRuntime gets the path from ReadActiveOpenXRRuntimePath, compares it with this
 * installation's manifest, and reads the file only when the two differ. Nothing is kept between
 * calls.
 */
#include "vrcore/openxrregistry.h"

#include "os/files.h"
#include "os/folders.h"
#include "os/system.h"
#include "vrcore/environment.h"
#include "vrcore/json.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

std::string ReadActiveOpenXRRuntimePath() {
    std::vector<std::string> folders =
        SplitString(GetEnvironmentVariableAsString("XDG_CONFIG_DIRS"), ':');
    if (folders.empty())
        folders.push_back(os::GetSystemPath("/etc/xdg"));
    // The user's folder goes before the machine's and /etc after them, because the loop below
    // stops at the first file that resolves.
    folders.insert(folders.begin(), os::GetConfigFolder());
    folders.push_back(os::GetSystemPath("/etc"));

    for (const std::string& sFolder : folders) {
        if (auto sPath = os::ResolvePath(JoinPath(sFolder, "openxr/1/active_runtime.json")))
            return *std::move(sPath);
    }
    return {};
}

std::string GetOwnOpenXRRuntimeManifestPath() {
    const std::string sRuntime = PathRegistry_GetRuntimePath();
    return sRuntime.empty() ? "" : JoinPath(sRuntime, "quarnxr_linux64.json");
}

EActiveOpenXRRuntime CheckActiveOpenXRRuntime(std::string* psName) {
    // Cleared first, so that a name is left only for another installation or runtime.
    if (psName)
        psName->clear();
    const std::string sActive = ReadActiveOpenXRRuntimePath();
    if (sActive.empty())
        return EActiveOpenXRRuntime::None;
    // Both paths have their links resolved, so a link to the own manifest counts as this
    // installation too.
    if (const auto sOwn = os::ResolvePath(GetOwnOpenXRRuntimeManifestPath());
        sOwn && *sOwn == sActive)
        return EActiveOpenXRRuntime::ThisInstallation;

    Json::Value manifest;
    if (Json_ReadFile(sActive, manifest) != JsonResult_Ok ||
        !JsonMember(manifest, "runtime").isObject()) {
        return EActiveOpenXRRuntime::Unreadable;
    }
    const Json::Value& runtime = JsonMember(manifest, "runtime");
    if (psName) {
        *psName = JsonGetString(runtime, "name");
        // A manifest that gives no name is known by its file: /x/foo.json becomes foo.
        if (psName->empty())
            *psName = GetFileName(StripExtension(sActive));
    }
    return JsonGetBool(runtime, "KESTRUM_runtime_is_lumetra")
               ? EActiveOpenXRRuntime::OtherInstallation
               : EActiveOpenXRRuntime::OtherRuntime;
}
