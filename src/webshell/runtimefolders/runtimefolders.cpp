#include "webshell/runtimefolders/runtimefolders.h"

#include "vrcore/files.h"
#include "vrcore/paths.h"

#include <algorithm>

std::vector<std::string> GetValidRuntimeFolders(const std::vector<std::string>& folders) {
    std::vector<std::string> kept;
    for (const std::string& sFolder : folders) {
        std::string sStripped = StripTrailingSlashes(sFolder);
        if (std::ranges::find(kept, sStripped) != kept.end())
            continue;
        if (FileExists(JoinPath3(sStripped, "bin", "version.txt")))
            kept.push_back(std::move(sStripped));
    }
    return kept;
}
