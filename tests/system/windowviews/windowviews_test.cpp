#include "vrcommon/deskview/ideskview.h"

#include "support/childprocess.h"
#include "support/gpu/desktopsession.h"
#include "support/gpu/testwindows.h"
#include "support/gpu/virtualdesktop.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/runningsystem.h"
#include "support/waitfor.h"

#include "os/library.h"
#include "tandril/overlay.h"
#include "tandril/overlayview.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"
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
