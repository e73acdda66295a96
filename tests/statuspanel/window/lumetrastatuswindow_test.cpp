#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/lumetrastatuswindow.h"
#include "statuspanel/window/vrstatuscontroller.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

using namespace support;

class StatusWindowSystem : public StatusPanelSystem {
protected:
    void TearDown() override { CQVRController::Instance()->Disconnect(true); }
};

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

TEST_F(StatusWindowSystem, ShowsTheSystemStateCarriesTheMenuAndStaysOnTopWhenAsked) {
    StartSystem();
    Application();
    ASSERT_TRUE(CQVRController::Instance()->Start({"statuspanel"}));
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    pStatus->Init();

    CQLumetraStatusWindow window;
    QMenu menu;
    menu.addAction("Quit");
    window.SetMainMenu(&menu);
    EXPECT_EQ(window.GetMenuButton()->menu(), &menu);

    pStatus->StartStatusChecks();
    ASSERT_TRUE(WaitWithEvents([&] { return pStatus->GetSystemState() == vr::VRState_Ready; }));
    EXPECT_EQ(window.GetStateLabel()->text(), "VRState_Ready");
    EXPECT_EQ(window.GetStateLabel()->property("vrstate").toInt(), vr::VRState_Ready);

    window.show();
    ASSERT_TRUE(WaitWithEvents([&] { return window.isVisible(); }));
    window.SetAlwaysOnTop(true);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
    window.SetAlwaysOnTop(false);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
    pStatus->Shutdown();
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
