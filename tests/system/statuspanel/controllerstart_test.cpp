// The status app as a user starts it on a desktop with a tray host: it brings up the system on
// the simulated headset, follows it to Ready in its tray, and takes the system with it when it
// quits. The pictures go to build/screenshots.

#include "os/process.h"
#include "support/childprocess.h"
#include "support/gpu/desktopsession.h"
#include "support/privatefolders.h"
#include "support/waitfor.h"
#include "vrcore/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

using namespace support;

constexpr Rgba_t k_readyGreen{0x4c, 0xaf, 0x50, 255};
constexpr Rgba_t k_menuButtonBlue{0x3a, 0x7b, 0xd5, 255};
constexpr uint32_t k_unTrayHeight = 24;

/// How many pixels of the rows from the top have this colour.
size_t CountInRows(const Picture_t& desktop, Rgba_t colour, uint32_t unRows) {
    size_t unCount = 0;
    for (uint32_t y = 0; y < unRows && y < desktop.unHeight; ++y) {
        for (uint32_t x = 0; x < desktop.unWidth; ++x)
            unCount += desktop.At(x, y).IsNear(colour, 3);
    }
    return unCount;
}

std::optional<uint32_t> FindServer() {
    const std::vector<uint32_t> servers = os::FindProcessesByName("trackhub");
    if (servers.empty())
        return std::nullopt;
    return servers.front();
}

/// The window whose title is that, wherever the window manager put it; 0 when there is none.
uintptr_t FindWindowByTitle(std::string_view svTitle) {
    std::string sTree;
    GetCommandOutput("xwininfo -root -tree", &sTree);
    const std::regex line(R"re(\s(0x[0-9a-f]+) "([^"]*)")re");
    for (auto it = std::sregex_iterator(sTree.begin(), sTree.end(), line);
         it != std::sregex_iterator(); ++it) {
        if ((*it)[2].str() == svTitle)
            return std::stoul((*it)[1].str(), nullptr, 16);
    }
    return 0;
}

/// The middle of the pixels of that colour; nothing when the picture has none.
std::optional<std::pair<int16_t, int16_t>> CentreOf(const Picture_t& picture, Rgba_t colour) {
    uint64_t ulX = 0, ulY = 0, ulCount = 0;
    for (uint32_t y = 0; y < picture.unHeight; ++y) {
        for (uint32_t x = 0; x < picture.unWidth; ++x) {
            if (picture.At(x, y).IsNear(colour, 3)) {
                ulX += x;
                ulY += y;
                ++ulCount;
            }
        }
    }
    if (ulCount == 0)
        return std::nullopt;
    return std::pair{static_cast<int16_t>(ulX / ulCount), static_cast<int16_t>(ulY / ulCount)};
}

class StatusPanelOnADesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CDesktopSession::IsAvailable())
            GTEST_SKIP() << "openbox, trayer and xcompmgr are not installed";
        m_folders.UseMeasuredGpuSpeed();
        m_desktop.emplace(m_folders);
        m_session.emplace(*m_desktop);
    }

    void TearDown() override {
        if (m_statusPanel && !m_statusPanel->HasExited())
            m_statusPanel->Kill();
        const std::string sLog = ReadFile(m_folders.LogPath("statuspanel.txt"));
        EXPECT_EQ(sLog.find("[Translator] No text for token"), std::string::npos) << sLog;
        if (HasFailure())
            m_folders.PrintLogs();
    }

    [[nodiscard]] bool WaitForLog(std::string_view svText) const {
        return m_folders.WaitForLog("statuspanel.txt", svText);
    }

    CPrivateFolders m_folders;
    std::optional<CVirtualDesktop> m_desktop;
    std::optional<CDesktopSession> m_session;
    std::optional<CChildProcess> m_statusPanel;
};

TEST_F(StatusPanelOnADesktop, AFreshStartBringsTheSystemUpAndShowsReadyInTheTray) {
    m_statusPanel.emplace(StartProgram({RuntimePath("bin/linux64/statuspanel"), "-nokillprocess"}));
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
    std::filesystem::create_directories(BuildPath("screenshots"));
    desktop.SavePng(BuildPath("screenshots/statuspanel_started_ready.png"));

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

TEST_F(StatusPanelOnADesktop, AServerThatDiesIsRestartedWhenTheUserAsks) {
    m_statusPanel.emplace(StartProgram({RuntimePath("bin/linux64/statuspanel"), "-nokillprocess"}));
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
    std::filesystem::create_directories(BuildPath("screenshots"));
    box.SavePng(BuildPath("screenshots/statuspanel_spontaneous_quit.png"));
    EXPECT_LT(restart->first, static_cast<int16_t>(box.unWidth / 2));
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
}

} // namespace
