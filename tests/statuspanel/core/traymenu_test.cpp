// The controller's tray icon and menus on a desktop with a window manager, a tray host and a
// compositing manager. The pictures go to build/screenshots.

#include "statuspanel/basestations/windows/basestationtester.h"
#include "statuspanel/core/statuspanelcontroller.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/vrtranslator.h"
#include "statuspanel/playlists/playlistcontroller.h"
#include "statuspanel/playlists/playlistplayer.h"
#include "support/gpu/desktopsession.h"
#include "support/logcapture.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSettings>

namespace {

using namespace support;

// Looked for in grabbed pictures: the green in the tray band once the state is Ready, the blue on
// the status window's menu button.
constexpr Rgba_t k_readyGreen{0x4c, 0xaf, 0x50, 255};
constexpr Rgba_t k_menuButtonBlue{0x3a, 0x7b, 0xd5, 255};

// Waiting alone would leave Qt's event queue unserved, and no window of this process would show,
// hide or repaint. Each poll therefore handles events for up to 5 ms before it asks the condition.
// The result is false when the wait ends without the condition holding.
bool ProcessEventsUntil(const std::function<bool()>& condition) {
    return WaitFor([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return condition();
    });
}

/// How many pixels of the band along the top of the screen, where the tray host sits, have
/// this colour.
size_t CountInTrayBand(const Picture_t& desktop, Rgba_t colour) {
    constexpr uint32_t k_unTrayHeight = 24;
    size_t unCount = 0;
    // The second bound covers a picture of fewer than 24 rows, such as the default one, which then
    // counts as 0.
    for (uint32_t y = 0; y < k_unTrayHeight && y < desktop.unHeight; ++y) {
        for (uint32_t x = 0; x < desktop.unWidth; ++x)
            unCount += desktop.At(x, y).IsNear(colour, 3);
    }
    return unCount;
}

/// The menu as the user sees its entries, "-" for a separator and a submenu's entries in braces;
/// hidden entries are left out.
std::string Outline(const QMenu& menu) {
    // Uses object names, not texts, so the result does not depend on the language. A submenu "M"
    // with the entries "A" and "B" gives "M {A B}", and one whose entries are all hidden gives "M
    // {}".
    std::string sOutline;
    for (const QAction* pAction : menu.actions()) {
        if (!pAction->isVisible())
            continue;
        // Put before every visible entry but the first, so hidden entries leave no double blanks.
        if (!sOutline.empty())
            sOutline += ' ';
        if (pAction->isSeparator())
            sOutline += '-';
        else if (pAction->menu())
            sOutline += pAction->menu()->objectName().toStdString() + " {" +
                        Outline(*pAction->menu()) + "}";
        else
            sOutline += pAction->objectName().toStdString();
    }
    return sOutline;
}

// Runs the real controller on a virtual desktop of the test's own. The order of the members
// matters: the session uses the desktop and the application connects to it, so destruction in
// reverse order ends the application first, then the session, then the desktop.
class TrayMenu : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before anything is started, so a machine that lacks a program the session needs
        // gets no half-built desktop.
        SKIP_FOR(CDesktopSession::FindMissingProgram());
        m_pDesktop.emplace(m_folders);
        m_pSession.emplace(*m_pDesktop);
        // QApplication connects to the X display in its constructor, so the desktop must be up and
        // the platform chosen by then.
        qputenv("QT_QPA_PLATFORM", "xcb");
        m_pApplication = std::make_unique<QApplication>(m_nArgc, m_rpchArgv);
        // These two names decide where a default-constructed QSettings stores its values; a later
        // test relies on that to hand the controller a setting.
        QCoreApplication::setOrganizationName(QStringLiteral("Kestrum"));
        QCoreApplication::setApplicationName(QStringLiteral("statuspanel"));
        // Each prefix maps to the folder of the same name in the runtime's content, so
        // "icons:x.png" is looked up in "content/statuspanel/icons".
        const QString sContent = QString::fromStdString(RuntimePath("content/statuspanel/"));
        for (const char* pchPrefix : {"icons", "translations", "stylesheets"})
            QDir::addSearchPath(QString::fromLatin1(pchPrefix), sContent + pchPrefix);
        // Installed before the controller creates its menus, so that their texts can be translated
        // from the start.
        m_translator.LoadFallbackTokens(QStringLiteral("translations:statuspanel_english.txt"));
        QCoreApplication::installTranslator(&m_translator);
        m_pApplication->setStyleSheet(GetDesktopStylesheet(true));

