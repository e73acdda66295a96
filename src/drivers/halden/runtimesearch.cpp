#include "drivers/halden/runtimesearch.h"

#include "vrcore/files.h"
#include "vrcore/paths.h"

#include "os/system.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>

namespace {

constexpr std::string_view k_svInstallSubfolder = "Oculus/Support/oculus-runtime";
constexpr std::array<std::string_view, 2> k_rgsvInstallPrefixes = {"/opt", "/usr/local"};
constexpr std::array<std::string_view, 3> k_rgsvRemovableMounts = {"/media", "/run/media", "/mnt"};

constexpr mode_t k_unOthersWrite = S_IWGRP | S_IWOTH;

bool IsRootOwnedAndPrivate(const std::filesystem::path& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && status.st_uid == 0 &&
           (status.st_mode & k_unOthersWrite) == 0;
}

bool IsOwnerWritableOnly(const std::filesystem::path& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && (status.st_mode & k_unOthersWrite) == 0;
}

bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& folder) {
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first ==
           folder.end();
}

bool IsOnRemovableMount(const std::filesystem::path& path) {
    return std::ranges::any_of(k_rgsvRemovableMounts, [&](std::string_view svMount) {
        return IsWithin(path, std::filesystem::path(svMount)) ||
               IsWithin(path, std::filesystem::path(os::GetSystemPath(svMount)));
    });
}

} // namespace

bool IsPrivatelyWritable(const std::string& sFolder, std::string_view svFileName) {
    return IsOwnerWritableOnly(sFolder) && IsOwnerWritableOnly(JoinPath(sFolder, svFileName, '/'));
}

bool IsTrustedInstallFolder(const std::string& sPrefix, const std::string& sFolder,
                            std::string_view svFileName) {
    std::error_code error;
    const std::filesystem::path prefix = std::filesystem::canonical(sPrefix, error);
    if (error)
        return false;
    const std::filesystem::path file =
        std::filesystem::canonical(JoinPath(sFolder, svFileName, '/'), error);
    if (error || !std::filesystem::is_regular_file(file, error) || !IsWithin(file, prefix) ||
        IsOnRemovableMount(file) || IsOnRemovableMount(prefix))
        return false;
    std::filesystem::path at = prefix;
    if (!IsRootOwnedAndPrivate(at))
        return false;
    for (auto part = std::next(file.begin(), std::distance(prefix.begin(), prefix.end()));
         part != file.end(); ++part) {
        at /= *part;
        if (!IsRootOwnedAndPrivate(at))
            return false;
    }
    return true;
}

std::optional<std::string> FindTrustedInstallFolder(std::string_view svFileName) {
    for (const std::string_view svPrefix : k_rgsvInstallPrefixes) {
        const std::string sPrefix = os::GetSystemPath(svPrefix);
        std::string sFolder = JoinPath(sPrefix, k_svInstallSubfolder, '/');
        if (IsTrustedInstallFolder(sPrefix, sFolder, svFileName))
            return sFolder;
    }
    return std::nullopt;
}

std::optional<std::string> FindRuntimeFolder(std::string_view svPath, std::string_view svFileName) {
    while (!svPath.empty()) {
        const size_t unEnd = std::min(svPath.find(':'), svPath.size());
        std::string sFolder(svPath.substr(0, unEnd));
        svPath.remove_prefix(std::min(unEnd + 1, svPath.size()));
        if (!sFolder.empty() && FileExists(JoinPath(sFolder, svFileName, '/')) &&
            IsPrivatelyWritable(sFolder, svFileName))
            return sFolder;
    }
    return FindTrustedInstallFolder(svFileName);
}
