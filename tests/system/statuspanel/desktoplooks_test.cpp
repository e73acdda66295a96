// The status app's windows and boxes as the running program shows them on a desktop with a window
// manager, a tray host and a compositing manager: each is raised as a user raises it (a link, the
// menu, a key), found among the desktop's windows by the title that X reports, and judged by its
// pixels. The pictures go to build/screenshots.

#include "desktoppicture.h"
#include "desktopstatuspanel.h"

#include "support/waitfor.h"
#include "vrcore/files.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

namespace {

using namespace support;
namespace fs = std::filesystem;

class StatusPanelLooks : public StatusPanelOnADesktop {
protected:
    /// Starts the app and opens its status window's menu with a click on the menu's button.
    std::optional<OpenMenu_t> StartAndOpenTheMenu() {
        StartStatusPanel();
        const auto [unWindow, window] = WaitForWindow("Lumetra Status");
        if (unWindow == 0)
            return std::nullopt;
        return OpenStatusMenu(*m_desktop, unWindow, window);
    }
};

constexpr Rgba_t k_windowBackground = k_statusPanelBackground;
constexpr Rgba_t k_buttonBlue = k_statusPanelButtonBlue;
constexpr Rgba_t k_defaultButtonGreen = k_statusPanelDefaultGreen;
/// The state label, in the rows under the menu button.
Region_t StateLabelOf(const Picture_t& window) {
    const Region_t button = BoundsOf(window, k_buttonBlue, Whole(window));
    const uint32_t unBelow = button.y + button.unHeight + 2;
    return {0, unBelow, window.unWidth, window.unHeight - std::min(unBelow, window.unHeight)};
}

TEST_F(StatusPanelLooks, TheStatusWindowsTextStandsOutFromItsBackground) {
    StartStatusPanel();
    const auto [unWindow, ready] = WaitForWindow("Lumetra Status");
    ASSERT_NE(unWindow, 0u);
    SavePicture(ready, "statuspanel_status_window");

    const Region_t button = BoundsOf(ready, k_buttonBlue, Whole(ready));
    ASSERT_GT(button.unWidth, 40u) << "the menu button is not drawn in our sheet's blue";
    // The button's own text, white on blue, as far as that blue allows.
    const TextContrast_t buttonText = MeasureText(ready, button);
    EXPECT_GE(buttonText.flBest, 4.0) << buttonText;
    const TextContrast_t readyText = MeasureText(ready, StateLabelOf(ready));
    EXPECT_TRUE(readyText.background.IsNear(k_windowBackground, 2)) << readyText;
    EXPECT_TRUE(IsReadableText(ready, StateLabelOf(ready)));

    // Each state has a colour of its own; stopped, the label tells so as clearly.
    ASSERT_TRUE(SendLink("statuspanel://lumetra/stop"));
    ASSERT_TRUE(WaitForLog("to 'LumetraSystemState_Paused'."));
    Picture_t stopped;
    EXPECT_TRUE(WaitFor([&] {
        stopped = m_desktop->Grab(unWindow);
        return stopped.unWidth == ready.unWidth && !(stopped.pixels == ready.pixels);
    })) << "the label did not change";
    SavePicture(stopped, "statuspanel_status_window_stopped");
    EXPECT_TRUE(IsReadableText(stopped, StateLabelOf(stopped)));
}

struct BoxAtScale_t {
    int nDotsPerInch;
    uint32_t unWidth;
    const char* pchPicture;
};

class StatusPanelBoxAtScale : public StatusPanelLooks,
                              public ::testing::WithParamInterface<BoxAtScale_t> {};

TEST_P(StatusPanelBoxAtScale, AnUnknownLinksBoxHasItsWidthAndOurLook) {
    const BoxAtScale_t& scale = GetParam();
    m_desktop->SetDotsPerInch(scale.nDotsPerInch);
    StartStatusPanel();
    ASSERT_TRUE(SendLink("statuspanel://nosuchcommand/atall"));
    EXPECT_TRUE(WaitForLog("Unknown URL called"));

    // The title as X reports it is the token's text, not the token.
    const auto [unBox, box] = WaitForWindow("Unknown Command");
    ASSERT_NE(unBox, 0u);
    SavePicture(box, scale.pchPicture);
    EXPECT_EQ(box.unWidth, scale.unWidth);
    EXPECT_GE(box.unHeight, scale.unWidth / 2);

    // Its one button, the default one, in our sheet's green with dark text on it.
    const Region_t button = BoundsOf(box, k_defaultButtonGreen, Whole(box));
    ASSERT_GT(button.unWidth, 30u) << "the default button is not in our sheet's green";
    EXPECT_GE(button.x, scale.unWidth / 2) << "the only button is on the right";
    EXPECT_TRUE(IsReadableText(box, button));
    // The message beside the information icon: the icon's blue ring, twice as large at scale 2.
    const Region_t icon = BoundsOf(box, k_buttonBlue, {0, 0, box.unWidth / 4, box.unHeight});
    EXPECT_GE(icon.unWidth, 36u * scale.unWidth / 400) << "the icon is missing or not scaled";
    const Region_t message{icon.x + icon.unWidth + 4, icon.y, box.unWidth * 3 / 4, icon.unHeight};
    EXPECT_TRUE(IsReadableText(box, message));

    m_desktop->PressKey(unBox, XK_Return);
    EXPECT_TRUE(WaitFor([&] { return FindWindowsByTitle("Unknown Command").empty(); }))
        << "Enter did not answer the box";
}

INSTANTIATE_TEST_SUITE_P(Scales, StatusPanelBoxAtScale,
                         ::testing::Values(BoxAtScale_t{96, 400, "statuspanel_messagebox_scale1"},
                                           BoxAtScale_t{192, 800,
                                                        "statuspanel_messagebox_scale2"}));

TEST_F(StatusPanelLooks, AboutOpensFromTheHelpMenu) {
    // The menu's last entries are Help and, past a separator, Quit.
    const std::optional<OpenMenu_t> open = StartAndOpenTheMenu();
    ASSERT_TRUE(open) << "the menu did not open";
    SavePicture(open->desktop, "statuspanel_menu");
    Picture_t desktop = open->desktop;
    const Region_t menu = open->menu;
    const Region_t help{menu.x + 8, open->separators.back() - 20, menu.unWidth - 16, 14};
    EXPECT_TRUE(IsReadableText(desktop, help));
    ASSERT_TRUE(PointAtEntry(*m_desktop, menu, help.y + help.unHeight / 2));
    m_desktop->ClickAtPointer(1);

    // Help's submenu opens to the right; About is its last entry.
    Region_t submenu;
    ASSERT_TRUE(WaitFor([&] {
        desktop = m_desktop->Grab();
        submenu = BoundsOf(desktop, k_windowBackground,
                           {menu.x + menu.unWidth + 1, help.y - 20, 300, menu.unHeight});
        return SeparatorRows(desktop, submenu).size() == 2;
    })) << "the help menu did not open";
    SavePicture(desktop, "statuspanel_menu_help");
    ASSERT_TRUE(PointAtEntry(*m_desktop, submenu, submenu.y + submenu.unHeight - 14));
    m_desktop->ClickAtPointer(1);

    const auto [unAbout, about] = WaitForWindow("About Lumetra");
    ASSERT_NE(unAbout, 0u);
    SavePicture(about, "statuspanel_about");
    // The picture on top, then the build and version lines and the OK button below.
    const uint32_t unLowerHalf = about.unHeight / 2;
    const Region_t okButton = BoundsOf(
        about, k_defaultButtonGreen, {0, unLowerHalf, about.unWidth, about.unHeight - unLowerHalf});
    ASSERT_GT(okButton.unWidth, 30u);
    EXPECT_TRUE(IsReadableText(about, okButton));
    const Region_t lines{0, unLowerHalf, okButton.x, okButton.y - unLowerHalf};
    EXPECT_TRUE(IsReadableText(about, lines));
    m_desktop->ClickAt(unAbout, 1, static_cast<int16_t>(okButton.x + okButton.unWidth / 2),
                       static_cast<int16_t>(okButton.y + okButton.unHeight / 2));
    EXPECT_TRUE(WaitFor([&] { return FindWindowsByTitle("About Lumetra").empty(); }));
}

// The developer menu's overlay viewer is a "lumetra://" link, which the desktop hands to the
// runtime's link handler: the status app registered it as it started, since nothing of a system
// that an application started runs the start-up helper that registers it too.
TEST_F(StatusPanelLooks, TheOverlayViewerOpensFromTheDeveloperMenu) {
    StartStatusPanel();
    const auto [unStatus, status] = WaitForWindow("Lumetra Status");
    const std::optional<DeveloperMenu_t> developer =
        OpenDeveloperMenu(*m_desktop, unStatus, status);
    ASSERT_TRUE(developer) << "the developer menu did not open";

    // The viewer is its third entry, below the web console and the frame timing.
    const Region_t& menu = developer->menu;
    const uint32_t unViewerRow = menu.y + 13 + 2 * k_unEntryPitch;
    EXPECT_TRUE(
        IsReadableText(m_desktop->Grab(), {menu.x + 8, unViewerRow - 7, menu.unWidth - 16, 14}));
    ASSERT_TRUE(PointAtEntry(*m_desktop, menu, unViewerRow));
    m_desktop->ClickAtPointer(1);

    // The toolkit names a hidden window of its own after the program too.
    EXPECT_TRUE(WaitFor([&] {
        return std::ranges::any_of(FindWindowsByTitle("Layerscope"), [&](uintptr_t unViewer) {
            return m_desktop->IsFrameShown(unViewer);
        });
    })) << "the overlay viewer did not open";
    SavePicture(m_desktop->Grab(), "statuspanel_overlay_viewer");
}

// The toolkit's own file chooser takes the app's look: its labels and its list of files are
// light on dark, as every text of the app is.
TEST_F(StatusPanelLooks, TheSystemReportsSaveDialogIsReadable) {
    // Create System Report is the first entry past the menu's third separator.
    const std::optional<OpenMenu_t> open = StartAndOpenTheMenu();
    ASSERT_TRUE(open) << "the menu did not open";
    ASSERT_TRUE(PointAtEntry(*m_desktop, open->menu, open->separators[2] + 12));
    m_desktop->ClickAtPointer(1);

    const auto [unReport, report] = WaitForWindow("System Report");
    ASSERT_NE(unReport, 0u);
    SavePicture(report, "statuspanel_system_report");
    // Refresh, Copy to Clipboard and Save to File, once the report has been read.
    const std::vector<std::pair<int16_t, int16_t>> buttons = WaitForButtons(unReport, 3);
    ASSERT_EQ(buttons.size(), 3u);
    m_desktop->ClickAt(unReport, 1, buttons[2].first, buttons[2].second);

    const auto [unSave, save] = WaitForWindow("Save System Report");
    ASSERT_NE(unSave, 0u);
    SavePicture(save, "statuspanel_system_report_save");
    // The file list's header and first row lie under the folder's field, right of the places;
    // the name and type fields' labels stand at the bottom left.
    const Region_t list{save.unWidth / 5, 40, save.unWidth * 3 / 5, 50};
    EXPECT_TRUE(IsReadableText(save, list));
    const Region_t labels{4, save.unHeight * 3 / 4, save.unWidth / 5, save.unHeight / 4 - 4};
    EXPECT_TRUE(IsReadableText(save, labels));

    // Saved as proposed, the report goes to the user's documents.
    m_desktop->PressKey(unSave, XK_Return);
    EXPECT_TRUE(WaitFor([&] { return FindWindowsByTitle("Save System Report").empty(); }));
    EXPECT_TRUE(WaitFor([&] {
        CDirIterator reports(GetUserDocumentsPath(), "Lumetra-*.txt");
        return reports.Next();
    })) << "no report in "
        << GetUserDocumentsPath();
}

TEST_F(StatusPanelLooks, KnockKnockTakesF1AndPostsTheNotification) {
    StartStatusPanel();
    ASSERT_TRUE(SendLink("statuspanel://open/knockknock"));
    const auto [unWindow, window] = WaitForWindow("Knock Knock");
    ASSERT_NE(unWindow, 0u);
    SavePicture(window, "statuspanel_knockknock");
    // The knock button is the dialog's default one; the text above it tells of F1.
    const Region_t button = BoundsOf(window, k_defaultButtonGreen, Whole(window));
    ASSERT_GT(button.unWidth, 30u);
    EXPECT_TRUE(IsReadableText(window, button));
    const Region_t text{button.x, button.y - 60, button.unWidth, 56};
    EXPECT_TRUE(IsReadableText(window, text));

    ASSERT_TRUE(WaitForLog("[KnockKnock] Register Hotkey 'F1' for KnockKnock (1)"));
    EXPECT_FALSE(m_desktop->CanGrabKey(XK_F1));
    m_desktop->TypeKey(XK_F1);
    EXPECT_TRUE(WaitForLog("[KnockKnock]  Do some knocking"));
    EXPECT_TRUE(WaitFor([&] { return !FindWindowsByTitle("Knock Knock").empty(); }));
    const std::string sLog = ReadFile(m_folders.LogPath("statuspanel.txt"));
    EXPECT_EQ(sLog.find("[KnockKnock] Notification failed"), std::string::npos) << sLog;
}

struct Language_t {
    const char* pchName;
    Arguments arguments;
    const char* pchOverride; ///< Token file text that the runtime folder adds, or none.
    const char* pchTitle;
};

class StatusPanelLanguage : public StatusPanelLooks,
                            public ::testing::WithParamInterface<Language_t> {
protected:
    /// A runtime folder of the test's own whose translations hold one more file.
    void AddTranslationFile(const std::string& sName, const std::string& sText) {
        m_folders.UseRuntimeCopy();
        const fs::path content = m_folders.TempPath("runtime/content/statuspanel");
        fs::create_directories(content / "translations");
        for (const auto& entry : fs::directory_iterator(RuntimePath("content/statuspanel"))) {
            if (entry.path().filename() != "translations")
                fs::create_symlink(entry, content / entry.path().filename());
        }
        for (const auto& entry :
             fs::directory_iterator(RuntimePath("content/statuspanel/translations")))
            fs::create_symlink(entry, content / "translations" / entry.path().filename());
        WriteFile((content / "translations" / sName).string(), sText);
    }
};

TEST_P(StatusPanelLanguage, TheStatusWindowsTitleIsInTheChosenLanguage) {
    const Language_t& language = GetParam();
    if (language.pchOverride)
        AddTranslationFile("statuspanel_overwrite_german.txt", language.pchOverride);
    StartStatusPanel(language.arguments);
    const auto [unWindow, window] = WaitForWindow(language.pchTitle);
    ASSERT_NE(unWindow, 0u);
    SavePicture(window, std::string("statuspanel_language_") + language.pchName);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, StatusPanelLanguage,
    ::testing::Values(
        Language_t{"english", {}, nullptr, "Lumetra Status"},
        Language_t{"german", {"-language", "german"}, nullptr, "Lumetra-Status"},
        Language_t{
            "german_override",
            {"-language", "german"},
            "\"lang\"\n{\n\t\"Tokens\"\n\t{\n\t\t\"Status_Title\"\t\"Lumetra-Statusfenster\"\n"
            "\t}\n}\n",
            "Lumetra-Statusfenster"},
        Language_t{"unknown", {"-language", "klingon"}, nullptr, "Lumetra Status"}),
    [](const auto& info) { return std::string(info.param.pchName); });

} // namespace
