#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/window/statuswindow/lumetrastatuswindow.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

using namespace support;

class StatusWindowSystem : public StatusPanelSystem {};

TEST_F(StatusWindowSystem, ItsPlaceAndVisibilityAreKeptForTheNextWindow) {
    Application();
    const QRect placed(140, 90, 420, 260);
    QRect kept;
    {
        CQLumetraStatusWindow window;
        EXPECT_TRUE(QSettings().value(CQLumetraStatusWindow::k_pchVisibleKey).toBool());
        window.setGeometry(placed);
        window.show();
        ASSERT_TRUE(WaitWithEvents([&] { return window.isVisible(); }));
        window.move(placed.topLeft() + QPoint(30, 20));
        ASSERT_TRUE(WaitWithEvents([&] { return window.pos() != placed.topLeft(); }));
        kept = window.geometry();
        window.hide();
        EXPECT_FALSE(QSettings().value(CQLumetraStatusWindow::k_pchVisibleKey).toBool());
    }
    CQLumetraStatusWindow next;
    EXPECT_TRUE(QSettings().value(CQLumetraStatusWindow::k_pchVisibleKey).toBool());
    next.show();
    ASSERT_TRUE(WaitWithEvents([&] { return next.isVisible(); }));
    EXPECT_EQ(next.geometry(), kept);
    EXPECT_NE(next.geometry(), placed);
}

TEST_F(StatusWindowSystem, ShowsTheStateForTheStyleSheetsCarriesTheMenuAndStaysOnTop) {
    Application();
    CQLumetraStatusWindow window;
    QMenu menu;
    menu.addAction("Quit");
    window.SetMainMenu(&menu);
    EXPECT_EQ(window.GetMenuButton()->menu(), &menu);

    struct Case_t {
        int nState;
        const char* pchTrueProperty; ///< Null: none of them.
        /// Ready with no application holding the scene shows a state of the window's own.
        int nDisplayState;
    };
    const char* k_rgpchProperties[] = {"Off",        "Ready",    "NotReady",
                                       "Connecting", "Shutdown", "Installation",
                                       "Restart",    "Startup",  "ShutdownRequested"};
    for (const Case_t test : {Case_t{1, nullptr, LumetraSystemState_PseudoState_ReadyWithNoApp},
                              Case_t{3, "Connecting", 3}, Case_t{4, nullptr, 4},
                              Case_t{9, "ShutdownRequested", 9}, Case_t{0, "Off", 0}}) {
        SCOPED_TRACE(test.nState);
        const QString sText = QString("state %1").arg(test.nState);
        window.ShowDisplayState(test.nState, sText);
        EXPECT_EQ(window.GetStateLabel()->text(), sText);
        EXPECT_EQ(window.GetDisplayState(), test.nDisplayState);
        for (const char* pchProperty : k_rgpchProperties) {
            const bool bExpected =
                test.pchTrueProperty && std::string(pchProperty) == test.pchTrueProperty;
            EXPECT_EQ(window.GetStateLabel()->property(pchProperty).toBool(), bExpected)
                << pchProperty;
        }
    }

    window.show();
    ASSERT_TRUE(WaitWithEvents([&] { return window.isVisible(); }));
    window.SetAlwaysOnTop(true);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
    window.SetAlwaysOnTop(false);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
}

TEST_F(StatusWindowSystem, TheTrayIconTogglesTheWindowOnceHandedOver) {
    Application();
    CQLumetraStatusWindow window;
    QSystemTrayIcon tray;
    window.SetSystemTrayIcon(&tray);

    emit tray.activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(WaitWithEvents([&] { return window.isVisible(); }));
    emit tray.activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(window.isVisible());
    emit tray.activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(WaitWithEvents([&] { return !window.isVisible(); }));

    // Handed back, the tray no longer reaches the window.
    window.SetSystemTrayIcon(nullptr);
    emit tray.activated(QSystemTrayIcon::Trigger);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());

    // Turned off, minimising to the tray brings a hidden window back.
    window.SetMinimizeToTray(true);
    EXPECT_TRUE(window.isVisible());
    window.hide();
    window.SetMinimizeToTray(false);
    EXPECT_TRUE(window.isVisible());
}

} // namespace

namespace {

TEST_F(StatusWindowSystem, TheBaseStationsLineStandsInForTheApplicationsWhileTheyChangePower) {
    Application();
    CQLumetraStatusWindow window;
    window.ShowDisplayState(1, "Ready");
    window.show();
    ASSERT_TRUE(WaitWithEvents([&] { return window.isVisible(); }));
    EXPECT_TRUE(window.GetApplicationLabel()->isVisible());
    EXPECT_FALSE(window.GetBaseStationLabel()->isVisible());

    CQBaseStationController* pStations = CQBaseStationController::Instance();
    emit pStations->SIG_BaseStationPowerManagementStatusUpdate(
        PowerManagementStatusUpdate_InactivityStandby);
    EXPECT_TRUE(window.GetBaseStationLabel()->isVisible());
    EXPECT_FALSE(window.GetApplicationLabel()->isVisible());
    EXPECT_EQ(window.GetBaseStationLabel()->text(),
              QCoreApplication::translate("CQLumetraStatusWindow",
                                          "Monitor_PuttingBaseStationsInStandby"));

    // Some seconds after the stations are done, the application's line comes back.
    emit pStations->SIG_BaseStationPowerManagementDone();
    EXPECT_TRUE(WaitWithEvents([&] { return window.GetApplicationLabel()->isVisible(); }));
    EXPECT_FALSE(window.GetBaseStationLabel()->isVisible());

    // A system on its way down hides both, with the controls.
    window.ShowDisplayState(9, "Shutting down");
    EXPECT_FALSE(window.GetApplicationLabel()->isVisible());
    EXPECT_FALSE(window.GetBaseStationLabel()->isVisible());
}

} // namespace
