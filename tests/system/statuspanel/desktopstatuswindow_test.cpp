// The status window across real processes: the running status app is told of a warning by a
// link, as a second start sends it, or finds it as the simulated headset's cable is pulled; the
// window and its frame are found on the desktop by their titles and colours, kept as pictures in
// build/screenshots and answered with the mouse; what follows is read from the system's settings
// file, the window manager's state and the app's log.
#include "desktopstatuspanel.h"

#include "support/system/serverconnection.h"
#include "support/waitfor.h"
#include "vrcore/json.h"
#include "vrcore/process.h"

#include <cstdio>
#include <string>

namespace {

using namespace support;

using StatusPanelWindow = StatusPanelOnADesktop;

/// The Dismiss button's colour in the style sheets.
constexpr Rgba_t k_dismissButton{0x8a, 0x6b, 0xd1, 255};
constexpr const char* k_pchTooFarApart = "DismissableWarning_BasestationsTooFarApart";

/// The pin and minimise icons' colour in the title bar, and the pin's while the window is pinned.
constexpr Rgba_t k_titleIcon{0xa9, 0xb0, 0xba, 255};
constexpr Rgba_t k_pinnedIcon{0x6f, 0xb3, 0xff, 255};
constexpr uint32_t k_unTitleRows = 40;

Json::Value ReadSettings(const CPrivateFolders& folders) {
    Json::Value settings;
    Json_ReadFile(folders.ConfigPath("lumetra.vrsettings"), settings);
    return settings;
}

bool IsStoredAsDismissed(const CPrivateFolders& folders) {
    return ReadSettings(folders)["DismissedWarnings"][k_pchTooFarApart].asBool();
}

/// Whether the window manager keeps the window above the others.
bool IsKeptAbove(uintptr_t unWindow) {
    std::string sState;
    GetCommandOutput("xprop -id " + std::to_string(unWindow) + " _NET_WM_STATE", &sState);
    return sState.find("_NET_WM_STATE_ABOVE") != std::string::npos;
}

/// The rows of title bar that the window manager draws above the window, from the frame extents
/// that it sets on the window ("left, right, top, bottom"); none where it draws no frame.
int WindowManagersTitleRows(uintptr_t unWindow) {
    std::string sExtents;
    GetCommandOutput("xprop -id " + std::to_string(unWindow) + " _NET_FRAME_EXTENTS", &sExtents);
    int nLeft = 0, nRight = 0, nTop = 0;
    const size_t unEquals = sExtents.find('=');
    if (unEquals == std::string::npos ||
        std::sscanf(sExtents.c_str() + unEquals + 1, "%d, %d, %d", &nLeft, &nRight, &nTop) != 3)
        return 0;
    return nTop;
}

/// The leftmost column of the title icons' colour in the window's top rows: the pin's.
std::optional<std::pair<int16_t, int16_t>> PinButtonIn(const Picture_t& window) {
    for (uint32_t x = 0; x < window.unWidth; ++x) {
        for (uint32_t y = 0; y < k_unTitleRows && y < window.unHeight; ++y) {
            if (window.At(x, y).IsNear(k_titleIcon, 3))
                return std::pair{static_cast<int16_t>(x + 3), static_cast<int16_t>(y)};
        }
    }
    return std::nullopt;
}

TEST_F(StatusPanelWindow, DismissKeepsTheWarningAwayForGood) {
    StartStatusPanel();
    const std::string sLink = "statuspanel://adddismissablewarning/basestationstoofarapart";
    ASSERT_TRUE(SendLink(sLink));

    Picture_t desktop;
    std::optional<std::pair<int16_t, int16_t>> dismiss;
    ASSERT_TRUE(WaitFor([&] {
        desktop = m_desktop->Grab();
        dismiss = CentreOf(desktop, k_dismissButton);
        return dismiss.has_value();
    })) << "no warning with a Dismiss button showed";
    SavePicture(desktop, "status_dismissable_warning");
    EXPECT_FALSE(IsStoredAsDismissed(m_folders));

    m_desktop->MovePointer(dismiss->first, dismiss->second);
    m_desktop->ClickAtPointer(1);
    EXPECT_TRUE(WaitFor([&] { return IsStoredAsDismissed(m_folders); }))
        << "the dismissal was not stored";
    EXPECT_TRUE(WaitFor([&] { return !CentreOf(m_desktop->Grab(), k_dismissButton); }))
        << "the warning stayed";
    SavePicture(m_desktop->Grab(), "status_dismissable_warning_dismissed");

    // Raised again, it stays away, and says so once.
    ASSERT_TRUE(SendLink(sLink));
    ASSERT_TRUE(WaitForLog("[Dismissable Warning] The base stations are too far apart not shown: "
                           "the warning is dismissed."));
    EXPECT_FALSE(CentreOf(m_desktop->Grab(), k_dismissButton));
    EXPECT_EQ(CountInLog("not shown: the warning is dismissed."), 1u);
}

// The headset's cable pulled out of its link box, as the simulated headset is told: the box's hub
// stays on the bus without the headset behind it, and the window warns until the cable is back.
TEST_F(StatusPanelWindow, TheCableWarningShowsWhileTheHeadsetIsUnplugged) {
    m_folders.SetVariable("LUMETRA_SYSTEM_ROOT", m_folders.TempPath("root"));
    Json::Value settings;
    settings["driver_null"]["linkBox"] = true;
    WriteSettings(settings);
    StartStatusPanel();
    CServerConnection server;
    EXPECT_FALSE(CentreOf(m_desktop->Grab(), k_dismissButton)) << "a warning before the cable left";

    ASSERT_EQ(server.DebugRequest(vr::k_unTrackedDeviceIndex_Hmd, "tether off"), "ok");
    Picture_t desktop;
    ASSERT_TRUE(WaitFor([&] {
        desktop = m_desktop->Grab();
        return CentreOf(desktop, k_dismissButton).has_value();
    })) << "no warning showed with the cable out";
    SavePicture(desktop, "status_tether_disconnected");
    EXPECT_TRUE(WaitForLog("[Dismissable Warning Added] The headset's cable is disconnected"));

    ASSERT_EQ(server.DebugRequest(vr::k_unTrackedDeviceIndex_Hmd, "tether on"), "ok");
    EXPECT_TRUE(WaitFor([&] { return !CentreOf(m_desktop->Grab(), k_dismissButton); }))
        << "the warning stayed with the cable back";
    EXPECT_TRUE(WaitForLog("[Dismissable Warning Removed] The headset's cable is disconnected"));
    SavePicture(m_desktop->Grab(), "status_tether_reconnected");
}

TEST_F(StatusPanelWindow, ThePinKeepsTheWindowAboveTheOthers) {
    StartStatusPanel();
    const auto [unWindow, window] = WaitForWindow("Lumetra Status");
    ASSERT_NE(unWindow, 0u);
    SavePicture(window, "status_window");
    EXPECT_FALSE(IsKeptAbove(unWindow));
    const std::optional<std::pair<int16_t, int16_t>> pin = PinButtonIn(window);
    ASSERT_TRUE(pin) << "no pin in the title bar";

    m_desktop->ClickAt(unWindow, 1, pin->first, pin->second);
    EXPECT_TRUE(WaitFor([&] {
        return ReadSettings(m_folders)["userinterface"]["StatusAlwaysOnTop"].asBool();
    })) << "the click did not reach the setting";
    // A toolkit may give the window a new native one for its new stacking.
    uintptr_t unPinned = 0;
    EXPECT_TRUE(WaitFor([&] {
        unPinned = FindWindowByTitle("Lumetra Status");
        return unPinned != 0 && IsKeptAbove(unPinned);
    })) << "the window manager does not keep it above";
    SavePicture(m_desktop->Grab(unPinned), "status_window_pinned");
    EXPECT_EQ(WindowManagersTitleRows(unPinned), 0);
}

// The window is up before the system is: once the system's settings are there, the pin shows
// them, and the log says what the menu button's name of the runtime was made of.
TEST_F(StatusPanelWindow, APinnedWindowShowsItsPinAsTheSystemComesUp) {
    Json::Value settings;
    settings["userinterface"]["StatusAlwaysOnTop"] = true;
    WriteSettings(settings);
    StartStatusPanel();
    ASSERT_NE(WaitForWindow("Lumetra Status").first, 0u);
    Picture_t window;
    EXPECT_TRUE(WaitFor([&] {
        const uintptr_t unWindow = FindWindowByTitle("Lumetra Status");
        window = unWindow != 0 ? m_desktop->Grab(unWindow) : Picture_t{};
        return CountInRows(window, k_pinnedIcon, k_unTitleRows) > 0;
    })) << "the pin does not show the pinned window";
    SavePicture(window, "status_window_started_pinned");
    EXPECT_TRUE(WaitForLog("[System] Runtime: "));
}

// The window draws its own title bar, also in each status app that a restart brings up.
TEST_F(StatusPanelWindow, EachRestartBringsTheWindowWithItsOwnTitleBarAlone) {
    m_folders.UseStatusPanel();
    StartStatusPanel();
    uintptr_t unWindow = WaitForWindow("Lumetra Status").first;
    constexpr int k_nRestarts = 2;
    for (int nStart = 0;; ++nStart) {
        ASSERT_NE(unWindow, 0u) << "no status window after restart " << nStart;
        SavePicture(m_desktop->Grab(), "status_window_start" + std::to_string(nStart + 1));
        EXPECT_EQ(WindowManagersTitleRows(unWindow), 0) << "after restart " << nStart;
        if (nStart == k_nRestarts)
            break;

        // The server dies, and the box that asks whether to restart is answered with Restart.
        const std::optional<uint32_t> unServer = FindServer();
        ASSERT_TRUE(unServer);
        auto server = os::CProcess::Open(*unServer);
        ASSERT_TRUE(server && server->Signal(os::ESignal::Kill));
        const uintptr_t unBox = WaitForBox("Lumetra has stopped", "status_window_stopped");
        ASSERT_NE(unBox, 0u);
        ClickFirstButton(unBox);
        // The app ends before the restart starts another, whose window may have the same id.
        ASSERT_TRUE(WaitFor([&] { return FindWindowsByTitle("Lumetra Status").empty(); }));
        ASSERT_TRUE(WaitFor([&] {
            return CountInLog("to 'LumetraSystemState_Ready'.") == static_cast<size_t>(nStart + 2);
        })) << "the restarted status app did not reach Ready";
        MinimiseHeadsetWindow();
        unWindow = WaitForWindow("Lumetra Status").first;
    }
}

} // namespace
