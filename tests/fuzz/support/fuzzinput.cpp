#include "fuzz/support/fuzzinput.h"

#include <filesystem>

namespace fuzz {

std::vector<std::string_view> SplitInput(std::string_view svInput, std::string_view svSeparator) {
    std::vector<std::string_view> parts;
    for (size_t unAt; (unAt = svInput.find(svSeparator)) != std::string_view::npos;) {
        parts.push_back(svInput.substr(0, unAt));
        svInput.remove_prefix(unAt + svSeparator.size());
    }
    parts.push_back(svInput);
    return parts;
}

const support::CPrivateFolders& Folders() {
    static support::CPrivateFolders s_folders;
    // A watchdog ends the process when one of its threads is late, as the sanitizers and a busy
    // machine make them, and would look like a fault that no input caused.
    static const bool s_bUnwatched = [] {
        s_folders.SetVariable("LUMETRA_DISABLE_THREAD_WATCHDOGS", "1");
        return true;
    }();
    (void)s_bUnwatched;
    return s_folders;
}

std::string FreshFolder(std::string_view svName) {
    std::string sPath = Folders().TempPath(svName);
    std::filesystem::remove_all(sPath);
    std::filesystem::create_directories(sPath);
    return sPath;
}

std::string WriteInputFile(std::string_view svRelativePath, std::string_view svContent) {
    std::string sPath = Folders().TempPath(svRelativePath);
    support::WriteFile(sPath, svContent);
    return sPath;
}

} // namespace fuzz
