// The status window's row of device buttons in a running system on the simulated devices: each
// device binds one button, the hands their own placeholders, and the window's state follows.

#include "statuspanel/window/statuswindow/lumetrastatuswindow.h"

#include "statuspanel/window/devicebuttons/lumetrastatusbutton.h"
#include "statuspanel/window/devicebuttons/lumetrastatusbuttoncontainer.h"
#include "statuspanel/window/statusappsystem.h"
#include "tandril/tandril_api.h"

namespace {

using namespace support;

class StatusWindowButtons : public StatusAppSystem {
protected:
    /// The buttons that the row shows, in its order.
    static QList<CQLumetraStatusButton*> ShownButtons(const CQLumetraStatusWindow& window) {
        QList<CQLumetraStatusButton*> shown;
        for (QWidget* pWidget : window.GetButtonContainer()->GetButtons()) {
            if (pWidget->isVisibleTo(&window))
                shown.append(static_cast<CQLumetraStatusButton*>(pWidget));
        }
        return shown;
    }
};

TEST_F(StatusWindowButtons, EachDeviceBindsOneButtonAndTheRightHandTheSecondPlaceholder) {
    StartSystem();
    StartStatus();
    CQLumetraStatusWindow window;
    window.ShowDisplayState(1, "Ready");
    window.show();
    int nLeft = -1;
    int nRight = -1;
    ASSERT_TRUE(WaitWithEvents([&] {
        nLeft = FindDevice("NULL-LEFT");
        nRight = FindDevice("NULL-RIGHT");
        return nLeft >= 0 && nRight >= 0 && window.GetDeviceButton(nLeft) &&
               window.GetDeviceButton(nRight) &&
               window.GetDeviceButton(vr::k_unTrackedDeviceIndex_Hmd);
    })) << "not every device got a button";

    // Headset, then the hands in their placeholders, whichever index the driver gave them.
    const QList<QWidget*>& row = window.GetButtonContainer()->GetButtons();
    ASSERT_GE(row.size(), 3);
    EXPECT_EQ(row[0], window.GetDeviceButton(vr::k_unTrackedDeviceIndex_Hmd));
    EXPECT_EQ(row[1], window.GetDeviceButton(nLeft));
    EXPECT_EQ(row[2], window.GetDeviceButton(nRight));
    EXPECT_EQ(ShownButtons(window).size(), 3) << "only the bound placeholders show";
    for (const CQLumetraStatusButton* pButton : ShownButtons(window)) {
        EXPECT_FALSE(pButton->pixmap().isNull()) << pButton->GetTrackedDeviceIndex();
    }
    EXPECT_TRUE(WaitWithEvents(
        [&] { return window.GetDeviceButton(nRight)->GetState() == vr::VRState_Ready; }));
    EXPECT_EQ(window.GetDisplayState(), LumetraSystemState_PseudoState_ReadyWithNoApp);

    // Unpaused, the next checks bind the same devices again.
    window.ResetDeviceButtons();
    EXPECT_FALSE(window.GetDeviceButton(nRight));
    EXPECT_TRUE(WaitWithEvents([&] { return window.GetDeviceButton(nRight) != nullptr; }));
    EXPECT_EQ(window.GetButtonContainer()->GetButtons()[2], window.GetDeviceButton(nRight));
}

} // namespace
