#include "statuspanel/controller/numberedbackup.h"

#include "vrcore/log.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::optional<std::string> RenameToNumberedBackup(const std::string& sPath) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(sPath, error)))
        return sPath;
    for (unsigned unNumber = 1;; ++unNumber) {
        const std::string sBackup = sPath + "." + std::to_string(unNumber);
        if (fs::exists(fs::symlink_status(sBackup, error)))
            continue;
        fs::rename(sPath, sBackup, error);
        if (error) {
            LogInfo("Failed to rename file %s to %s: %s\n", sPath.c_str(), sBackup.c_str(),
                    error.message().c_str());
            return std::nullopt;
        }
        LogInfo("Renamed file %s\n", sBackup.c_str());
        return sBackup;
    }
}
