/*
 * Works out the user's folders from the environment, falling back on paths below the home folder.
 * An absolute path in a variable wins, and home itself falls back on the password database. The
 * documents folder first consults the desktop's settings file in the config folder.
 */
#include "os/folders.h"

#include "os/environment.h"
#include "os/files.h"

#include <pwd.h>
#include <unistd.h>

namespace os {
namespace {

/// A variable that holds a relative path does not count.
std::string FolderFromVariable(const char* pchVariable, const char* pchBelowHome) {
    if (std::string sFolder = GetVariable(pchVariable); sFolder.starts_with('/'))
        return sFolder;
    const std::string sHome = GetHomeFolder();
    return sHome.empty() ? "" : sHome + pchBelowHome;
}

/// The desktop keeps the translated name in a line such as XDG_DOCUMENTS_DIR="$HOME/Dokumente".
std::string ReadConfiguredDocumentsFolder() {
    // The newline ties the match to the start of a line, so a commented-out line does not count;
    // the one put before the file's text lets its first line match too. rfind takes the last
    // assignment, as a shell would.
    constexpr std::string_view k_svAssignment = "\nXDG_DOCUMENTS_DIR=\"";
    constexpr std::string_view k_svHome = "$HOME";

    const auto sFile = ReadFile(GetConfigFolder() + "/user-dirs.dirs", k_ulMaxSmallFileBytes);
    std::string sValue = sFile ? "\n" + *sFile : "";
    const size_t unAssignment = sValue.rfind(k_svAssignment);
    if (unAssignment == std::string::npos)
        return {};

    sValue.erase(0, unAssignment + k_svAssignment.size());
    // With the home folder /home/me, $HOME/Dokumente becomes /home/me/Dokumente. Where the closing
    // quote is missing, the value ends with its line.
    sValue = sValue.substr(0, sValue.find_first_of("\"\n"));
    return sValue.starts_with(k_svHome) ? GetHomeFolder() + sValue.substr(k_svHome.size()) : sValue;
}

} // namespace

std::string GetHomeFolder() {
    if (std::string sHome = GetVariable("HOME"); sHome.starts_with('/'))
        return sHome;

    char buffer[4096];
    passwd entry;
    passwd* pEntry = nullptr;
    // pEntry is null after a failure or for an unknown user, which gives an empty path.
    getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &pEntry);
    return pEntry ? pEntry->pw_dir : "";
}

std::string GetConfigFolder() {
    return FolderFromVariable("XDG_CONFIG_HOME", "/.config");
}

std::string GetStateFolder() {
    return FolderFromVariable("XDG_STATE_HOME", "/.local/state");
}

std::string GetDataFolder() {
    return FolderFromVariable("XDG_DATA_HOME", "/.local/share");
}

std::string GetCacheFolder() {
    return FolderFromVariable("XDG_CACHE_HOME", "/.cache");
}

std::string GetDocumentsFolder() {
    const std::string sConfigured = ReadConfiguredDocumentsFolder();
    return sConfigured.starts_with('/') ? sConfigured
                                        : FolderFromVariable("XDG_DOCUMENTS_DIR", "/Documents");
}

std::string GetTemporaryFolder() {
    const std::string sFolder = GetVariable("TMPDIR");
    return sFolder.starts_with('/') ? sFolder : "/tmp";
}

} // namespace os
