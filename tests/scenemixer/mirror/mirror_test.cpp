/*
 * Checks the mirror window's placement, its keys and its menu, first as plain functions and then
 * with a real menu on a virtual desktop. The functions are driven by tables of input and expected
 * text. The desktop tests ask for a choice on a second thread, because the call returns only once
 * the menu is answered, while the test's own thread finds the window and presses Return. The
 * marked entry links the two halves: Return must give back the view that the setting marked.
 */
#include "os/process.h"
#include "os/system.h"
#include "scenemixer/context/outputcontrols.h"
#include "scenemixer/mirror/keycommands.h"
#include "scenemixer/mirror/mirrorgeometry.h"
#include "scenemixer/mirror/mirrormenu.h"
#include "support/gpu/virtualdesktop.h"
#include "support/privatesystem.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>

namespace {

using support::PrivateSystem;

TEST(MirrorWindow, OpensLargeEnoughAndOnTheDesktop) {
    // Together they span -500 to 1000 across and 0 to 800 down.
    const os::DesktopDisplay_t displays[] = {{"right", 0, 0, 1000, 800},
                                             {"left", -500, 0, 500, 600}};
    // A stored size is raised to at least 320 by 240, and the window is then moved inside the span
    // of all displays: 700 down becomes 800 - 300 = 500. One wider than the span keeps its right
    // edge on it, 1000 - 2000 = -1000. A size that is zero, negative or missing gives the default.
    const std::pair<const char*, const char*> cases[] = {
        {"100 100 100 100", "100 100 320 240"}, {"-900 700 400 300", "-500 500 400 300"},
        {"0 0 2000 300", "-1000 0 2000 300"},   {"50 50 0 300", "0 0 720 400"},
        {"50 50 -1 300", "0 0 720 400"},        {"50 50 600", "0 0 720 400"},
    };
    for (const auto& [pchStored, pchChosen] : cases)
        EXPECT_EQ(FormatMirrorGeometry(ChooseMirrorBounds(pchStored, displays)), pchChosen);
}

TEST(MirrorWindow, KeysMeanWhatTheModeMakesOfThem) {
    // Exactly three tildes and then 222 switch the mode, and the same again switches it back; a
    // fourth tilde or another key between them spoils the sequence. In the mode m means something
    // else, and x sends nothing itself but turns the next key into an argument until Escape.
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
            // Escape arrives as a key press, the rest as characters.
            if (const auto command =
                    ch == Key_Escape ? keys.OnKeyDown(ch, false) : keys.OnCharacter(ch, false))
                sSent += std::string(command->svType) + " " +
                         std::string(command->chArgument != 0, command->chArgument);
        }
        EXPECT_EQ(sSent, svSent) << svTyped;
    }
}

// Keeps the order of the items, so the comparison covers it along with ids and marks.
std::string JoinLabels(const std::vector<os::Choice_t>& items) {
    std::string sLabels;
    for (const os::Choice_t& item : items)
        sLabels += std::to_string(item.nId) + " " + item.sLabel + "|";
    return sLabels;
}

TEST(MirrorMenu, MarksTheMirrorViewOfTheSettingAndDeveloperMode) {
    const struct {
        // A view that the menu does not know, such as 7, marks the center one.
        int32_t nMirrorView;
        bool bDeveloperMode;
        const char* pchMenu;
    } cases[] = {
        {0, false,
         "1124 [x] Center View|1127 Both Eyes|1125 Left Eye Only|1126 Right Eye Only|"
         "1128 Screenshot (S)|1129 Screenshot All (Shift+S)|1130 Developer Mode|"
         "1131 Exit Compositor|"},
        {2, true,
         "1124 Center View|1127 Both Eyes|1125 [x] Left Eye Only|1126 Right Eye Only|"
         "1128 Screenshot (S)|1129 Screenshot All (Shift+S)|1130 [x] Developer Mode|"
         "1131 Exit Compositor|"},
        {7, false,
         "1124 [x] Center View|1127 Both Eyes|1125 Left Eye Only|1126 Right Eye Only|"
         "1128 Screenshot (S)|1129 Screenshot All (Shift+S)|1130 Developer Mode|"
         "1131 Exit Compositor|"},
    };
    for (const auto& [nMirrorView, bDeveloperMode, pchMenu] : cases)
        EXPECT_EQ(JoinLabels(ListMirrorMenu(nMirrorView, bDeveloperMode)), pchMenu) << nMirrorView;

    // The setting's number and the command's id must lead back to the same mode.
    for (const EMirrorMode eMode :
         {EMirrorMode::Center, EMirrorMode::BothEyes, EMirrorMode::LeftEye, EMirrorMode::RightEye})
        EXPECT_EQ(MirrorModeOfCommand(CommandOfMirrorView(static_cast<int32_t>(eMode))), eMode);
    EXPECT_EQ(MirrorModeOfCommand(MirrorMenu_Screenshot), std::nullopt);
}

