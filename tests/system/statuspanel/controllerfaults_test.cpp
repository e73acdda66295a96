// The status app on a desktop with a tray host when its peers go: a server killed under it asks
// the user whether to restart, for as long as the user takes, and the restart brings the system
// back; a killed status app is started again by the server, which goes on with its applications.
// The pictures go to build/screenshots.

#include "desktopstatuspanel.h"

#include "os/clock.h"
#include "os/process.h"
#include "support/system/serverconnection.h"
#include "support/waitfor.h"
#include "vrcore/process.h"

namespace {

using namespace support;

constexpr Rgba_t k_menuButtonBlue = k_statusPanelButtonBlue;
/// A person who steps away for a minute, twelve times what the client library allows a process
/// that polls a lost connection.
constexpr auto k_userThinks = std::chrono::seconds(60);

TEST_F(StatusPanelOnADesktop, AServerThatDiesIsRestartedWhenTheUserAsks) {
    // The system that the restart brings up starts its status app, as on a desktop.
    m_folders.UseStatusPanel();
    StartStatusPanel();
    ASSERT_TRUE(WaitForLog("to 'LumetraSystemState_Ready'."));
    std::optional<uint32_t> unServer;
    ASSERT_TRUE(WaitFor([&] {
        unServer = FindServer();
        return unServer.has_value();
    }));
    auto server = os::CProcess::Open(*unServer);
    ASSERT_TRUE(server);
    ASSERT_TRUE(server->Signal(os::ESignal::Kill));

    // The box asks whether to restart; its first button, on the left, is the blue one.
    uintptr_t unBox = 0;
    ASSERT_TRUE(WaitFor([&] { return (unBox = FindWindowByTitle("Lumetra has stopped")) != 0; }))
        << "the spontaneous-quit box did not show";
    std::optional<std::pair<int16_t, int16_t>> restart;
    Picture_t box;
    ASSERT_TRUE(WaitFor([&] {
        box = m_desktop->Grab(unBox);
        restart = CentreOf(box, k_menuButtonBlue);
        return restart.has_value();
    }));
    SavePicture(box, "statuspanel_spontaneous_quit");
    EXPECT_LT(restart->first, static_cast<int16_t>(box.unWidth / 2));

    // The user takes their time: well past the few seconds after which the client library ends a
    // process that polls a lost connection, the app and its box are still there.
    const os::CDeadline userComesBack(k_userThinks);
    while (!userComesBack.HasPassed()) {
        ASSERT_FALSE(m_statusPanel->HasExited()) << "the status app ended while its box waited";
        ASSERT_EQ(FindWindowByTitle("Lumetra has stopped"), unBox) << "the box went away";
        os::SleepFor(std::chrono::milliseconds(250));
    }
    m_desktop->ClickAt(unBox, 1, restart->first, restart->second);

    EXPECT_EQ(m_statusPanel->Wait(), 0);
    EXPECT_TRUE(m_folders.WaitForLog("respawner.txt", "start Restarting Lumetra... 1000 " +
                                                          std::to_string(m_statusPanel->Id())));
    EXPECT_TRUE(m_folders.WaitForLog("respawner.txt", RuntimePath("bin/linux64/launchgate") +
                                                          " -startupreason lumetra_restart"));
    EXPECT_TRUE(WaitFor([&] {
        const std::optional<uint32_t> unNew = FindServer();
        return unNew && *unNew != *unServer;
    })) << "no new server came up";
    EXPECT_TRUE(WaitFor([&] { return CountInLog("to 'LumetraSystemState_Ready'.") == 2; }))
        << "the restarted status app did not follow the new system to Ready";
    EXPECT_EQ(CountInLog("Aborting due to ignoring Quit event"), 0u);
}

TEST_F(StatusPanelOnADesktop, AStartAfterAKilledInstanceReachesReadyWithTheRunningServer) {
    StartStatusPanel();
    const std::optional<uint32_t> unOldServer = FindServer();
    const size_t unReadyBefore = CountInLog("to 'LumetraSystemState_Ready'.");
    m_statusPanel->Kill();
    ASSERT_TRUE(m_statusPanel->Wait().has_value());
    ASSERT_TRUE(m_folders.WaitForLog("trackhub.txt", "Lost master process"));

    // The server starts one again, and the person's own start joins whichever runs first.
    m_statusPanel.emplace(Start({"-nokillprocess"}));
    ASSERT_TRUE(WaitFor([&] {
        return CountInLog("to 'LumetraSystemState_Ready'.") > unReadyBefore;
    })) << "the new start did not reach Ready";
    EXPECT_EQ(CountInLog("VR_Init failed"), 0u);
    EXPECT_EQ(CountInLog("The server is shutting down"), 0u);
    EXPECT_EQ(FindServer(), unOldServer) << "the server did not outlive its master process";
}

TEST_F(StatusPanelOnADesktop, AKilledStatusAppComesBackAndTheApplicationStays) {
    StartStatusPanel();
    const std::optional<uint32_t> unServer = FindServer();
    ASSERT_TRUE(unServer);
    CServerConnection application;
    ASSERT_EQ(application.Connect(vr::VRApplication_Scene), vr::VRInitError_None);
    const size_t unReadyBefore = CountInLog("to 'LumetraSystemState_Ready'.");

    m_statusPanel->Kill();
    ASSERT_TRUE(m_statusPanel->Wait().has_value());
    ASSERT_TRUE(m_folders.WaitForLog("trackhub.txt", "started it again, 1 of 10 times"));
    EXPECT_TRUE(WaitFor([&] {
        return CountInLog("to 'LumetraSystemState_Ready'.") > unReadyBefore;
    })) << "the status app that the server started did not reach Ready";
    // It takes the lost one's place, which keeps the server from quitting all.
    EXPECT_TRUE(WaitFor([&] { return CountInLog("is the master process", "trackhub.txt") == 2; }))
        << "the new status app did not become the master process";
    EXPECT_EQ(FindServer(), unServer);
    EXPECT_TRUE(application.GetPipe().IsConnected()) << "the application lost the server";
}

} // namespace