        m_pController = CQStatusPanelController::Instance();
        // A fatal failure here makes googletest skip the test body, so the tests need not check
        // again that the controller is initialized.
        ASSERT_TRUE(m_pController->Init());
        m_pController->InitTrayAndStatusWindow();
    }

    // Runs after each test of this fixture and adds a check to it: no token may have been looked
    // up without a text. The whole log is printed on failure, as it names the token.
    void TearDown() override {
        EXPECT_FALSE(m_log.Contains("[Translator] No text for token")) << m_log.Text();
    }

    // Saves the whole screen under the given name and also returns it for checks on its pixels.
    Picture_t SaveDesktop(const char* pchName) const {
        const Picture_t picture = m_pDesktop->Grab();
        SavePicture(picture, pchName);
        return picture;
    }

    const CLogCapture m_log;
    CPrivateFolders m_folders;
    // Optional because they are created in SetUp, after the check for missing programs, and not
    // with the fixture.
    std::optional<CVirtualDesktop> m_pDesktop;
    std::optional<CDesktopSession> m_pSession;
    int m_nArgc = 1;
    char m_rchName[12] = "statuspanel";
    char* m_rpchArgv[2] = {m_rchName, nullptr};
    std::unique_ptr<QApplication> m_pApplication;
    CQVRTranslator m_translator;
    CQStatusPanelController* m_pController = nullptr;
};

TEST_F(TrayMenu, OpensWithItsEntriesInOrderAndThePlaylistsAndBugReportHidden) {
    const QMenu* pMenu = CQStatusPanelController::GetMainMenu();
    ASSERT_NE(pMenu, nullptr);
    // The tray icon and the status window's button share one menu object, so a change to an entry
    // shows in both places.
    ASSERT_EQ(m_pController->GetTrayIcon()->contextMenu(), pMenu);
    EXPECT_EQ(m_pController->GetStatusWindow()->GetMenuButton()->menu(), pMenu)
        << "the status window's button carries the same menu";
    EXPECT_EQ(Outline(*pMenu),
              "MenuAction_RunRoomSetup MenuAction_RunTutorial MenuAction_RunMediaPlayer "
              "MenuAction_ToggleDashboard MenuAction_Recenter - MenuAction_DisplayMirror "
              "MenuAction_PerformanceGraph - "
              "MenuAction_Devices {MenuAction_FirmwareUpdate MenuAction_PairingWizard "
              "MenuAction_ShowControllerBinding MenuAction_BluetoothSettings "
              "MenuAction_BaseStationSettings MenuAction_ShowManageTrackers} "
              "MenuAction_Craftyard {MenuAction_Craftyard_Browse MenuAction_Craftyard_UploadItem "
              "MenuAction_Craftyard_EditItem - MenuAction_Craftyard_RunTools "
              "MenuAction_Craftyard_ViewWiki} - MenuAction_CreateSystemReport - "
              "MenuAction_Settings "
              "MenuAction_Developer {MenuAction_WebConsole MenuAction_DisplayFrameTiming "
              "MenuAction_Layerscope MenuAction_SystemReportViewer MenuAction_DebugCommands "
              "MenuAction_WebDevTools {MenuAction_WebDevToolsPlaceholder}} "
              "MenuAction_Help {MenuAction_LumetraWebsite MenuAction_LumetraCommunity "
              "MenuAction_LumetraHardwareDiscussions - MenuAction_LumetraDeveloperSupport "
              "MenuAction_QuarnWorksDeveloperSupport - MenuAction_AboutQt "
              "MenuAction_About_statuspanel} - MenuAction_Quit");

    // The address is not part of the entry's text but travels with the action as its "url"
    // property.
    const QAction* pWebsite = m_pController->GetMenuAction("MenuAction_LumetraWebsite");
    EXPECT_EQ(pWebsite->text(), "Lumetra Website");
    EXPECT_TRUE(pWebsite->property("url").toString().startsWith("https://"));
    EXPECT_FALSE(m_pController->GetMenuAction("MenuAction_WebDevToolsPlaceholder")->isEnabled());
    EXPECT_TRUE(m_pController->GetMenuAction("MenuAction_StatusBar")->isCheckable());
}

