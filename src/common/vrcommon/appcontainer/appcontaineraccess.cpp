#include "vrcommon/appcontainer/appcontaineraccess.h"

#include "vrcore/files.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"

#include <array>
#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr std::array k_groups = {
    EAppContainerGroup::AnyPackage,
    EAppContainerGroup::AllApplicationPackages,
    EAppContainerGroup::AllRestrictedApplicationPackages,
};

std::vector<AppContainerAccessEntry_t> MakeAccessList() {
    struct Relative_t {
        const char* pchPath;
        EAccessInheritance eInheritance;
        bool bExecute;
    };
    static constexpr Relative_t k_entries[] = {
        {".", EAccessInheritance::FoldersAndFiles, false},
        {"bin/linux64/appcore_x64.so", EAccessInheritance::None, true},
    };
    // The runtime that applications load: the one that the path registry names.
    const std::string sRoot = PathRegistry_GetRuntimePath();
    std::vector<AppContainerAccessEntry_t> list;
    for (const Relative_t& entry : k_entries)
        list.push_back({StripTrailingSlashes(MakeAbsolutePath(entry.pchPath, sRoot)),
                        entry.eInheritance, entry.bExecute});
    return list;
}

} // namespace

std::span<const AppContainerAccessEntry_t> GetAppContainerAccessList() {
    static const std::vector<AppContainerAccessEntry_t> s_list = MakeAccessList();
    return s_list;
}

bool HasAppContainerReadAccess(EAppContainerGroup, const std::string& sPath) {
    // An app container's process is neither the files' owner nor in their group: each of the
    // groups gets what other users get.
    if (!FileExists(sPath))
        return true;
    struct stat file {};
    if (stat(sPath.c_str(), &file) != 0) {
        LogInfo("Could not read the access of %s: %d\n", sPath.c_str(), errno);
        return false;
    }
    const mode_t unNeeded = S_ISDIR(file.st_mode) ? S_IROTH | S_IXOTH : S_IROTH;
    return (file.st_mode & unNeeded) == unNeeded;
}

bool AppContainerAccessNeedsRepair() {
    for (const AppContainerAccessEntry_t& entry : GetAppContainerAccessList()) {
        for (const EAppContainerGroup eGroup : k_groups) {
            if (!HasAppContainerReadAccess(eGroup, entry.sPath))
                return true;
        }
    }
    return false;
}
