/*
 * Installs the trace manifest by filling this program's path into a template and storing the
 * result in the data folder.
 */
#include "scenemixer/systemlayer/tracemanifest.h"

#include "os/folders.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

bool EnsureEtwManifestInstalled() {
    constexpr char k_pchName[] = "LumetraETWProvider.man";
    const std::string sFolder = JoinPath(os::GetDataFolder(), "lumetra/tracing");
    // The folder must exist before the copy; if it can't be created, nothing is copied.
    return CreateDirectoryRecursive(sFolder) &&
           CopyManifestWithPath(JoinPath3(StripFilename(GetExecutablePath()), "..", k_pchName),
                                JoinPath(sFolder, k_pchName));
}

bool CopyManifestWithPath(const std::string& sTemplate, const std::string& sDestination) {
    const std::optional<std::string> sText = TryReadTextFile(sTemplate);
    if (!sText)
        return false;
    const std::string sManifest =
        StringReplaceAll(*sText, "%%SCENEMIXERPATH%%", GetExecutablePath());
    // A missing destination reads as an empty optional, which equals no string, so it is written.
    return TryReadTextFile(sDestination) == sManifest ||
           WriteStringToFileAtomic(sDestination, sManifest);
}