TEST_F(PrivateSystem, TheMenuOpensOnTheDesktopAndReturnTakesTheMarkedView) {
    // There is no desktop yet, so the question ends without an answer.
    EXPECT_EQ(os::AskForChoice("Main", "", ListMirrorMenu(0, false)), std::nullopt);

    // Declared before the future, whose destructor waits for the thread, so the desktop outlives
    // the question.
    const support::CVirtualDesktop desktop(*this);
    auto chosen = std::async(std::launch::async, [] {
        return os::AskForChoice("Main", "", ListMirrorMenu(3, false), CommandOfMirrorView(3));
    });
    uintptr_t unMenu = 0;
    // FindWindow gives 0 until the menu is up, and a key pressed before that would have no window
    // to go to.
    ASSERT_TRUE(support::WaitFor([&] { return (unMenu = desktop.FindWindow("Main")) != 0; }));
    constexpr uint32_t k_unReturnKey = 0xff0d;
    desktop.PressKey(unMenu, k_unReturnKey);
    ASSERT_EQ(chosen.wait_for(support::k_patience), std::future_status::ready);
    EXPECT_EQ(chosen.get(), MirrorMenu_RightEye);
}

// The desktop library forks to show its box, and a fork of a process with other threads may find a
// lock held for ever. The box must come from a program of its own, with one thread.
TEST_F(PrivateSystem, TheMenuIsShownByAProgramOfItsOwnAndNotByAForkOfTheCaller) {
    const support::CVirtualDesktop desktop(*this);
    auto chosen = std::async(std::launch::async, [] {
        return os::AskForChoice("Main", "", ListMirrorMenu(0, false), CommandOfMirrorView(0));
    });
    uintptr_t unMenu = 0;
    ASSERT_TRUE(support::WaitFor([&] { return (unMenu = desktop.FindWindow("Main")) != 0; }));

    // A fork that does not start another program keeps its parent's executable path, which is how
    // one would show up among the children.
    const std::string sOurs = os::GetExecutablePath();
    std::vector<std::string> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto unId =
            static_cast<uint32_t>(std::strtoul(entry.path().filename().c_str(), nullptr, 10));
        // Names in /proc that are not numbers parse as 0 and are skipped. Only direct children
        // count.
        if (unId != 0 && os::GetParentProcessId(unId) == os::GetCurrentProcessId())
            children.push_back(os::GetProcessExecutablePath(unId));
    }
    EXPECT_EQ(std::ranges::count(children, sOurs), 0) << "a fork of ours shows the menu";
    EXPECT_EQ(std::ranges::count_if(children,
                                    [](const std::string& sChild) {
                                        return std::filesystem::path(sChild).filename() ==
                                               "choicebox";
                                    }),
              1);

    // Pressed only after the children were listed, since the menu's program has to be running to
    // be found.
    desktop.PressKey(unMenu, 0xff0d);
    ASSERT_EQ(chosen.wait_for(support::k_patience), std::future_status::ready);
    EXPECT_EQ(chosen.get(), MirrorMenu_CenterView);
}

// The mirror's keys h and j step through them while they are shown.
TEST(MotionVectorDebugMode, StepsBackAsWellAsOnAndGoesRound) {
    // The steps go round 1 to 5. 0 is only a starting point, left for 1 or 5 and not come back to:
    // 5 goes on to 1, and 1 goes back to 5.
    const struct {
        uint32_t unMode;
        int32_t nStep;
        uint32_t unStepped;
    } cases[] = {
        {0, 1, 1}, {1, 1, 2}, {5, 1, 1}, {0, -1, 5}, {1, -1, 5}, {3, -1, 2}, {5, -1, 4},
    };
    for (const auto& [unMode, nStep, unStepped] : cases)
        EXPECT_EQ(StepMotionVectorDebugMode(unMode, nStep), unStepped) << unMode << " " << nStep;
}

} // namespace
