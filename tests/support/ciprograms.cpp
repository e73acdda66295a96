/*
 * Tells a test which of the programs it needs are missing from PATH, as one sentence that can
 * serve as the reason for a skip. Each name is first looked up in the table of packages and then
 * in the folders of PATH.
 */
#include "support/ciprograms.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace support {
namespace {

/// The programs that tests start, by the package of scripts/packages-ci.txt that installs them.
constexpr std::pair<std::string_view, std::string_view> k_packageOfProgram[] = {
    {"pulseaudio", "pulseaudio"},
    {"pactl", "pulseaudio"}, // pulseaudio-utils, which pulseaudio
                             // depends on
    {"paplay", "pulseaudio"},
    {"openbox", "openbox"},
    {"trayer", "trayer"},
    {"xcompmgr", "xcompmgr"},
    {"xterm", "xterm"},
};

std::string_view PackageOf(std::string_view svProgram) {
    for (const auto& [svListed, svPackage] : k_packageOfProgram)
        if (svListed == svProgram)
            return svPackage;
    throw std::logic_error("No package of scripts/packages-ci.txt is known for " +
                           std::string(svProgram));
}

/// As the shell finds a command; an empty entry of PATH is the working folder.
bool IsOnPath(std::string_view svProgram) {
    const char* pchPath = std::getenv("PATH");
    std::string_view svFolders = pchPath ? pchPath : "";
    while (true) {
        // For the last folder find gives npos, which min turns into the length of what is left.
        // "/a::/b" is thus searched as "/a", "." and "/b", and an unset PATH as "." alone.
        const size_t unEnd = std::min(svFolders.find(':'), svFolders.size());
        const std::string_view svFolder = svFolders.substr(0, unEnd);
        const std::string sCandidate =
            (svFolder.empty() ? std::string(".") : std::string(svFolder)) + "/" +
            std::string(svProgram);
        if (access(sCandidate.c_str(), X_OK) == 0)
            return true;
        // Has to come before remove_prefix, which must not go past the end of the view.
        if (unEnd == svFolders.size())
            return false;
        svFolders.remove_prefix(unEnd + 1);
    }
}

} // namespace

std::optional<std::string> FindMissingProgram(const std::vector<std::string>& programs) {
    std::string sMissing;
    for (const std::string& sProgram : programs) {
        // Looked up even when the program is installed, so a name that the table lacks throws on
        // every machine and not just where it is missing.
        const std::string_view svPackage = PackageOf(sProgram);
        if (!IsOnPath(sProgram))
            sMissing += " " + sProgram + " (of the package " + std::string(svPackage) + ")";
    }
    if (sMissing.empty())
        return std::nullopt;
    return "Needs what scripts/packages-ci.txt installs:" + sMissing;
}

} // namespace support
