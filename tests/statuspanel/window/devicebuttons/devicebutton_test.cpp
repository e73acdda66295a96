// A device button of the status app in a running system on the simulated devices: it shows the
// picture that the device's driver names for the state it displays, and a low battery as its own
// state.

#include "statuspanel/window/devicebuttons/lumetrastatusbutton.h"

#include "statuspanel/window/statusappsystem.h"
#include "tandril/tandril_api.h"

#include <QAction>
#include <QImage>
#include <QMenu>

#include <filesystem>

namespace {

using namespace support;

/// Where a picture for a person to look at goes: build/screenshots/NAME.png.
QString Screenshot(const char* pchName) {
    std::filesystem::create_directories(BuildPath("screenshots"));
    return QString::fromStdString(BuildPath(std::string("screenshots/") + pchName + ".png"));
}

class DeviceButton : public StatusAppSystem {
protected:
    /// Whether the button shows the driver's picture, pixel for pixel.
    static bool ShowsIcon(const CQLumetraStatusButton& button, const char* pchFile) {
        const QImage expected = QImage(QString::fromStdString(RuntimePath(
                                           std::string("drivers/null/resources/icons/") + pchFile)))
                                    .convertToFormat(QImage::Format_ARGB32);
        return !button.pixmap().isNull() &&
               button.pixmap().toImage().convertToFormat(QImage::Format_ARGB32) == expected;
    }

    /// Whether the button's menu, built now, holds an entry of that token.
    static bool MenuOffers(CQLumetraStatusButton& button, const char* pchToken) {
        const QString sText = QCoreApplication::translate("CQLumetraStatusButton", pchToken);
        const QList<QAction*> actions = button.BuildContextMenu()->actions();
        return std::ranges::any_of(actions,
                                   [&](QAction* pAction) { return pAction->text() == sText; });
    }

    /// A running system and the status app's side of it, once the right controller has its
    /// status object: its device index, or -1.
    int StartWithRightController() {
        StartSystem();
        CQVRStatusController* pStatus = StartStatus();
        int nRight = -1;
        if (!WaitWithEvents([&] { return (nRight = FindDevice("NULL-RIGHT")) >= 0; }) ||
            !WaitWithEvents([&] { return pStatus->GetTrackedObjectStatus(nRight) != nullptr; }))
            return -1;
        return nRight;
    }

    [[nodiscard]] bool WaitForState(CQLumetraStatusButton& button, int nState) {
        return WaitWithEvents([&] {
            button.UpdateState(false, false);
            return button.GetState() == nState;
        });
    }
};

TEST_F(DeviceButton, ShowsTheDriversIconForItsStateAndALowBattery) {
    const int nRight = StartWithRightController();
    ASSERT_GE(nRight, 0);

    CQLumetraStatusButton button(nullptr, nullptr, 2);
    button.SetTrackedDeviceIndex(nRight);
    button.LoadIcons();
    ASSERT_TRUE(WaitForState(button, vr::VRState_Ready));
    EXPECT_TRUE(ShowsIcon(button, "null_right_controller_ready.png"));
    button.pixmap().save(Screenshot("devicebutton_ready"));

    ASSERT_EQ(DebugRequest(nRight, "battery 0.14"), "ok");
    ASSERT_TRUE(WaitForState(button, vr::VRState_ReadyWithAlertLow));
    EXPECT_TRUE(ShowsIcon(button, "null_right_controller_ready_low.png"));
    button.pixmap().save(Screenshot("devicebutton_battery_low"));

    ASSERT_EQ(DebugRequest(nRight, "battery 0.15"), "ok");
    EXPECT_TRUE(WaitForState(button, vr::VRState_Ready)) << "0.15 is no longer low";

    ASSERT_EQ(DebugRequest(nRight, "disconnect"), "ok");
    EXPECT_TRUE(WaitWithEvents([&] {
        button.UpdateState(false, false);
        return ShowsIcon(button, "null_right_controller_off.png");
    })) << "a device that has gone shows its off picture";
}

TEST_F(DeviceButton, OnlyTheControllerTypeThatTheConsoleToolCalibratesOffersCalibration) {
    const int nRight = StartWithRightController();
    ASSERT_GE(nRight, 0);
    CQLumetraStatusButton button(nullptr, nullptr, 2);
    button.SetTrackedDeviceIndex(nRight);
    EXPECT_FALSE(MenuOffers(button, "MenuAction_CalibrateController"));

    const struct {
        const char* pchType;
        bool bOffered;
    } k_types[] = {
        {"vive_controller", true}, {"partner_controller", false}, {"lumetra_controller", false}};
    for (const auto& type : k_types) {
        SCOPED_TRACE(type.pchType);
        ASSERT_EQ(DebugRequest(nRight, std::string("controller_type ") + type.pchType), "ok");
        // The new type reaches this process's copy of the device's properties a moment later.
        EXPECT_TRUE(WaitWithEvents(
            [&] { return MenuOffers(button, "MenuAction_CalibrateController") == type.bOffered; }));
    }
}

} // namespace
