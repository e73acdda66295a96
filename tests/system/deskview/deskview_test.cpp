#include "support/childlines.h"
#include "support/gpu/desktopsession.h"
#include "support/gpu/testwindows.h"
#include "support/gpu/virtualdesktop.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/laser.h"
#include "support/system/runningsystem.h"
#include "support/x11/xpassthrough.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/overlay.h"
#include "tandril/overlayview.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcore/json.h"

#include "system/deskview/cursorwindows.h"

#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/xfixeswire.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <utility>

using namespace support;
using namespace vr;

namespace {

using cursor_windows::CCursorWindows;
using cursor_windows::k_cyan;
using cursor_windows::k_magenta;
using cursor_windows::k_unCursorSide;
using cursor_windows::OverlayImage_t;
using cursor_windows::ReadOverlayImage;

constexpr int k_nDesktopWidth = 1280;
constexpr int k_nDesktopHeight = 720;

/// Where the dashboard shows a monitor's overlay, a metre wide: 2 m straight ahead of the head at
/// rest.
constexpr float k_flOverlayWidth = 1.0f;
constexpr float k_flOverlayDistance = 2.0f;

/// A desktop of the test's own with a window manager and a client that covers it, a running
/// system on the simulated headset, and a desktop capture library in a host process that drives
/// it as the dashboard process does.
class DesktopCapture : public RunningSystem {
protected:
    void SetUp() override {
        SKIP_FOR(
            CDesktopSession::FindMissingProgram(CDesktopSession::EPrograms::WindowManagerOnly));
        SetVariable("LD_LIBRARY_PATH", BuildPath("testbin"));
        SetVariable("WINDOW_SWITCHER_RECORD", TempPath("switcher.txt"));
        RunningSystem::SetUp();
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        ASSERT_NE(SceneMixer(), nullptr);
        InitInterfaceContext(
            [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, true);
        ASSERT_EQ(m_mailbox.Register("test_dashboard"), VRMailboxError_None);
        ASSERT_TRUE(WaitFor([] { return GetDevicePose(k_unTrackedDeviceIndex_Hmd).bPoseIsValid; }));

        m_windowManager.emplace(m_desktop, CDesktopSession::EPrograms::WindowManagerOnly);
        m_client.emplace(
            StartProgram({BuildPath("testbin/quadrantclient"), std::to_string(k_nDesktopWidth),
                          std::to_string(k_nDesktopHeight)}));
        m_clientLines.emplace(*m_client);
        ASSERT_TRUE(m_clientLines->WaitFor("mapped"));
        StartHost("deskview_graphics_capture");
    }

    void TearDown() override {
        if (HasFailure() && m_hostLines)
            std::printf("---- the host printed ----\n%s", m_hostLines->Dump().c_str());
        if (HasFailure() && m_clientLines)
            std::printf("---- the client printed ----\n%s", m_clientLines->Dump().c_str());
        if (m_host) {
            m_host->CloseInput();
            EXPECT_TRUE(m_hostLines->WaitFor("stopped"));
            EXPECT_EQ(m_host->Wait(), 0);
        }
        m_mailbox.Unregister();
        VR_ShutdownInternal();
        RunningSystem::TearDown();
    }

    void StartHost(const std::string& sLibrary) {
        m_host.emplace(StartProgram({HostFolder() + "/deskviewhost", sLibrary}));
        m_hostLines.emplace(*m_host);
        ASSERT_TRUE(m_hostLines->WaitFor("ready"));
    }

    static VROverlayHandle_t FindOverlay(const char* pchKey) {
        VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
        VROverlay()->FindOverlay(pchKey, &ulOverlay);
        return ulOverlay;
    }

    /// Puts the overlay of that key ahead of the head at rest, as the dashboard's page does.
    void ShowInDashboard(const char* pchKey) {
        const HmdVector3_t vHead = Matrix34_GetTranslation(
            GetDevicePose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking);
        Json::Value scene;
        scene["type"] = "transform";
        scene["properties"]["sgid"] = 1;
        for (const float flCoordinate : {vHead.v[0], vHead.v[1], vHead.v[2] - k_flOverlayDistance})
            scene["properties"]["translation"].append(flCoordinate);
        Json::Value& shown = scene["children"][0];
        shown["properties"]["sgid"] = 2;
        shown["type"] = "panel";
        shown["properties"]["key"] = pchKey;
        shown["properties"]["width"] = k_flOverlayWidth;
        shown["properties"]["interactive"] = true;
        Json::Value message;
        message["type"] = "update_scene_graph";
        message["owning_overlay_key"] = pchKey;
        message["scene_graph"] = scene;
        ASSERT_EQ(m_mailbox.SendJsonMessage(k_pchSystemLayerMailbox, message), VRMailboxError_None);
        ASSERT_TRUE(WaitFor([&] { return VROverlay()->IsOverlayVisible(FindOverlay(pchKey)); }));
        // The compositor tells the library after the overlay reads as visible. A laser event that
        // came first would be overtaken by the library's move to the overlay's middle.
        ASSERT_TRUE(WaitForLibraryLine("Switching to laser mouse when first showing overlay."));
    }

    /// A line of the capture library's log: the host's, or the dashboard process's once that
    /// loads the library in its place.
    [[nodiscard]] bool WaitForLibraryLine(std::string_view svText) {
        return m_host ? m_hostLines->WaitFor(svText) : WaitForLog("menushell.txt", svText);
    }

    /// Makes a plain X window the active one, and returns once the library has seen it there. It
    /// names no process, so input cannot be known to reach it; the window manager activates it.
    Window BringNobodysWindowToTheFront(Display* pDisplay) {
        const Window window =
            XCreateSimpleWindow(pDisplay, DefaultRootWindow(pDisplay), 100, 100, 200, 200, 0, 0, 0);
        XStoreName(pDisplay, window, "Nobody's");
        XMapWindow(pDisplay, window);
        XSync(pDisplay, False);
        EXPECT_TRUE(m_hostLines->WaitFor(
            "Unable to interact with foreground window. Displaying window switcher."));
        return window;
    }

    /// As the compositor's laser mouse sends it: in the overlay's mouse units, y up.
    static void PostMouse(VROverlayHandle_t ulOverlay, EVREventType eType, float flX, float flY,
                          EVRMouseButton eButton = VRMouseButton_Left) {
        VREvent_t event{.eType = eType};
        event.data.mouse = {flX, flY, eButton, 0};
        vr_internal::SceneMixerSystemInternal()->PostOverlayEvent(ulOverlay, event);
    }

    static void PostClick(VROverlayHandle_t ulOverlay, float flX, float flY) {
        for (const EVREventType eType :
             {VREvent_MouseMove, VREvent_MouseButtonDown, VREvent_MouseButtonUp})
            PostMouse(ulOverlay, eType, flX, flY);
    }

    /// Clicks once and waits until the client has had both the press and the release at
    /// "<button> <x> <y>": the release moves the pointer too, and a person's move that it overtook
    /// would be undone.
    [[nodiscard]] bool ClickAndWait(VROverlayHandle_t ulOverlay, float flX, float flY,
                                    std::string_view svAt) {
        PostClick(ulOverlay, flX, flY);
        return m_clientLines->WaitFor("press " + std::string(svAt)) &&
               m_clientLines->WaitFor("release " + std::string(svAt));
    }

    /// The host loads the library beside it, which looks for the window switcher beside itself.
    std::string HostFolder() {
        if (m_bWindowSwitcher)
            return BuildPath("testbin");
        // Links to the host and the library alone, which find the rest in the runtime's folder.
        const std::string sFolder = TempPath("withoutswitcher");
        std::filesystem::create_directories(sFolder);
        for (const char* pchFile : {"deskviewhost", "deskview_graphics_capture.so"}) {
            std::error_code ignored;
            std::filesystem::create_symlink(
                std::filesystem::canonical(BuildPath("testbin/") + pchFile),
                sFolder + "/" + pchFile, ignored);
        }
        SetVariable("LD_LIBRARY_PATH", BuildPath("runtime/bin/linux64"));
        return sFolder;
    }

    bool m_bWindowSwitcher = true;
    CVirtualDesktop m_desktop{*this, k_nDesktopWidth, k_nDesktopHeight};
    CVRMailbox m_mailbox;
    std::optional<CDesktopSession> m_windowManager;
    std::optional<CChildProcess> m_client;
    std::optional<CChildLines> m_clientLines;
    std::optional<CChildProcess> m_host;
    std::optional<CChildLines> m_hostLines;
};

// A monitor that goes while the library rebuilds its views for the one that came is seen too: the
// library has read the monitors already, so the change must bring another rebuild. The server is
// held while the monitor goes, so that the rebuild cannot end before the host hears of it.
TEST_F(DesktopCapture, AMonitorThatGoesWhileTheViewsAreRebuiltTakesItsOverlayWithIt) {
    ASSERT_NE(FindOverlay("system.desktop.1"), k_ulOverlayHandleInvalid);
    Display* pDisplay = XOpenDisplay(nullptr);
    ASSERT_NE(pDisplay, nullptr);
    CVirtualDesktop::SetMonitor("SIDE", CVirtualDesktop::Rect_t{640, 0, 640, 360}, pDisplay);
    ASSERT_TRUE(m_hostLines->WaitFor("device change"));
    // The monitors are read before the first view of the rebuild starts; the second one still
    // needs the server.
    ASSERT_TRUE(m_hostLines->WaitFor("Initializing desktop view 1."));
    XGrabServer(pDisplay);
    CVirtualDesktop::SetMonitor("SIDE", std::nullopt, pDisplay);
    const bool bHeard = m_hostLines->WaitFor("device change");
    XUngrabServer(pDisplay);
    XCloseDisplay(pDisplay);
    ASSERT_TRUE(bHeard);
    // The rebuild ends with the monitors that it read, and only then may the overlay go.
    ASSERT_TRUE(m_hostLines->WaitFor("Started desktop capture for display 2."));
    EXPECT_TRUE(WaitFor([&] { return FindOverlay("system.desktop.2") == 0; }));
    EXPECT_TRUE(WaitFor([&] { return FindOverlay("system.desktop.1") != 0; }));
}

/// The desktop of DesktopCapture with window views enabled, and a program's window in the
/// desktop's bottom right corner that a test can open a window view of, as the dashboard's page
/// opens one. While a window view is open, the desktop views leave the X cursor to the library's
/// manager, which gives it to every view.
class DesktopBesideWindowViews : public DesktopCapture {
protected:
    DesktopBesideWindowViews() { SetSetting("dashboard", "enableWindowView", true); }

