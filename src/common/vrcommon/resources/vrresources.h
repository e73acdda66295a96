#pragma once

#include "tandril/internal/resourcesinternal.h"

#include <functional>
#include <map>
#include <mutex>

/// Turns resource paths into file paths, on any thread. "icons/a.png" lies in the runtime's
/// resources, and "{root}/icons/a.png" in the folder registered under that name.
class CVRResourcesLatest final : public vr::IVRResources, public vr::IVRResourcesInternal {
public:
    /// The folder of plain paths, which also becomes the root "system".
    bool SetSystemResourcePath(const std::string& sFolder);

    /// Makes the driver's name the root of the "resources" folder in its install folder.
    void RegisterDriver(const std::string& sDriverName, const std::string& sInstallPath);

    /// The runtime describes the devices of a few drivers itself: while such a driver is not
    /// installed, its name is the root of the runtime's "devices/<name>" folder.
    void RegisterDescribedDrivers(const std::function<bool(const char*)>& isDriverPresent);

    uint32_t LoadSharedResource(const char* pchName, char* pchBuffer,
                                uint32_t unBufferSize) override;
    uint32_t GetResourceFullPath(const char* pchName, const char* pchDirectory, char* pchBuffer,
                                 uint32_t unBufferSize) override;

    std::string ResolveResourcePath(const std::string& sPath,
                                    const std::string& sDirectory) override;
    void RegisterNamedPath(const std::string& sName, const std::string& sAbsoluteFolder) override;
    void ListResourceFolders(std::vector<std::string>* pFolders,
                             const std::string& sDirectory) override;

private:
    std::mutex m_mutex;
    std::string m_sSystemRoot;
    std::map<std::string, std::string> m_namedRoots;
};

/// The "resources" folder of the runtime that this module lies in.
std::string GetRuntimeResourcesPath();