TEST_F(TrayMenu, ThePerformanceGraphEntryFollowsWhatTheStatusWindowShows) {
    // The firmware wizard hides the graph for a while without changing the stored choice.
    QAction* pGraph = m_pController->GetMenuAction("MenuAction_PerformanceGraph");
    // Asserted because the pointer is used right below.
    ASSERT_NE(pGraph, nullptr);
    // Goes through both directions and ends with the graph shown, which the trigger after the loop
    // needs in order to hide it.
    for (const bool bShown : {true, false, true}) {
        m_pController->SetPerfGraphVisible(bShown, false);
        // The check mark is brought up to date when the menu is about to open, so the test calls
        // that slot itself instead of opening the menu.
        m_pController->OnAboutToShowTrayMenu();
        EXPECT_EQ(pGraph->isChecked(), bShown);
    }
    // Triggering a checked entry unchecks it first and then reports the new state, which is what
    // hides the graph.
    pGraph->trigger();
    EXPECT_FALSE(m_pController->GetStatusWindow()->IsPerfGraphVisible())
        << "choosing the checked entry hides the graph";
}

TEST_F(TrayMenu, WithoutAWebHelperTheWebDeveloperToolsShowOnlyTheirPlaceholder) {
    const QMenu* pTools = CQStatusPanelController::GetMainMenu()->findChild<QMenu*>(
        QStringLiteral("MenuAction_WebDevTools"));
    ASSERT_NE(pTools, nullptr);
    // Opened twice, since a refresh that added a second placeholder or removed the first would
    // only show on repetition.
    for (int nOpening = 0; nOpening < 2; ++nOpening) {
        m_pController->OnAboutToShowWebDevToolsMenu();
        EXPECT_EQ(Outline(*pTools), "MenuAction_WebDevToolsPlaceholder");
    }
    EXPECT_FALSE(m_pController->GetMenuAction("MenuAction_WebDevToolsPlaceholder")->isEnabled());
}

TEST_F(TrayMenu, TheDeveloperMenuListsTheReportViewerOnlyWhereTheRuntimeHasItsPage) {
    QAction* pViewer = m_pController->GetMenuAction("MenuAction_SystemReportViewer");
    ASSERT_NE(pViewer, nullptr);
    // The entry's visibility is decided anew at each opening: the same controller hides it here
    // and shows it further down, after the runtime has changed.
    m_pController->OnAboutToShowDeveloperMenu();
    EXPECT_FALSE(pViewer->isVisible()) << "the build's runtime has no report viewer page";

    const std::string sRuntime = m_folders.TempPath("runtime");
    WriteFile(sRuntime + "/resources/webinterface/dashboard/systemreportviewer.html", "<html>");
    // Points the runtime lookup at a folder that holds just this page, while the controller keeps
    // running.
    m_folders.SetVariable("VR_OVERRIDE", sRuntime);
    m_pController->OnAboutToShowDeveloperMenu();
    EXPECT_TRUE(pViewer->isVisible());
}

/// The menu of a status app whose runtime, the build's, has a version file, as a development
/// build's has: one that may report bugs, where a drop folder takes them.
class TrayMenuOfADevelopmentBuild : public TrayMenu {
protected:
    // The override is set before the base class creates the controller, so it is already in force
    // during Init.
    void SetUp() override {
        m_folders.SetVariable("VR_OVERRIDE", RuntimePath());
        TrayMenu::SetUp();
        // The menu asks the bug reporter's window whether its drop folder takes reports.
        m_translator.LoadFallbackTokens(
            QStringLiteral("translations:statuspanel_diagnostics_english.txt"));
        // Guards the tests below: if bug reports were unavailable anyway, the entry would be
        // hidden for that reason and the test without a drop folder would prove nothing.
        ASSERT_TRUE(IsBugReporterAvailable(nullptr)) << "the build's runtime has no version file";
    }
};

