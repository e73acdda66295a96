// The status app as a user starts it on a desktop with a tray host: it brings up the system on
// the simulated headset, follows it to Ready in its tray, and takes the system with it when it
// quits. The pictures go to build/screenshots.

#include "desktopstatuspanel.h"

#include "os/clock.h"
#include "os/process.h"
#include "support/waitfor.h"
#include "vrcore/process.h"

namespace {

using namespace support;

constexpr Rgba_t k_readyGreen{0x4c, 0xaf, 0x50, 255};
constexpr Rgba_t k_menuButtonBlue = k_statusPanelButtonBlue;
constexpr uint32_t k_unTrayHeight = 24;

TEST_F(StatusPanelOnADesktop, AFreshStartBringsTheSystemUpAndShowsReadyInTheTray) {
    StartStatusPanel();
    EXPECT_TRUE(WaitForLog("[System] Detected first setup."));
    ASSERT_TRUE(WaitForLog("[System] Transition from 'LumetraSystemState_Off' to "
                           "'LumetraSystemState_Startup'."));
    ASSERT_TRUE(WaitForLog("[System] Transition from 'LumetraSystemState_Startup' to "
                           "'LumetraSystemState_Connecting'."));
    ASSERT_TRUE(WaitForLog("to 'LumetraSystemState_Ready'."));
    EXPECT_TRUE(IsProcessRunningByName("trackhub")) << "the status app started the server";

    Picture_t desktop;
    EXPECT_TRUE(WaitFor([&] {
        desktop = m_desktop->Grab();
        return CountInRows(desktop, k_readyGreen, k_unTrayHeight) > 40 &&
               CountInRows(desktop, k_menuButtonBlue, desktop.unHeight) > 200;
    })) << "the tray shows the Ready icon, and a first start the status window";
    SavePicture(desktop, "statuspanel_started_ready");

    m_session->KillTrayHost();
    EXPECT_TRUE(WaitForLog("[System] The tray host has gone"));
    EXPECT_TRUE(WaitFor([&] {
        return CountInRows(m_desktop->Grab(), k_menuButtonBlue, desktop.unHeight) > 200;
    })) << "the status window stays on the desktop";

    // As the user's session ends: the master process quits, and the system with it.
    m_statusPanel->Signal(os::ESignal::Terminate);
    EXPECT_EQ(m_statusPanel->Wait(), 0);
    EXPECT_TRUE(WaitForLog("[System] Transition from 'LumetraSystemState_Ready' to "
                           "'LumetraSystemState_Shutdown'."));
    EXPECT_TRUE(WaitFor([] { return !IsProcessRunningByName("trackhub"); }))
        << "the server outlived its master process";
}

} // namespace
