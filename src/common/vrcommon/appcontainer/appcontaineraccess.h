#pragma once

#include <cstdint>
#include <span>
#include <string>

// Applications in an app container run as nobody in particular: they can load the client runtime
// only from files that every user may read. The maintenance tool grants that access to the files
// of GetAppContainerAccessList(); the status app checks it, to offer that repair.

enum class EAccessInheritance : int32_t {
    None = 0,
    FoldersAndFiles = 1,
    FoldersOnly = 2,
};

struct AppContainerAccessEntry_t {
    std::string sPath; ///< Absolute, in the runtime's folder.
    EAccessInheritance eInheritance;
    bool bExecute; ///< Granted the right to run it, as well as to read it.
};

/// The groups that app-container processes belong to.
enum class EAppContainerGroup : int32_t {
    AnyPackage,
    AllApplicationPackages,
    AllRestrictedApplicationPackages,
};

/// The runtime's folder and its client library, made once for the process.
std::span<const AppContainerAccessEntry_t> GetAppContainerAccessList();

/// Whether processes of that group may read the file, or open the folder. A missing path needs no
/// access; one whose access cannot be read has none.
bool HasAppContainerReadAccess(EAppContainerGroup eGroup, const std::string& sPath);

/// Whether some entry of the list lacks read access for one of the groups.
bool AppContainerAccessNeedsRepair();