TEST_F(TrayMenuOfADevelopmentBuild, HidesReportABugWithoutADropFolder) {
    // The entry could only say that no report can be sent.
    QAction* pReport = m_pController->GetMenuAction("MenuAction_ReportABug");
    ASSERT_NE(pReport, nullptr);
    // The bug reporter is available at this point, as the fixture asserted, so the missing drop
    // folder is what hides the entry.
    m_pController->OnAboutToShowTrayMenu();
    EXPECT_FALSE(pReport->isVisible()) << "shown without a drop folder";
}

TEST_F(TrayMenuOfADevelopmentBuild, ShowsReportABugWhereTheDropFolderTakesReports) {
    const std::string sDrop = m_folders.TempPath("drop");
    // The configuration names "testuser", the same user that the USERNAME variable is set to
    // below.
    WriteFile(sDrop + "/config.json",
              R"({"Names": {"Tess Tester": "testuser"}, "Priority": {"Minor": 3},
                  "Area": {"Lumetra": "LUM-42"}})");
    m_folders.SetVariable("USERNAME", "testuser");
    // A default-constructed QSettings uses the organization and application names given in SetUp.
    // The value has to be stored before the slot for the opening menu runs, as that decides on the
    // entry.
    QSettings().setValue(QStringLiteral("bugreporter/dropLocation"), QString::fromStdString(sDrop));
    m_pController->OnAboutToShowTrayMenu();
    EXPECT_TRUE(m_pController->GetMenuAction("MenuAction_ReportABug")->isVisible());
}

TEST_F(TrayMenu, TheTrayIconShowsTheSystemStatus) {
    struct Case_t {
        vr::EVRState eState;
        const char* pchIcon;
    };
    // Some states share a picture: both ready states with an alert use the alert icon, and Standby
    // and Undefined both use the one for off. Ready must stay last, because the check of the tray
    // host after the loop looks for its green.
    constexpr Case_t k_cases[] = {
        {vr::VRState_Searching, "icons:systray_status_searching.png"},
        {vr::VRState_SearchingWithAlert, "icons:systray_status_searching_alert.png"},
        {vr::VRState_ReadyWithAlert, "icons:systray_status_ready_alert.png"},
        {vr::VRState_ReadyWithAlertLow, "icons:systray_status_ready_alert.png"},
        {vr::VRState_NotReady, "icons:systray_status_error.png"},
        {vr::VRState_Standby, "icons:systray_status_off.png"},
        {vr::VRState_Undefined, "icons:systray_status_off.png"},
        {vr::VRState_Ready, "icons:systray_status_ready.png"},
    };
    for (const Case_t& test : k_cases) {
        m_pController->OnVREventStatusUpdate(test.eState);
        const QImage expected(QString::fromLatin1(test.pchIcon));
        // A missing file gives a null image, and comparing against that would say nothing about
        // the icon.
        ASSERT_FALSE(expected.isNull()) << test.pchIcon;
        // Asking for the picture's own size avoids scaling, and the conversion brings both sides
        // to one pixel format, so the comparison is about the pixels.
        EXPECT_EQ(m_pController->GetTrayIcon()->icon().pixmap(expected.size()).toImage(),
                  expected.convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << test.pchIcon;
    }
    // The last is Ready: its green shows in the tray host.
    Picture_t desktop;
    // The tray host draws the new icon in its own time, so the screen is grabbed again on each
    // poll until more than 40 pixels of the band are green.
    EXPECT_TRUE(ProcessEventsUntil([&] {
        desktop = m_pDesktop->Grab();
        return CountInTrayBand(desktop, k_readyGreen) > 40;
    }));
    SaveDesktop("statuspanel_tray_ready");
}

TEST_F(TrayMenu, TheStatusWindowComesBackToTheDesktopWhenTheTrayHostGoes) {
    CQLumetraStatusWindow* pWindow = m_pController->GetStatusWindow();
    ASSERT_TRUE(ProcessEventsUntil([&] { return pWindow->isVisible(); }))
        << "a first start shows the status window";
    // The action toggles: the window is visible at this point, so it hides, and the entry loses
    // its check mark.
    m_pController->OnStatusAction();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !pWindow->isVisible(); }));
    EXPECT_FALSE(m_pController->GetMenuAction("MenuAction_StatusBar")->isChecked());

    // Without a tray host the icon is gone and with it the way back to a hidden window. The
    // controller has to notice this and show the window by itself.
    m_pSession->KillTrayHost();
    ASSERT_TRUE(ProcessEventsUntil([&] { return pWindow->isVisible(); }));
    EXPECT_TRUE(m_log.Contains("The tray host has gone"));
    EXPECT_TRUE(m_pController->GetMenuAction("MenuAction_StatusBar")->isChecked());
    Picture_t picture;
    EXPECT_TRUE(ProcessEventsUntil([&] {
        picture = m_pDesktop->Grab(pWindow->winId());
        // A point 6 pixels inside the button's corner, clear of its edge.
        const QPoint button = pWindow->GetMenuButton()->geometry().topLeft() + QPoint(6, 6);
        // The size is checked before the pixel is read, because an early grab may be smaller than
        // the button's position. Such a picture counts as not ready and is grabbed again.
        return picture.unWidth > static_cast<uint32_t>(button.x()) &&
               picture.unHeight > static_cast<uint32_t>(button.y()) &&
               picture.At(button.x(), button.y()).IsNear(k_menuButtonBlue, 3);
    })) << "the window shows its menu button";
    SavePicture(picture, "statuspanel_status_window");
    SaveDesktop("statuspanel_without_tray_host");
}

