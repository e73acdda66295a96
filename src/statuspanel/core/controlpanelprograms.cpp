#include "statuspanel/core/controlpanelprograms.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

/// One settings page: its pages by number, each an argument of the program.
struct ControlPanelProgram_t {
    std::string_view svName;
    std::string_view svProgram;
    std::array<std::string_view, 4> pageArguments;
};

// The volume control's tabs: playback devices, recording devices, then the streams; the
// sound page numbers links use come first.
constexpr std::array k_programs = {
    ControlPanelProgram_t{
        "microsoft.sound", "pavucontrol", {"--tab=3", "--tab=4", "--tab=1", "--tab=2"}},
    ControlPanelProgram_t{"mmsys.cpl", "pavucontrol", {"--tab=3", "--tab=4", "--tab=1", "--tab=2"}},
};

bool EqualsIgnoringCase(std::string_view svA, std::string_view svB) {
    return std::ranges::equal(svA, svB, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

} // namespace

std::vector<std::string> GetControlPanelCommand(std::string_view svName, std::string_view svPage) {
    const auto it =
        std::ranges::find_if(k_programs, [svName](const ControlPanelProgram_t& program) {
            return EqualsIgnoringCase(program.svName, svName);
        });
    if (it == k_programs.end())
        return {};
    std::vector<std::string> command{std::string(it->svProgram)};
    if (svPage.size() == 1 && svPage[0] >= '0' && svPage[0] - '0' < int(it->pageArguments.size()))
        command.emplace_back(it->pageArguments[svPage[0] - '0']);
    return command;
}

std::vector<std::string> GetSoundControlPanelCommand() {
    return GetControlPanelCommand("mmsys.cpl", "0");
}
