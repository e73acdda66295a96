/*
 * Builds the mirror's menu and translates between its commands and the mirror modes.
 * MirrorModeOfCommand holds the mapping, CommandOfMirrorView inverts it by trying each item, and
 * ListMirrorMenu uses the result to place the mark.
 */
#include "scenemixer/mirror/mirrormenu.h"

#include <array>
#include <utility>

namespace {

constexpr char k_szChecked[] = "[x] ";

// Items are shown in this order, which is not that of the command numbers. Adding one means
// raising the array's size as well.
constexpr std::array<std::pair<EMirrorMenuCommand, const char*>, 8> k_items{{
    {MirrorMenu_CenterView, "Center View"},
    {MirrorMenu_BothEyes, "Both Eyes"},
    {MirrorMenu_LeftEye, "Left Eye Only"},
    {MirrorMenu_RightEye, "Right Eye Only"},
    {MirrorMenu_Screenshot, "Screenshot (S)"},
    {MirrorMenu_ScreenshotAll, "Screenshot All (Shift+S)"},
    {MirrorMenu_DeveloperMode, "Developer Mode"},
    {MirrorMenu_ExitCompositor, "Exit Compositor"},
}};

} // namespace

std::optional<EMirrorMode> MirrorModeOfCommand(int32_t nCommand) {
    switch (nCommand) {
    case MirrorMenu_CenterView:
        return EMirrorMode::Center;
    case MirrorMenu_BothEyes:
        return EMirrorMode::BothEyes;
    case MirrorMenu_LeftEye:
        return EMirrorMode::LeftEye;
    case MirrorMenu_RightEye:
        return EMirrorMode::RightEye;
    default:
        return std::nullopt;
    }
}

int32_t CommandOfMirrorView(int32_t nMirrorView) {
    for (const auto& [eCommand, pchLabel] : k_items) {
        // Items without a mode, such as the screenshots, are passed over.
        if (const auto eMode = MirrorModeOfCommand(eCommand);
            eMode && static_cast<int32_t>(*eMode) == nMirrorView)
            return eCommand;
    }
    return MirrorMenu_CenterView;
}

std::vector<os::Choice_t> ListMirrorMenu(int32_t nMirrorView, bool bDeveloperMode) {
    const int32_t nCheckedView = CommandOfMirrorView(nMirrorView);
    std::vector<os::Choice_t> items;
    for (const auto& [eCommand, pchLabel] : k_items) {
        // Exactly one view is marked; developer mode can be marked beside it.
        const bool bChecked =
            eCommand == nCheckedView || (eCommand == MirrorMenu_DeveloperMode && bDeveloperMode);
        items.push_back({eCommand, (bChecked ? k_szChecked : "") + std::string(pchLabel)});
    }
    return items;
}