    void SetUp() override {
        DesktopCapture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_EQ(m_store.Register("desktop_store"), VRMailboxError_None);
        m_windows.emplace();
        const xcb_window_t window =
            m_windows->Create({.sNetTitle = "Shown",
                               .unProcessId = static_cast<uint32_t>(getpid()),
                               .unWidth = 160,
                               .unHeight = 100});
        m_windows->Move(window, 1110, 610);
        m_sShownWindow = std::to_string(window);
    }

    void TearDown() override {
        m_store.Unregister();
        DesktopCapture::TearDown();
    }

    /// Waits for the host's library to list the window, then has it open a view of it.
    void OpenWindowView() {
        Json::Value request;
        request["type"] = "request_window_list_update";
        ASSERT_EQ(m_mailbox.SendJsonMessage("desktopview", request), VRMailboxError_None);
        ASSERT_TRUE(WaitForStoreMessage([&](const Json::Value& message) {
            return JsonGetString(message, "type") == "update_window_list" &&
                   std::ranges::any_of(JsonGetArray(message, "windows"), [&](const auto& entry) {
                       return JsonGetString(entry, "hwnd") == m_sShownWindow;
                   });
        })) << "no window list named the window";
        request["type"] = "request_spawn_window_view";
        request["hwnd"] = m_sShownWindow;
        ASSERT_EQ(m_mailbox.SendJsonMessage("desktopview", request), VRMailboxError_None);
        ASSERT_TRUE(WaitForStoreMessage([&](const Json::Value& message) {
            return JsonGetString(message, "type") == "window_view_created" &&
                   JsonGetString(message, "overlay_key") == "system.window." + m_sShownWindow;
        }));
    }

