#include "vrcommon/drivers/driverdiscovery.h"

#include "vrcore/environment.h"
#include "vrcore/files.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"
#include "vrcore/registry.h"

namespace {

constexpr char k_pchSystemDriverKey[] =
    R"(HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Holographic\Tandril)";

bool IsDuplicate(const std::vector<CDriverManifest>& drivers, const CDriverManifest& driver) {
    for (const CDriverManifest& listed : drivers) {
        if (listed.sDirectory == driver.sDirectory) {
            LogInfo("Skipping duplicate external driver path \"%s\"\n", driver.sDirectory.c_str());
            return true;
        }
        if (listed.sName == driver.sName) {
            LogInfo("Skipping duplicate external driver %s in \"%s\" because a driver of that name "
                    "was already found at \"%s\"\n",
                    driver.sName.c_str(), driver.sDirectory.c_str(), listed.sDirectory.c_str());
            return true;
        }
    }
    return false;
}

void AddDriverFolder(std::vector<CDriverManifest>& drivers, const std::string& sGivenFolder) {
    // The folder's last component is the default name, and the library is loaded from elsewhere.
    const std::string sFolder =
        StripTrailingSlashes(MakeAbsolutePath(sGivenFolder, GetWorkingDirectory()));
    const std::string sManifestPath = JoinPath(sFolder, "driver.vrdrivermanifest");

    CDriverManifest driver;
    if (!FileExists(sManifestPath)) {
        driver.InitFromFolder(sFolder);
    } else if (!driver.ReadManifest(sManifestPath)) {
        LogWithLevel(LogLevel_Warning,
                     "Skipping driver \"%s\".  Manifest file exists but is invalid.\n",
                     sManifestPath.c_str());
        return;
    }
    if (IsDuplicate(drivers, driver))
        return;
    driver.MergeResources(JoinPath3(driver.sDirectory, "resources", "driver.vrresources"));
    drivers.push_back(std::move(driver));
}

} // namespace

std::vector<CDriverManifest> DiscoverDrivers(const std::string& sRuntimePath,
                                             std::span<const std::string> externalFolders) {
    std::vector<CDriverManifest> drivers;

    const std::string sOwnFolder =
        MakeAbsolutePath(JoinPath(sRuntimePath, "drivers"), StripFilename(GetExecutablePath()));
    const std::string sOnly = GetEnvironmentVariableAsString(k_pchForceTestDriverVariable);
    for (CDirIterator entry(sOwnFolder); entry.Next();) {
        if (entry.IsDirectory() && (sOnly.empty() || entry.GetName() == sOnly))
            AddDriverFolder(drivers, JoinPath(sOwnFolder, entry.GetName()));
    }

    for (const std::string& sFolder : externalFolders) {
        if (IsDirectory(sFolder))
            AddDriverFolder(drivers, sFolder);
        else
            LogInfo("Skipping external driver %s because it is not a directory\n", sFolder.c_str());
    }

    const std::string sSystem = RegistryGetString(k_pchSystemDriverKey, "DriverPath").value_or("");
    if (!sSystem.empty() && IsDirectory(sSystem))
        AddDriverFolder(drivers, sSystem);
    else if (!sSystem.empty())
        LogInfo("Skipping OS external driver %s because it is not a directory\n", sSystem.c_str());
    return drivers;
}
