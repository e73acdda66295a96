#include "scenemixer/mirror/keycommands.h"
#include "scenemixer/mirror/mirrorgeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(MirrorWindow, OpensLargeEnoughAndOnTheDesktop) {
    const os::DesktopDisplay_t displays[] = {{"right", 0, 0, 1000, 800},
                                             {"left", -500, 0, 500, 600}};
    const std::pair<const char*, const char*> cases[] = {
        {"100 100 100 100", "100 100 320 240"}, {"-900 700 400 300", "-500 500 400 300"},
        {"0 0 2000 300", "-1000 0 2000 300"},   {"50 50 0 300", "0 0 720 400"},
        {"50 50 -1 300", "0 0 720 400"},        {"50 50 600", "0 0 720 400"},
    };
    for (const auto& [pchStored, pchChosen] : cases)
        EXPECT_EQ(FormatMirrorGeometry(ChooseMirrorBounds(pchStored, displays)), pchChosen);
}

TEST(MirrorWindow, KeysMeanWhatTheModeMakesOfThem) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"ma", "legacy_mirror_view_toggle "},
        {"~~~222mM>", "channel_mode_red "},
        {"~~~222~~~222m", "legacy_mirror_view_toggle "},
        {"~~s~222m", "screenshot_request legacy_mirror_view_toggle "},
        {"~~~~222m", "legacy_mirror_view_toggle "},
        {"~~~2227s", "send_hmd_debug_request 7screenshot_request "},
        {"~~~222xs\x1bs", "send_hmd_debug_request sscreenshot_request "},
    };
    for (const auto& [svTyped, svSent] : cases) {
        CKeyCommands keys;
        std::string sSent;
        for (const char ch : svTyped) {
            if (const auto command =
                    ch == Key_Escape ? keys.OnKeyDown(ch, false) : keys.OnCharacter(ch, false))
                sSent += std::string(command->svType) + " " +
                         std::string(command->chArgument != 0, command->chArgument);
        }
        EXPECT_EQ(sSent, svSent) << svTyped;
    }
}

} // namespace
