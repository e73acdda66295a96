// A link box driver installer's stand-in: "/f /s" installs the driver of its generation.

#include "dezedozu/settings/linksettings.h"

#include <cstdio>
#include <string_view>

namespace {

/// What each installer brings, by its program name.
constexpr std::string_view k_svNewerInstaller = "linkboxdriver_win10";
constexpr const char* k_pchNewerDriverVersion = "12.0.1.1050";
constexpr const char* k_pchLegacyDriverVersion = "12.0.1.917";

} // namespace

int main(int argc, char** argv) {
    const std::string_view svProgram = argv[0];
    const bool bNewer = svProgram.ends_with(k_svNewerInstaller);
    if (argc != 3 || std::string_view(argv[1]) != "/f" || std::string_view(argv[2]) != "/s") {
        std::fprintf(stderr, "linkboxdriver: expected /f /s\n");
        return 2;
    }
    const std::string sFolder = dezedozu::ProgramFolder();
    dezedozu::LinkSettings_t settings = dezedozu::LoadSettings(sFolder);
    if (!settings.bLinkBox)
        return 1;
    settings.sDriverVersion = bNewer ? k_pchNewerDriverVersion : k_pchLegacyDriverVersion;
    return dezedozu::SaveSettings(sFolder, settings) ? 0 : 1;
}