TEST_F(TrayMenu, TheRecentPlaylistsListTheFilesThatAreThereAndOneStartsThePlayer) {
    const QString sKept = QString::fromStdString(m_folders.TempPath("kept.vrpl"));
    const QString sGone = QString::fromStdString(m_folders.TempPath("gone.vrpl"));
    CQVRPlaylistController* pPlaylists = CQVRPlaylistController::Instance();
    pPlaylists->NewPlaylist();
    // Both files are saved and loaded, and one is deleted afterwards, so the menu has to leave out
    // a path that was in use but no longer exists.
    for (const QString& sPath : {sGone, sKept})
        ASSERT_TRUE(pPlaylists->SavePlaylist(sPath) && pPlaylists->LoadPlaylist(sPath));
    ASSERT_TRUE(QFile::remove(sGone));

    auto* pRecent = CQStatusPanelController::GetMainMenu()->findChild<QMenu*>(
        QStringLiteral("MenuAction_RecentPlaylists"));
    ASSERT_NE(pRecent, nullptr);
    // Fills the submenu, which the test reads without opening it.
    m_pController->OnAboutToShowRecentPlaylistMenu();
    QStringList entries;
    for (const QAction* pAction : pRecent->actions())
        entries << (pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
    EXPECT_EQ(entries,
              QStringList(
                  {m_pController->GetMenuAction("MenuAction_RunPlaylist")->text(), "-", "kept.vrpl",
                   "-", m_pController->GetMenuAction("MenuAction_ClearRecentPlaylist")->text()}));

    // Replaces the playlist that was loaded last, "kept.vrpl", so that the path check at the end
    // can only pass if choosing the entry loads the file again.
    pPlaylists->NewPlaylist();
    // Position 2 is "kept.vrpl", after the entry that runs a playlist and the separator, as
    // compared above.
    pRecent->actions().at(2)->trigger();
    // The menu action returns no handle to the player, so it is searched for by type among the
    // top-level windows and must also be visible.
    EXPECT_TRUE(ProcessEventsUntil([&] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::ranges::any_of(windows, [](const QWidget* pWindow) {
            return qobject_cast<const CQVRPlaylistPlayer*>(pWindow) && pWindow->isVisible();
        });
    })) << "the player does not show";
    EXPECT_EQ(pPlaylists->GetPlaylist()->GetFilePath(), sKept);
}

} // namespace
