/*
 * Looks for the runtime through the dynamic loader first, then folder by folder in PATH order; a
 * copy that fails to load does not end the search.
 */
#include "outside/libovrbinding.h"

#include "os/names.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

std::optional<os::CLibrary> FindOvrRuntime(const std::string& sFileName) {
    const std::string sName = os::MapPlatformName(sFileName);
    if (auto library = os::CLibrary::Load(sName))
        return library;

    const char* pchPath = std::getenv("PATH");
    std::string_view svFolders = pchPath ? pchPath : "";
    while (!svFolders.empty()) {
        const size_t unEnd = std::min(svFolders.find(':'), svFolders.size());
        const std::string_view svFolder = svFolders.substr(0, unEnd);
        // The last element has no colon after it, so the step is clamped: "/a:/b" drops 3
        // characters, then 2 rather than 3.
        svFolders.remove_prefix(std::min(unEnd + 1, svFolders.size()));
        // An empty element would be the working folder, which is nobody's choice of runtime.
        if (svFolder.empty())
            continue;
        const std::filesystem::path candidate = std::filesystem::path(svFolder) / sName;
        std::error_code error;
        // With the error code, a folder that is missing or unreadable is passed over instead of
        // throwing.
        if (!std::filesystem::is_regular_file(candidate, error))
            continue;
        if (auto library = os::CLibrary::Load(candidate.string()))
            return library;
    }
    return std::nullopt;
}
