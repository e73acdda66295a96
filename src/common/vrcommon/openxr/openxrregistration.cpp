/*
 * Registers this installation with the OpenXR loader through two files in the user's config
 * folder: a JSON list of the available runtimes and a symbolic link to the active one. Both paths
 * begin by finding this installation's manifest and the folder, and give up before they touch a
 * file if either is unknown. The list is read, extended and written back, while the link is built
 * under another name and then renamed into place.
 */
#include "vrcommon/openxr/openxrregistration.h"

#include "os/files.h"
#include "os/folders.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/openxrregistry.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

std::string GetOpenXRFolder() {
    const std::string sConfig = os::GetConfigFolder();
    return sConfig.empty() ? "" : JoinPath(sConfig, "openxr/1");
}

/// This installation's manifest, when it can be named and is there.
std::string FindOwnManifest(const char* pchWhat) {
    const std::string sManifest = GetOwnOpenXRRuntimeManifestPath();
    if (sManifest.empty()) {
        LogWithLevel(LogLevel_Error,
                     "[Oxrtools] Unable to %s: the runtime's folder is unknown, the path "
                     "registry could not be read\n",
                     pchWhat);
        return {};
    }
    // Checked here because a symbolic link can be made to a path that does not exist, and would
    // then name a runtime that cannot be loaded.
    if (!FileExists(sManifest)) {
        LogWithLevel(LogLevel_Error, "[Oxrtools] Unable to %s: there is no manifest at %s\n",
                     pchWhat, sManifest.c_str());
        return {};
    }
    return sManifest;
}

/// A link made beside the target and renamed over it.
os::CStatus ReplaceLink(const std::string& sTarget, const std::string& sLinkPath) {
    if (const os::CStatus status = os::CreateFolders(StripFilename(sLinkPath)); !status)
        return status;
    // The process id keeps two processes from using the same temporary name: process 4321 makes
    // "active_runtime.json.4321.tmp". It lies in the same folder because rename works only within
    // one file system.
    const std::string sTemporary = sLinkPath + "." + std::to_string(ProcessGetCurrentId()) + ".tmp";
    // Removes what an earlier process with the same id may have left, since symlink fails when the
    // name exists. That there is usually nothing to remove is no error.
    unlink(sTemporary.c_str());
    if (symlink(sTarget.c_str(), sTemporary.c_str()) != 0)
        return os::CStatus(os::CError(errno));
    // Replaces the link itself and not the file it points to, in one step, so there is no moment
    // without an active runtime.
    if (rename(sTemporary.c_str(), sLinkPath.c_str()) != 0) {
        // Saved first, because unlink may change errno.
        const int nError = errno;
        unlink(sTemporary.c_str());
        return os::CStatus(os::CError(nError));
    }
    return {};
}

} // namespace

std::string GetOpenXRAvailableRuntimesPath() {
    const std::string sFolder = GetOpenXRFolder();
    return sFolder.empty() ? "" : JoinPath(sFolder, "available_runtimes.json");
}

bool RegisterOpenXRAvailableRuntime() {
    const std::string sManifest = FindOwnManifest("register the available OpenXR runtime");
    const std::string sList = GetOpenXRAvailableRuntimesPath();
    if (sManifest.empty() || sList.empty())
        return false;

    Json::Value runtimes(Json::objectValue);
    // Whatever the failed read left in the value is thrown away, and the list starts empty. The
    // object type is needed for the access by key below.
    if (Json_ReadFileOrKeepAside(sList, runtimes) != JsonResult_Ok || !runtimes.isObject())
        runtimes = Json::Value(Json::objectValue);
    // The manifest's path is the key, so registering again overwrites the same entry and adds no
    // duplicate.
    runtimes[sManifest] = 0;
    std::string sReason;
    if (!Json_WriteFile(sList, runtimes, &sReason)) {
        LogWithLevel(LogLevel_Error,
                     "[Oxrtools] Unable to write into the OpenXR available runtimes list %s: %s\n",
                     sList.c_str(), sReason.c_str());
        return false;
    }
    return true;
}

bool SetActiveOpenXRRuntime() {
    // Asked before the manifest is looked up, so a repeated call leaves the link untouched.
    if (CheckActiveOpenXRRuntime() == EActiveOpenXRRuntime::ThisInstallation) {
        LogInfo("[Oxrtools] Aborting attempt to set Lumetra as the active runtime, it is already "
                "set.\n");
        return true;
    }
    const std::string sManifest = FindOwnManifest("set the active OpenXR runtime");
    const std::string sFolder = GetOpenXRFolder();
    if (sManifest.empty() || sFolder.empty())
        return false;

    const std::string sActive = JoinPath(sFolder, "active_runtime.json");
    if (const os::CStatus status = ReplaceLink(sManifest, sActive); !status) {
        LogWithLevel(LogLevel_Error, "[Oxrtools] Unable to write the OpenXR ActiveRuntime %s %d\n",
                     sActive.c_str(), status.Error().Code());
        return false;
    }
    return true;
}
