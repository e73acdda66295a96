/*
 * Maps resource names to file paths, using a system root and named roots that a path selects with
 * a "{name}" prefix. Registration fills m_namedRoots, and ResolveResourcePath turns a name into a
 * path for both the loading and the path queries. The system root has to be set before names
 * without a prefix can be resolved. m_mutex guards the roots and is not recursive, so methods that
 * take it must not call each other while holding it.
 */
#include "vrcommon/resources/vrresources.h"

#include "vrcore/files.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

namespace {

constexpr const char* k_describedDrivers[] = {
    "htc", "oculus", "onyxahmd", "onyxacontroller", "veyra_controller", "gamepad"};

/// A path that starts with a slash starts at the root itself.
std::string JoinToRoot(const std::string& sRoot, const std::string& sDirectory,
                       std::string_view svPath) {
    // With root "/r" and directory "icons", "a.png" becomes "/r/icons/a.png" but "/a.png" becomes
    // "/r/a.png". The slash is cut off so that the rest joins as a relative path.
    if (svPath.starts_with('/') || svPath.starts_with('\\'))
        return FixPathSlashes(JoinPath(sRoot, svPath.substr(1)));
    return FixPathSlashes(sDirectory.empty() ? JoinPath(sRoot, svPath)
                                             : JoinPath3(sRoot, sDirectory, svPath));
}

void AppendFolders(std::vector<std::string>& folders, const std::string& sParent,
                   const std::string& sPrefix) {
    // Lists direct subfolders only and appends their names behind the prefix, without the parent's
    // path.
    for (CDirIterator entry(sParent); entry.Next();) {
        if (entry.IsDirectory())
            folders.push_back(sPrefix + entry.GetName());
    }
}

} // namespace

bool CVRResourcesLatest::SetSystemResourcePath(const std::string& sFolder) {
    // Comes before the lock because RegisterNamedPath takes the same mutex.
    RegisterNamedPath("system", sFolder);
    const std::lock_guard lock(m_mutex);
    m_sSystemRoot = sFolder;
    return true;
}

void CVRResourcesLatest::RegisterDriver(const std::string& sDriverName,
                                        const std::string& sInstallPath) {
    RegisterNamedPath(sDriverName, JoinPath(sInstallPath, "resources"));
}

void CVRResourcesLatest::RegisterDescribedDrivers(
    const std::function<bool(const char*)>& isDriverPresent) {
    // Names of absent drivers point into the system root, "{htc}" at its "devices/htc", so their
    // resources can still be found. The system root must be set by then, since RegisterNamedPath
    // refuses a folder that is not absolute. Present drivers are left to RegisterDriver.
    for (const char* pchDriver : k_describedDrivers) {
        if (!isDriverPresent(pchDriver))
            RegisterNamedPath(pchDriver, ResolveResourcePath(pchDriver, "devices"));
    }
}

uint32_t CVRResourcesLatest::LoadSharedResource(const char* pchName, char* pchBuffer,
                                                uint32_t unBufferSize) {
    const std::string sName = EmptyIfNull(pchName);
    // Any ".." in the name gives 0, even inside a file name such as "a..b.json". Callers such as
    // CFirmwareManifest::MergeFile take 0 to mean that there is no resource.
    if (sName.find("..") != std::string::npos)
        return 0;
    return ReadFileToBuffer(ResolveResourcePath(sName, {}), pchBuffer, unBufferSize);
}

uint32_t CVRResourcesLatest::GetResourceFullPath(const char* pchName, const char* pchDirectory,
                                                 char* pchBuffer, uint32_t unBufferSize) {
    return CopyStringToBuffer(ResolveResourcePath(EmptyIfNull(pchName), EmptyIfNull(pchDirectory)),
                              pchBuffer, unBufferSize);
}

std::string CVRResourcesLatest::ResolveResourcePath(const std::string& sPath,
                                                    const std::string& sDirectory) {
    const std::lock_guard lock(m_mutex);
    if (IsAbsolutePath(sPath)) {
        // "/icons/a.png" may as well be meant from the system root, which is asked second.
        const std::string sInRoot = JoinToRoot(m_sSystemRoot, {}, sPath);
        // The path as given wins if it exists. It is also the result when neither file exists, so
        // a caller's message shows what was asked for. sDirectory plays no part for absolute
        // paths.
        return !FileExists(sPath) && FileExists(sInRoot) ? sInRoot : sPath;
    }

    const size_t unClose = sPath.find('}');
    // A "{" without a closing brace is no prefix, and the whole text is taken as a relative path.
    if (!sPath.starts_with('{') || unClose == std::string::npos)
        return JoinToRoot(m_sSystemRoot, sDirectory, sPath);

    // In "{htc}/icons/a.png" the brace closes at index 4, so the name is the 3 characters from
    // index 1, "htc". The rest, "/icons/a.png", starts with a slash and skips sDirectory;
    // "{htc}a.png" would use it.
    const std::string sName = sPath.substr(1, unClose - 1);
    const auto it = m_namedRoots.find(sName);
    if (it == m_namedRoots.end()) {
        LogInfo("Could not find named path %s when loading %s\n", sName.c_str(), sPath.c_str());
        // The path comes back with its braces, unresolved, so a failed lookup shows up as a file
        // that cannot be opened.
        return sPath;
    }
    return JoinToRoot(it->second, sDirectory, sPath.substr(unClose + 1));
}

void CVRResourcesLatest::RegisterNamedPath(const std::string& sName,
                                           const std::string& sAbsoluteFolder) {
    const std::lock_guard lock(m_mutex);
    // The first folder registered for a name stays. Registering the same folder again is silent,
    // and a different one is only logged.
    if (const auto it = m_namedRoots.find(sName); it != m_namedRoots.end()) {
        if (it->second != sAbsoluteFolder) {
            LogInfo("Unable to register named resource path %s with '%s' because it is already "
                    "set to '%s'\n",
                    sName.c_str(), sAbsoluteFolder.c_str(), it->second.c_str());
        }
    } else if (IsAbsolutePath(sAbsoluteFolder)) {
        m_namedRoots[sName] = sAbsoluteFolder;
    } else {
        LogInfo("Unable to register named resource path %s with '%s' because that isn't an "
                "absolute path.\n",
                sName.c_str(), sAbsoluteFolder.c_str());
    }
}

void CVRResourcesLatest::ListResourceFolders(std::vector<std::string>* pFolders,
                                             const std::string& sDirectory) {
    const std::lock_guard lock(m_mutex);
    // Adds to the caller's list without clearing it. The system root's folders have no prefix;
    // those of named roots do, so an entry such as "{demo}hands" resolves to its folder when
    // passed back with the same directory. Once "system" is a named root, its folders are listed
    // in both forms.
    AppendFolders(*pFolders, JoinPath(m_sSystemRoot, sDirectory), {});
    for (const auto& [sName, sRoot] : m_namedRoots)
        AppendFolders(*pFolders, JoinPath(sRoot, sDirectory), "{" + sName + "}");
}

std::string GetRuntimeResourcesPath() {
    return JoinPath(GetRuntimeInstallPath(), "resources");
}
