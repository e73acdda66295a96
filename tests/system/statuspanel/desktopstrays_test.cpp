// The status app opened by hand beside a running system, on a desktop with a tray host: it joins
// the system that an application started, and ends none of it; a server that dies shows as not
// ready at once, with its devices gone. The pictures go to build/screenshots.

#include "desktopicon.h"
#include "desktopstatuspanel.h"

#include "os/process.h"
#include "support/waitfor.h"

#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace support;

constexpr const char* k_pchApplicationLog = "xrclient_hello_xr.txt";
constexpr const char* k_pchFocused = "to XR_SESSION_STATE_FOCUSED";

class StatusPanelBesideASystem : public StatusPanelOnADesktop {
protected:
    /// hello_xr, as a person starts it from a terminal; the tests' systems start no status app.
    static CChildProcess StartApplication() {
        return StartStockProgram(
            {.arguments = {"hello_xr", "-g", "Vulkan2"},
             .environment = {{"XR_RUNTIME_JSON", RuntimePath("quarnxr_linux64.json")}}});
    }

    /// The status app as a person starts it by hand, which makes it look for strays.
    void StartByHand() { m_statusPanel.emplace(Start({})); }

    /// Waits until the status window, as the desktop shows it, shows the picture, or no longer
    /// does; on failure the desktop is kept as NAME_not_shown or NAME_still_shown. Only the
    /// window's place is looked at: looks at the whole desktop, one after another, hold back the
    /// compositing manager's repaints on a loaded machine, and the desktop would keep showing
    /// what the window showed before.
    [[nodiscard]] bool WaitForStatusWindow(const char* pchIcon, bool bShown) const {
        const Icon_t icon(pchIcon);
        uintptr_t unWindow = 0;
        if (WaitFor([&] {
                std::optional<CVirtualDesktop::Rect_t> place;
                if (unWindow)
                    place = m_desktop->GetPlace(unWindow);
                if (!place) {
                    unWindow = FindWindowByTitle("Lumetra Status");
                    return false;
                }
                return icon.FindIn(m_desktop->Grab(*place)).has_value() == bShown;
            }))
            return true;
        std::string sName = pchIcon;
        sName.resize(sName.size() - std::string_view(".png").size());
        SavePicture(m_desktop->Grab(), sName + (bShown ? "_not_shown" : "_still_shown"));
        return false;
    }

    /// The desktop once the status window shows every simulated device ready.
    Picture_t WaitForDevicesReady() const {
        for (const char* pchIcon : {"null_headset_ready.png", "null_left_controller_ready.png",
                                    "null_right_controller_ready.png"}) {
            EXPECT_TRUE(WaitForStatusWindow(pchIcon, true))
                << "the window does not show " << pchIcon;
        }
        return m_desktop->Grab();
    }

    /// The application kept the focus: it never went out of it, and runs on.
    void ExpectApplicationFocusedThroughout(const CChildProcess& application) const {
        EXPECT_EQ(CountInLog("from XR_SESSION_STATE_FOCUSED", k_pchApplicationLog), 0u);
        EXPECT_EQ(CountInLog(k_pchFocused, k_pchApplicationLog), 1u);
        EXPECT_FALSE(application.HasExited());
        EXPECT_EQ(CountInLog("TerminateZombieProcesses() - Terminating"), 0u);
        EXPECT_EQ(os::FindProcessesByName("trackhub").size(), 1u);
    }
};

/// Opened by hand while an application has the focus, or started together with one.
struct Order_t {
    const char* pchName;
    bool bApplicationFirst;
};

class StatusPanelBesideAnApplication : public StatusPanelBesideASystem,
                                       public testing::WithParamInterface<Order_t> {};

TEST_P(StatusPanelBesideAnApplication, JoinsItsSystemAndShowsItsDevices) {
    std::optional<CChildProcess> application;
    if (GetParam().bApplicationFirst) {
        application.emplace(StartApplication());
        ASSERT_TRUE(m_folders.WaitForLog(k_pchApplicationLog, k_pchFocused));
    }
    StartByHand();
    if (!application)
        application.emplace(StartApplication());
    ASSERT_TRUE(m_folders.WaitForLog(k_pchApplicationLog, k_pchFocused))
        << "the application did not reach the focus";
    // Which of the two comes up first is theirs to race for.
    if (GetParam().bApplicationFirst) {
        EXPECT_TRUE(WaitForLog("The server answers: its system is no stray"));
    }
    ASSERT_TRUE(WaitForLog("to 'LumetraSystemState_Ready'."));
    MinimiseHeadsetWindow();
    SavePicture(WaitForDevicesReady(), std::string("statuswindow_") + GetParam().pchName);
    ExpectApplicationFocusedThroughout(*application);
}

INSTANTIATE_TEST_SUITE_P(Orders, StatusPanelBesideAnApplication,
                         testing::Values(Order_t{"beside_application", true},
                                         Order_t{"started_with_application", false}),
                         [](const testing::TestParamInfo<Order_t>& info) {
                             return std::string(info.param.bApplicationFirst ? "OpenedBeside"
                                                                             : "StartedWith");
                         });

TEST_F(StatusPanelBesideASystem, ADeadServerShowsAsNotReadyAtOnceWithItsDevicesOff) {
    StartStatusPanel();
    constexpr const char* k_pchHeadsetReady = "null_headset_ready.png";
    ASSERT_TRUE(WaitForStatusWindow(k_pchHeadsetReady, true));
    const std::optional<uint32_t> unServer = FindServer();
    ASSERT_TRUE(unServer);
    ASSERT_TRUE(os::CProcess::Open(*unServer)->Signal(os::ESignal::Kill));

    // Beside the box that asks what to do, not after it: the box waits for the person.
    ASSERT_TRUE(WaitFor([] { return FindWindowByTitle("Lumetra has stopped") != 0; }));
    EXPECT_TRUE(WaitForLog("to 'LumetraSystemState_NotReady'."));
    EXPECT_TRUE(WaitForLog("[Status Alert] The Lumetra server is not running (-301)"));
    EXPECT_TRUE(WaitForStatusWindow(k_pchHeadsetReady, false)) << "the headset still shows ready";
    SavePicture(m_desktop->Grab(), "statuswindow_server_gone");
    // The devices went with their server: the alert has nothing to say of them.
    EXPECT_EQ(CountInLog("[Status Alert] A device is not valid"), 0u);
    EXPECT_NE(FindWindowByTitle("Lumetra has stopped"), 0u);
}

} // namespace