    /// Waits for a message to the dashboard's page that passes the test, dropping the others.
    template <typename Test>
    [[nodiscard]] bool WaitForStoreMessage(Test&& test) {
        return WaitFor([&] {
            Json::Value message;
            while (m_store.GetNextMessage(message) == VRMailboxError_None)
                if (test(message))
                    return true;
            return false;
        });
    }

    std::optional<CTestWindows> m_windows;
    std::string m_sShownWindow;
    CVRMailbox m_store;
};

TEST_F(DesktopBesideWindowViews, ACursorThatCannotBeReadLeavesThePointerOverlayAsItWas) {
    CCursorWindows windows;
    ASSERT_TRUE(windows.IsOpen());
    windows.ShowTwoColourSquares();

    // The library's connections pass through a display that can have the server refuse to give
    // the cursor's image.
    m_host->CloseInput();
    ASSERT_TRUE(m_hostLines->WaitFor("stopped"));
    ASSERT_EQ(m_host->Wait(), 0);
    m_host.reset();
    ASSERT_TRUE(WaitFor([&] { return FindOverlay("system.desktop.1") == 0; }));
    CXPassThrough passThrough;
    SetVariable("DISPLAY", passThrough.GetDisplay());
    StartHost("deskview_graphics_capture");
    ShowInDashboard("system.desktop.1");
    const VROverlayHandle_t ulPointer = FindOverlay("system.desktop.pointer");
    const auto carries = [&](Rgba_t left, Rgba_t right) {
        const std::optional<OverlayImage_t> image = ReadOverlayImage(ulPointer);
        return image && image->unWidth >= k_unCursorSide && image->At(4, 4).IsNear(left, 2) &&
               image->At(28, 12).IsNear(right, 2);
    };
    // The laser leads once the view shows; a physical move that came before would be taken back
    // by the laser's next move.
    ASSERT_TRUE(ClickAndWait(FindOverlay("system.desktop.1"), 400, 180, "1 400 540"));
    m_desktop.MovePointer(700, 540);
    ASSERT_TRUE(m_hostLines->WaitFor("Switching from laser mouse to physical mouse at 700, 540"));
    ASSERT_TRUE(WaitFor([&] { return carries(k_magenta, k_cyan); }));

    // The new window's cursor cannot be had: the failure and the server's reason are logged, and
    // the overlay keeps the cursor that it had.
    passThrough.RefuseRequests("XFIXES", {X_XFixesGetCursorImage, X_XFixesGetCursorImageAndName});
    m_desktop.MovePointer(1000, 540);
    ASSERT_TRUE(m_hostLines->WaitFor("Failed to get pointer shape."));
    EXPECT_TRUE(m_hostLines->WaitFor("BadRequest"));
    EXPECT_TRUE(m_hostLines->WaitFor("Failed to update pointer overlay for desktop 1."));
    EXPECT_GT(passThrough.GetRefusedCount(), 0u);
    EXPECT_TRUE(carries(k_magenta, k_cyan));

    // Once the server answers again, the next change is read.
    passThrough.RefuseRequests("XFIXES", {});
    m_desktop.MovePointer(700, 560);
    m_desktop.MovePointer(1000, 560);
    EXPECT_TRUE(WaitFor([&] { return carries(k_yellow, k_magenta); }));

    // With a window view open the manager reads the cursor for every view, on its own connection:
    // its failure is logged as its own, and the desktop view reads nothing.
    OpenWindowView();
    const auto viewFailures = [&] {
        const std::string sAll = m_hostLines->Dump();
        size_t unCount = 0;
        for (size_t unAt = sAll.find("Failed to get pointer shape."); unAt != std::string::npos;
             unAt = sAll.find("Failed to get pointer shape.", unAt + 1))
            ++unCount;
        return unCount;
    };
    const size_t unViewFailures = viewFailures();
    passThrough.RefuseRequests("XFIXES", {X_XFixesGetCursorImage, X_XFixesGetCursorImageAndName});
    m_desktop.MovePointer(700, 540);
    ASSERT_TRUE(m_hostLines->WaitFor("GetCursorInfo failed."));
    EXPECT_TRUE(m_hostLines->WaitFor("BadRequest"));
    EXPECT_TRUE(carries(k_yellow, k_magenta));
    passThrough.RefuseRequests("XFIXES", {});
    m_desktop.MovePointer(1000, 560);
    m_desktop.MovePointer(700, 560);
    EXPECT_TRUE(WaitFor([&] { return carries(k_magenta, k_cyan); }));
    EXPECT_EQ(viewFailures(), unViewFailures);

    m_host->CloseInput();
    EXPECT_TRUE(m_hostLines->WaitFor("stopped"));
    EXPECT_EQ(m_host->Wait(), 0);
    m_host.reset();
}

TEST_F(DesktopCapture, AnXServerThatGoesAwayLeavesTheHostRunningUntilItIsStopped) {
    m_host->CloseInput();
    ASSERT_TRUE(m_hostLines->WaitFor("stopped"));
    ASSERT_EQ(m_host->Wait(), 0);
    m_host.reset();
    ASSERT_TRUE(WaitFor([&] { return FindOverlay("system.desktop.1") == 0; }));
    std::optional<CXPassThrough> passThrough(std::in_place);
    SetVariable("DISPLAY", passThrough->GetDisplay());
    StartHost("deskview_graphics_capture");
    ShowInDashboard("system.desktop.1");
    m_desktop.MovePointer(700, 540);

    // Every connection of the library breaks at once, as when the X server ends.
    passThrough.reset();
    EXPECT_TRUE(m_hostLines->WaitFor("The connection to the X server was lost."));
    EXPECT_TRUE(m_hostLines->WaitFor("DesktopView 1 exiting"));
    EXPECT_FALSE(m_host->HasExited());
    m_host->CloseInput();
    EXPECT_TRUE(m_hostLines->WaitFor("stopped"));
    EXPECT_EQ(m_host->Wait(), 0);
    m_host.reset();
}

TEST_F(DesktopCapture, TheDashboardProcessLoadsTheLibraryAndItsQuitEndsTheViews) {
    m_host->CloseInput();
    ASSERT_TRUE(m_hostLines->WaitFor("stopped"));
    EXPECT_EQ(m_host->Wait(), 0);
    m_host.reset();
    ASSERT_TRUE(WaitFor([&] { return FindOverlay("system.desktop.1") == 0; }));

    CChildProcess menuShell = StartProgram(
        {RuntimePath("bin/linux64/menushell"), "-skip_duplication_gpu_check", "-noAutoRestart"});
    ASSERT_TRUE(WaitFor([&] { return FindOverlay("system.desktop.1") != 0; }));
    const VROverlayHandle_t ulDesktop = FindOverlay("system.desktop.1");
    char rchName[64] = {};
    VROverlay()->GetOverlayName(ulDesktop, rchName, sizeof(rchName), nullptr);
    EXPECT_STREQ(rchName, "Desktop 1");

    // The quit event ends the view's thread, and its overlay is taken away without a failed call.
    Server().PostEvent({.eType = VREvent_Quit});
    EXPECT_EQ(menuShell.Wait(), 0);
    const std::string sLog = ReadFile(LogPath("menushell.txt"));
    const size_t unExited = sLog.find("DesktopView 1 exiting");
    ASSERT_NE(unExited, std::string::npos);
    EXPECT_NE(sLog.find("Destroying overlay for desktop 1.", unExited), std::string::npos);
    EXPECT_EQ(sLog.find("DestroyOverlay( m_ulOverlayHandle )"), std::string::npos);
}

TEST_F(DesktopCapture, AForegroundWindowWithoutAProcessBringsTheSwitcherOnce) {
    ShowInDashboard("system.desktop.1");
    Display* pDisplay = XOpenDisplay(nullptr);
    ASSERT_NE(pDisplay, nullptr);
    const Window window = BringNobodysWindowToTheFront(pDisplay);
    EXPECT_TRUE(WaitFor([&] { return ReadFile(TempPath("switcher.txt")) == "shown 1\n"; }));

    // Passes go on every few milliseconds while the window stays in front; the switcher came once.
    const VROverlayHandle_t ulDesktop = FindOverlay("system.desktop.1");
    ASSERT_TRUE(ClickAndWait(ulDesktop, 640, 360, "1 640 360"));
    EXPECT_EQ(ReadFile(TempPath("switcher.txt")), "shown 1\n");
    XDestroyWindow(pDisplay, window);
    XCloseDisplay(pDisplay);
}

/// A desktop where the loader finds no window switcher.
class DesktopCaptureWithoutSwitcher : public DesktopCapture {
protected:
    DesktopCaptureWithoutSwitcher() { m_bWindowSwitcher = false; }
};

TEST_F(DesktopCaptureWithoutSwitcher, AForegroundWindowWithoutAProcessSaysOnceThatThereIsNone) {
    ShowInDashboard("system.desktop.1");
    Display* pDisplay = XOpenDisplay(nullptr);
    ASSERT_NE(pDisplay, nullptr);
    const Window window = BringNobodysWindowToTheFront(pDisplay);
    constexpr std::string_view k_svNoSwitcher = "Failed to create IShellDispatch instance.";
    ASSERT_TRUE(m_hostLines->WaitFor(k_svNoSwitcher));

    // The passes while the window stays in front say it no more, and the capture goes on.
    const VROverlayHandle_t ulDesktop = FindOverlay("system.desktop.1");
    ASSERT_TRUE(ClickAndWait(ulDesktop, 640, 360, "1 640 360"));
    EXPECT_FALSE(m_hostLines->HasSinceMatch(k_svNoSwitcher));
    XDestroyWindow(pDisplay, window);
    XCloseDisplay(pDisplay);
}

TEST_F(DesktopCapture, TheDuplicationBuildAlsoStartsAndStops) {
    m_host->CloseInput();
    ASSERT_TRUE(m_hostLines->WaitFor("stopped"));
    EXPECT_EQ(m_host->Wait(), 0);
    EXPECT_TRUE(WaitFor([&] { return FindOverlay("system.desktop.1") == 0; }));
    EXPECT_EQ(FindOverlay("system.desktop.pointer"), k_ulOverlayHandleInvalid);
    StartHost("deskview");
    EXPECT_NE(FindOverlay("system.desktop.1"), k_ulOverlayHandleInvalid);
}

} // namespace
