#include "vrcommon/deskview/ideskview.h"

#include "support/childprocess.h"
#include "support/gpu/desktopsession.h"
#include "support/gpu/testwindows.h"
#include "support/gpu/virtualdesktop.h"
#include "support/headset/headsetpicture.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/laser.h"
#include "support/system/runningsystem.h"
#include "support/waitfor.h"

#include "os/library.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/overlay.h"
#include "tandril/overlayview.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcore/json.h"
#include "vrcore/thread.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>

using namespace support;
using namespace vr;

namespace {

/// A desktop with openbox, a running system on the simulated headset,
/// and a capture library loaded into the test as the dashboard process loads it. The test's
/// mailbox stands where the dashboard's page receives the library's messages.
class WindowViews : public RunningSystem {
protected:
    WindowViews() { SetSetting("dashboard", "enableWindowView", true); }

    void SetUp() override {
        SKIP_FOR(
            CDesktopSession::FindMissingProgram(CDesktopSession::EPrograms::WindowManagerOnly));
        m_pDesktop.emplace(static_cast<CPrivateFolders&>(*this));
        m_windowManager.emplace(*m_pDesktop, CDesktopSession::EPrograms::WindowManagerOnly);
        RunningSystem::SetUp();
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        InitInterfaceContext(
            [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, true);
        ASSERT_EQ(m_dashboard.Register("desktop_store"), VRMailboxError_None);
        // The compositor makes the text cursor that every view needs.
        ASSERT_TRUE(WaitFor([] { return FindOverlay("system.cursor.ibeam") != 0; }));
    }

    void TearDown() override {
        if (m_pDeskView)
            m_pDeskView->Shutdown();
        m_dashboard.Unregister();
        VR_ShutdownInternal();
        RunningSystem::TearDown();
    }

    void LoadLibrary(const char* pchName) {
        std::string sError;
        m_library =
            os::CLibrary::Load(BuildPath(std::string("testbin/") + pchName + ".so"), &sError);
        ASSERT_TRUE(m_library) << sError;
        auto* pGet =
            reinterpret_cast<GetDeskViewImplFn_t>(m_library->GetSymbol(k_pchGetDeskViewImplName));
        ASSERT_NE(pGet, nullptr);
        m_pDeskView = pGet();
        ASSERT_TRUE(m_pDeskView->Init([this](ELogLevel, const char* pchLine, void*) {
            std::scoped_lock lock(m_logMutex);
            m_sLog += pchLine;
        }));
    }

    bool WaitForLog(std::string_view svText) {
        return WaitFor([&] {
            std::scoped_lock lock(m_logMutex);
            return m_sLog.find(svText) != std::string::npos;
        });
    }

    static VROverlayHandle_t FindOverlay(const std::string& sKey) {
        VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
        VROverlay()->FindOverlay(sKey.c_str(), &ulOverlay);
        return ulOverlay;
    }

    void Send(const char* pchType, const Json::Value& hwnd = {}) {
        Json::Value message;
        message["type"] = pchType;
        if (!hwnd.isNull())
            message["hwnd"] = hwnd;
        ASSERT_EQ(m_dashboard.SendJsonMessage("desktopview", message), VRMailboxError_None);
    }

    /// The next message of that type, skipping others; empty when none came in time.
    std::optional<Json::Value> WaitForMessage(std::string_view svType) {
        std::optional<Json::Value> found;
        const bool bCame = WaitFor([&] {
            Json::Value message;
            while (m_dashboard.GetNextMessage(message) == VRMailboxError_None) {
                if (JsonGetString(message, "type") == svType) {
                    found = message;
                    return true;
                }
            }
            return false;
        });
        return bCame ? found : std::nullopt;
    }

    /// Asks the library's mailbox which requests it serves, and gives the types of the messages
    /// that came until the answer; since the answer comes after the requests sent before it, so
    /// has any message of theirs. The answer itself is kept in `pAnswer`.
    std::vector<std::string> TypesUntilHandlersAnswer(Json::Value* pAnswer = nullptr) {
        Json::Value query;
        query["type"] = "request_handlers";
        query["returnAddress"] = "desktop_store";
        EXPECT_EQ(m_dashboard.SendJsonMessage("desktopview", query), VRMailboxError_None);
        std::vector<std::string> types;
        EXPECT_TRUE(WaitFor([&] {
            Json::Value message;
            while (m_dashboard.GetNextMessage(message) == VRMailboxError_None) {
                types.push_back(JsonGetString(message, "type"));
                if (types.back() == "request_handlers_response") {
                    if (pAnswer)
                        *pAnswer = message;
                    return true;
                }
            }
            return false;
        }));
        return types;
    }

    /// Waits for a window list whose entry for the window passes the test.
    template <typename Test>
    bool WaitForListEntry(xcb_window_t window, Test&& test) {
        return WaitFor([&] {
            Json::Value message;
            while (m_dashboard.GetNextMessage(message) == VRMailboxError_None) {
                if (JsonGetString(message, "type") != "update_window_list")
                    continue;
                for (const Json::Value& entry : JsonGetArray(message, "windows")) {
                    if (JsonGetString(entry, "hwnd") == std::to_string(window) && test(entry))
                        return true;
                }
            }
            return false;
        });
    }

    /// Puts the overlay 2 m ahead of the head at rest, a metre wide, as the dashboard's page does.
    void ShowInDashboard(const std::string& sKey) {
        const HmdVector3_t vHead = Matrix34_GetTranslation(
            GetDevicePose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking);
        Json::Value scene;
        scene["type"] = "transform";
        scene["properties"]["sgid"] = 1;
        for (const float flCoordinate : {vHead.v[0], vHead.v[1], vHead.v[2] - 2.0f})
            scene["properties"]["translation"].append(flCoordinate);
        Json::Value& panel = scene["children"][0];
        panel["type"] = "panel";
        panel["properties"]["sgid"] = 2;
        panel["properties"]["key"] = sKey;
        panel["properties"]["width"] = 1.0f;
        panel["properties"]["interactive"] = true;
        Json::Value message;
        message["type"] = "update_scene_graph";
        message["owning_overlay_key"] = sKey;
        message["scene_graph"] = scene;
        ASSERT_EQ(m_dashboard.SendJsonMessage(k_pchSystemLayerMailbox, message),
                  VRMailboxError_None);
        ASSERT_TRUE(WaitFor([&] { return VROverlay()->IsOverlayVisible(FindOverlay(sKey)); }));
    }

    /// Whether both eyes see that colour where the overlay's middle is.
    static bool SeesInTheMiddle(const HeadsetPicture_t& picture, Rgba_t colour) {
        for (const EVREye eEye : {Eye_Left, Eye_Right}) {
            if (!GetHeadPointPixel(picture, *VRSystem(), eEye, {{0, 0, -2.0f}}).IsNear(colour, 24))
                return false;
        }
        return true;
    }

    static std::string KeyOf(xcb_window_t window) {
        return "system.window." + std::to_string(window);
    }

    std::optional<CVirtualDesktop> m_pDesktop;
    std::optional<CDesktopSession> m_windowManager;
    std::optional<os::CLibrary> m_library;
    IDeskView* m_pDeskView = nullptr;
    CVRMailbox m_dashboard;
    std::mutex m_logMutex;
    std::string m_sLog;
};

TEST_F(WindowViews, AListedWindowBecomesAViewThatFollowsItsSizeAndGoesWithIt) {
    LoadLibrary("deskview_graphics_capture");
    CTestWindows windows;
    const xcb_window_t window =
        windows.Create({.sNetTitle = "Quadrants", .unProcessId = static_cast<uint32_t>(getpid())});
    ASSERT_TRUE(WaitForListEntry(window, [](const Json::Value& entry) {
        return JsonGetString(entry, "title") == "Quadrants" &&
               JsonGetString(entry, "product_name") == "system_windowviews_test" &&
               JsonGetString(entry, "overlay_key").empty();
    }));

    // The new list names the view's overlay, then the view is announced.
    Send("request_spawn_window_view", std::to_string(window));
    EXPECT_TRUE(WaitForListEntry(window, [&](const Json::Value& entry) {
        return JsonGetString(entry, "overlay_key") == KeyOf(window);
    }));
    const std::optional<Json::Value> created = WaitForMessage("window_view_created");
    ASSERT_TRUE(created);
    EXPECT_EQ(JsonGetString(*created, "hwnd"), std::to_string(window));
    EXPECT_EQ(JsonGetString(*created, "overlay_key"), KeyOf(window));
    const VROverlayHandle_t ulOverlay = FindOverlay(KeyOf(window));
    ASSERT_NE(ulOverlay, k_ulOverlayHandleInvalid);
    char rchName[64] = {};
    VROverlay()->GetOverlayName(ulOverlay, rchName, sizeof(rchName), nullptr);
    EXPECT_STREQ(rchName, "Quadrants");
    const auto hasMouseScale = [&](float flWidth, float flHeight) {
        HmdVector2_t vScale{};
        return VROverlay()->GetOverlayMouseScale(ulOverlay, &vScale) == VROverlayError_None &&
               vScale.v[0] == flWidth && vScale.v[1] == flHeight;
    };
    EXPECT_TRUE(WaitFor([&] { return hasMouseScale(320, 200); }));

    // A second request for the same window points at the view that shows it.
    Send("request_spawn_window_view", Json::Value(Json::UInt64{window}));
    const std::optional<Json::Value> again = WaitForMessage("window_view_created");
    ASSERT_TRUE(again);
    EXPECT_EQ(JsonGetString(*again, "overlay_key"), KeyOf(window));
    EXPECT_TRUE(WaitForLog("A window view for Quadrants exists already."));

    // Closed, it goes from the overlays and from the list that is sent next.
    windows.Destroy(window);
    EXPECT_TRUE(WaitFor([&] { return FindOverlay(KeyOf(window)) == 0; }));
    EXPECT_TRUE(WaitForLog("Destroying overlay for window Quadrants."));
    EXPECT_TRUE(WaitFor([&] {
        Json::Value message;
        while (m_dashboard.GetNextMessage(message) == VRMailboxError_None) {
            if (JsonGetString(message, "type") == "update_window_list")
                return std::ranges::none_of(
                    JsonGetArray(message, "windows"), [&](const Json::Value& entry) {
                        return JsonGetString(entry, "hwnd") == std::to_string(window);
                    });
        }
        return false;
    })) << "no list without the window came";
}

TEST_F(WindowViews, TheViewShowsTheWindowsOwnPixelsWhileCoveredAndMovesItWithTheLaser) {
    LoadLibrary("deskview_graphics_capture");
    CTestWindows windows;
    const xcb_window_t window = windows.Create({.sNetTitle = "Painted",
                                                .unProcessId = static_cast<uint32_t>(getpid()),
                                                .unBackground = 0xC02020});
    ASSERT_TRUE(WaitForListEntry(window, [](const Json::Value&) { return true; }));
    Send("request_spawn_window_view", std::to_string(window));
    ASSERT_TRUE(WaitForMessage("window_view_created"));
    const VROverlayHandle_t ulOverlay = FindOverlay(KeyOf(window));
    ShowInDashboard(KeyOf(window));
    EXPECT_TRUE(WaitForHeadsetPicture([](const HeadsetPicture_t& picture) {
        return SeesInTheMiddle(picture, {0xC0, 0x20, 0x20, 255});
    }));

    // Covered whole by a window as large as the desktop, it is still seen, and seen to change.
    const xcb_window_t cover = windows.Create(
        {.sNetTitle = "Cover", .unBackground = 0x20C020, .unWidth = 1280, .unHeight = 720});
    windows.Move(cover, 0, 0);
    ASSERT_TRUE(WaitFor([&] {
        const Picture_t screen = m_pDesktop->Grab();
        return !screen.pixels.empty() && std::ranges::none_of(screen.pixels, [](Rgba_t pixel) {
            return pixel.IsNear({0xC0, 0x20, 0x20, 255}, 8);
        });
    })) << "the painted window still shows on the desktop";
    windows.Paint(window, 0x2020C0);
    const std::optional<HeadsetPicture_t> covered =
        WaitForHeadsetPicture([](const HeadsetPicture_t& picture) {
            return SeesInTheMiddle(picture, {0x20, 0x20, 0xC0, 255});
        });
    ASSERT_TRUE(covered.has_value());
    EXPECT_TRUE(SavePicture(*covered, "dashboard_covered_window_view"));

    windows.Resize(window, 400, 250);
    EXPECT_TRUE(WaitFor([&] {
        HmdVector2_t vScale{};
        return VROverlay()->GetOverlayMouseScale(ulOverlay, &vScale) == VROverlayError_None &&
               vScale.v[0] == 400 && vScale.v[1] == 250;
    }));

    // The laser's focus puts the window above the others, where its frame cannot resize it;
    // leaving gives both back.
    vr_internal::SceneMixerSystemInternal()->PostOverlayEvent(ulOverlay,
                                                              {.eType = VREvent_FocusEnter});
    EXPECT_TRUE(WaitFor([&] {
        return windows.HasState(window, "_NET_WM_STATE_ABOVE") &&
               !windows.Allows(window, "_NET_WM_ACTION_RESIZE");
    }));
    vr_internal::SceneMixerSystemInternal()->PostOverlayEvent(ulOverlay,
                                                              {.eType = VREvent_FocusLeave});
    EXPECT_TRUE(WaitFor([&] {
        return !windows.HasState(window, "_NET_WM_STATE_ABOVE") &&
               windows.Allows(window, "_NET_WM_ACTION_RESIZE");
    }));
}

TEST_F(WindowViews, RequestsThatNameNoListedWindowAreRefused) {
    LoadLibrary("deskview_graphics_capture");
    const struct {
        Json::Value hwnd;
        const char* pchLog;
    } k_cases[] = {
        {"0", "Unable to spawn window view - invalid HWND."},
        {"abc", "Unable to spawn window view - invalid HWND."},
        {"99999999999999999999", "Unable to spawn window view - invalid HWND."},
        {"  12345xyz", "Unable to spawn window view - HWND not found in window map."},
    };
    for (const auto& test : k_cases) {
        Send("request_spawn_window_view", test.hwnd);
        EXPECT_TRUE(WaitForLog(test.pchLog)) << test.hwnd.asString();
    }
    Send("request_destroy_window_view", "abc");
    EXPECT_TRUE(WaitForLog("Unable to destroy window view - invalid HWND."));
    // A destroy request that matches no view still sends the list.
    Send("request_destroy_window_view", "12345");
    EXPECT_TRUE(WaitForMessage("update_window_list"));
    EXPECT_EQ(FindOverlay("system.window.12345"), k_ulOverlayHandleInvalid);
}

TEST_F(WindowViews, AViewWhoseOverlayCannotBeMadeIsNotAnnounced) {
    LoadLibrary("deskview_graphics_capture");
    CTestWindows windows;
    const xcb_window_t window = windows.Create({.sNetTitle = "Taken"});
    ASSERT_TRUE(WaitForListEntry(window, [](const Json::Value&) { return true; }));
    // Another program holds the key that the view's overlay would have.
    VROverlayHandle_t ulSquatter = k_ulOverlayHandleInvalid;
    ASSERT_EQ(VROverlay()->CreateOverlay(KeyOf(window).c_str(), "Squatter", &ulSquatter),
              VROverlayError_None);

    Send("request_spawn_window_view", std::to_string(window));
    EXPECT_TRUE(WaitForLog("Unable to start window view for Taken."));
    const std::vector<std::string> types = TypesUntilHandlersAnswer();
    EXPECT_EQ(std::count(types.begin(), types.end(), "window_view_created"), 0);
    VROverlay()->DestroyOverlay(ulSquatter);
}

TEST_F(WindowViews, TheDuplicationBuildShowsNoWindowAndSendsNothing) {
    LoadLibrary("deskview");
    CTestWindows windows;
    const xcb_window_t window = windows.Create({.sNetTitle = "Quadrants"});
    ASSERT_TRUE(WaitFor([] { return FindOverlay("system.desktop.1") != 0; }));
    Send("request_spawn_window_view", std::to_string(window));
    Send("request_window_list_update");
    Json::Value answer;
    const std::vector<std::string> types = TypesUntilHandlersAnswer(&answer);
    EXPECT_EQ(types, std::vector<std::string>{"request_handlers_response"});
    EXPECT_EQ(JsonGetArray(answer, "handlers").size(), 0u);
    EXPECT_EQ(FindOverlay(KeyOf(window)), k_ulOverlayHandleInvalid);
}

} // namespace
