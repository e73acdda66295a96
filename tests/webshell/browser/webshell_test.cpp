/*
 * Drives a real web helper process from the outside. Tests start it, send JSON messages to its
 * mailbox or post runtime events, and then look for the effect in the shared rows, the helper's
 * log, its windows or the overlay interface. The helper works at its own pace in another process,
 * so an effect is waited for before its details are read. A desktop view has to be added before a
 * show_window message can name it.
 */
#include "webhelperprocess.h"

#include "generated_proto/vr_session_messages.pb.h"
#include "tandril/overlay.h"
#include "tandril/settings.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/images/png.h"
#include "vrcore/ipc/requests.h"
#include "vrcore/strings.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

class WebHelper : public support::WebHelperSystem {};

// The name must be one that was added before. Adding a desktop view does not start it, so this
// message is what makes its row and window appear.
Json::Value ShowWindow(const std::string& sName) {
    Json::Value message;
    message["type"] = "show_window";
    message["overlay_name"] = sName;
    return message;
}

TEST_F(WebHelper, QuitEndsWithACleanExitWithOrWithoutViews) {
    for (const bool bWithView : {false, true}) {
        SCOPED_TRACE(bWithView ? "with a view" : "without a view");
        support::CChildProcess webShell = StartRunningWebShell();
        if (bWithView) {
            AddWindowView("quitview");
            SendToWebShell(ShowWindow("quitview"));
            ASSERT_TRUE(WaitForRow("quitview"));
        }
        // The log may already hold the exit line of the first pass, so the count is taken just
        // before quitting and has to grow by exactly one.
        const size_t unCleanExits = CountInWebShellLog("Clean Exit");
        EXPECT_EQ(QuitWebShell(webShell), 0);
        EXPECT_EQ(CountInWebShellLog("Clean Exit"), unCleanExits + 1);
        // The helper has ended by now, so it must have taken its row out of the shared block on
        // the way. In the pass without a view this holds trivially.
        EXPECT_FALSE(FindRow("quitview"));
    }
}

TEST_F(WebHelper, OneBrowserProcessServesTheSystem) {
    support::CChildProcess first = StartRunningWebShell();
    // Started without waiting for its loop, because this process is expected to end by itself and
    // never reach it.
    support::CChildProcess second = StartWebShell();
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_FALSE(first.HasExited());
    // A single start line shows that the second process left before running a loop of its own.
    EXPECT_EQ(CountInWebShellLog("Starting CEF Message Loop..."), 1u);
}

TEST_F(WebHelper, AnotherProcessReadsTheRowOfAView) {
    support::CChildProcess webShell = StartRunningWebShell();
    Json::Value extra;
    // The two extras are told apart from the defaults by plainview, which has neither: its devices
    // flag stays 0 and its key is built from its name.
    extra["button"] = "devices";
    extra["overlay_key"] = "test.rowview";
    AddWindowView("rowview", extra);
    AddWindowView("plainview");
    SendToWebShell(ShowWindow("rowview"));
    SendToWebShell(ShowWindow("plainview"));
    ASSERT_TRUE(WaitForRow("rowview"));
    ASSERT_TRUE(WaitForRow("plainview"));

    // FindRow returns a copy, so all the checks below see one state of the row. Dereferencing it
    // relies on the successful wait above.
    const WebHelperRow_t row = *FindRow("rowview");
    EXPECT_NE(row.nBrowserId, WebHelperRow_t::k_nNoBrowser);
    EXPECT_EQ(StringFromBuffer(row.rchOverlayKey), "test.rowview");
    EXPECT_EQ(row.unDevicesButton, 1u);
    EXPECT_EQ(row.ulOverlayHandle, 0u); // a window has no overlay
    const WebHelperRow_t plain = *FindRow("plainview");
    EXPECT_EQ(StringFromBuffer(plain.rchOverlayKey), "system.webshell.plainview");
    EXPECT_EQ(plain.unDevicesButton, 0u);
    EXPECT_NE(plain.nBrowserId, row.nBrowserId);
    EXPECT_EQ(StringFromBuffer(plain.rchTitle), "Loading (plainview)");
}

TEST_F(WebHelper, AnOverlayViewsRowNamesItsOverlayUntilItIsDestroyed) {
    support::CChildProcess webShell = StartRunningWebShell();
    Json::Value message;
    message["type"] = "create_overlays";
    Json::Value& entry = message["overlays"]["pageview"];
    entry["type"] = "overlay";
    entry["url"] = "/pageview/index.html";
    entry["pixel_size"].append(1024);
    entry["pixel_size"].append(768);
    SendToWebShell(message);
    ASSERT_TRUE(WaitForRow("pageview"));

    // The test is a client of the runtime too, so it can look the overlay up by key without
    // trusting what the helper wrote in its row.
    auto* pOverlay =
        static_cast<vr::IVROverlay*>(vr::VR_GetGenericInterface(vr::IVROverlay_Version, nullptr));
    ASSERT_NE(pOverlay, nullptr);
    vr::VROverlayHandle_t ulOverlay = vr::k_ulOverlayHandleInvalid;
    // Asked once and not polled: a row that is visible to others must already have its overlay.
    ASSERT_EQ(pOverlay->FindOverlay("system.webshell.pageview", &ulOverlay),
              vr::VROverlayError_None);
    const WebHelperRow_t row = *FindRow("pageview");
    EXPECT_EQ(row.ulOverlayHandle, ulOverlay);
    EXPECT_EQ(StringFromBuffer(row.rchOverlayKey), "system.webshell.pageview");
    {
        // The pointer found here leads into the shared block and is good only under the lock. The
        // braces release the lock before the destroy message, since the helper has to change the
        // rows and WaitForRow has to read them.
        const auto pRows = m_rows.Lock();
        const WebHelperRow_t* pByOverlay = pRows->FindRowByOverlay(ulOverlay);
        ASSERT_NE(pByOverlay, nullptr);
        EXPECT_EQ(pByOverlay->nBrowserId, row.nBrowserId);
    }

    Json::Value destroy;
    destroy["type"] = "destroy_overlays";
    destroy["overlays"].append("pageview");
    SendToWebShell(destroy);
    ASSERT_TRUE(WaitForRow("pageview", false));
    // The row and the overlay are removed separately, so the overlay's end is waited for in its
    // own right.
    EXPECT_TRUE(support::WaitFor([&] {
        return pOverlay->FindOverlay("system.webshell.pageview", &ulOverlay) !=
               vr::VROverlayError_None;
    }));
    EXPECT_EQ(QuitWebShell(webShell), 0);
}

TEST_F(WebHelper, AMessageToAnUnclaimedMailboxStartsItsViewHidden) {
    support::CChildProcess webShell = StartRunningWebShell();
    Json::Value extra;
    // Registered as "Test_Box" but reported below as "test_box": the match must ignore case.
    extra["create_from_mailbox"].append("Test_Box");
    AddWindowView("boxview", extra);
    // Without this wait the missing row would prove nothing, as the helper might not have handled
    // the message yet.
    ASSERT_TRUE(WaitForWebShellLog("Added overlay (boxview)"));
    EXPECT_FALSE(FindRow("boxview"));

    // What the server's mailboxes send when a message waits for a mailbox that nobody holds.
    Json::Value unhandled;
    unhandled["type"] = "mailbox_unhandled_message";
    unhandled["mailbox_name"] = "test_box";
    unhandled["message_type"] = "ping";
    SendToWebShell(unhandled);
    ASSERT_TRUE(WaitForWebShellLog("Spinning up boxview because ping was sent to test_box"));
    ASSERT_TRUE(WaitForRow("boxview"));
    // The window has to exist before its unmapped state means anything; a missing window would be
    // a different result.
    ASSERT_TRUE(support::WaitFor([&] { return GetWindowOf(webShell.Id()).has_value(); }));
    EXPECT_FALSE(GetWindowOf(webShell.Id())->bMapped);

    SendToWebShell(ShowWindow("boxview"));
    EXPECT_TRUE(support::WaitFor([&] { return GetWindowOf(webShell.Id())->bMapped; }));
}

// A window this large is one that WebKit would dock the developer tools in. They open in a
// window of their own all the same, and closing that leaves the view's window as it was.
TEST_F(WebHelper, AViewsDeveloperToolsOpenInAWindowOfTheirOwn) {
    support::CChildProcess webShell = StartRunningWebShell();
    Json::Value extra;
    extra["pixel_size"].append(800);
    extra["pixel_size"].append(600);
    AddWindowView("toolsview", extra);
    SendToWebShell(ShowWindow("toolsview"));
    ASSERT_TRUE(WaitForRow("toolsview"));
    // Only the view's window exists at this point, so no title is needed to find it.
    ASSERT_TRUE(support::WaitFor([&] {
        const auto window = GetWindowOf(webShell.Id());
        return window && window->bMapped;
    }));

    VREventRecord_t showDevTools{.eType = vr::VREvent_ShowDevTools};
    // The event picks the view by its browser id, which the test can learn only from the row.
    showDevTools.data.nBrowserIndex = FindRow("toolsview")->nBrowserId;
    Server().PostEvent(showDevTools);
    ASSERT_TRUE(support::WaitFor([&] {
        const auto tools = GetWindowOf(webShell.Id(), "DevTools");
        return tools && tools->bMapped;
    })) << "the developer tools have no window of their own";

    ASSERT_TRUE(CloseWindowOf(webShell.Id(), "DevTools"));
    int nPolls = 0;
    EXPECT_TRUE(support::WaitFor([&] {
        // A close request that arrives before the window listens for it is lost, so it is sent
        // again on polls 100, 200 and so on.
        if (++nPolls % 100 == 0)
            CloseWindowOf(webShell.Id(), "DevTools");
        return !GetWindowOf(webShell.Id(), "DevTools");
    }));
    // With the tools' window gone, a lookup without a title can only find the view's window.
    const auto view = GetWindowOf(webShell.Id());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->bMapped);
    EXPECT_TRUE(FindRow("toolsview"));
    EXPECT_EQ(QuitWebShell(webShell), 0);
}

TEST_F(WebHelper, TheRuntimesShowUIEventOpensItsDesktopView) {
    support::CChildProcess webShell = StartRunningWebShell();
    struct Case_t {
        uint32_t unPage;
        const char* pchView;
    };
    // Neither view is added by the test, so the helper must know both by itself. The first stays
    // open while the second is requested, and the quit below has to end them together.
    for (const Case_t& c : {Case_t{4, "settings_desktop"}, Case_t{3, "pairing"}}) {
        VREventRecord_t event{.eType = vr::VREvent_ShowUI};
        event.data.unShowUIPage = c.unPage;
        Server().PostEvent(event);
        ASSERT_TRUE(WaitForRow(c.pchView)) << c.pchView;
    }
    EXPECT_EQ(QuitWebShell(webShell), 0);
}

TEST_F(WebHelper, AWindowOpensWhereItsLayoutSaysAndSavesItWhenShown) {
    Json::Value extra;
    extra["persist_layout"] = true;
    extra["resizable"] = true;
    // Stored before the helper starts, so that the layout is there when the window is made. The
    // first two numbers are its position and the last tells whether it is shown; the checks below
    // expect 150 and 120, then a final 1 in place of the 0.
    vr_internal::VRSettings()->SetString("DesktopUI", "layoutview", "150,120,420,320,0");
    support::CChildProcess webShell = StartRunningWebShell();
    AddWindowView("layoutview", extra);
    SendToWebShell(ShowWindow("layoutview"));
    ASSERT_TRUE(support::WaitFor([&] {
        const auto window = GetWindowOf(webShell.Id());
        return window && window->bMapped;
    }));
    EXPECT_EQ(GetWindowOf(webShell.Id())->nX, 150);
    EXPECT_EQ(GetWindowOf(webShell.Id())->nY, 120);
    // Shown, it is saved 0.3 s later, as visible now.
    EXPECT_TRUE(support::WaitFor([&] { return ReadLayout("layoutview") == "150,120,420,320,1"; }))
        << ReadLayout("layoutview");
    EXPECT_EQ(QuitWebShell(webShell), 0);
}

/// Has the web interface serve the folder while the parent keeps it.
CHILD_PROCESS(ServeFolder) {
    // The folder is the first argument from StartChild; at() throws if there is none.
    return support::ServeWebRootUntilParentEnds(arguments.at(0));
}

TEST_F(WebHelper, ADashboardsThumbnailIsItsPagesIcon) {
    constexpr int k_nIconSize = 16;
    constexpr std::array<uint8_t, 4> k_green = {0, 200, 0, 255};
    std::vector<uint8_t> pixels;
    // One colour fills all 256 pixels, so comparing a single pixel later is enough to recognise
    // the icon.
    for (int n = 0; n < k_nIconSize * k_nIconSize; ++n)
        pixels.insert(pixels.end(), k_green.begin(), k_green.end());
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodePngRgba(png, k_nIconSize, k_nIconSize, pixels.data()));
    // The length is passed explicitly because PNG data contains zero bytes, at which a plain C
    // string would end.
    support::WriteFile(TempPath("pages/iconview/icon.png"),
                       std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    support::WriteFile(TempPath("pages/iconview/index.html"),
                       "<!doctype html><html><head><title>icon</title>"
                       "<link rel=\"icon\" href=\"icon.png\"></head><body></body></html>");
    // Declared before the helper, so it is destroyed after it and the pages outlast their reader.
    // The "served" line holds the test back until the folder can be requested.
    support::CChildProcess pages = support::StartChild("ServeFolder", {TempPath("pages")});
    ASSERT_EQ(pages.ReadLine(), "served");

    support::CChildProcess webShell = StartRunningWebShell();
    Json::Value message;
    message["type"] = "create_overlays";
    Json::Value& entry = message["overlays"]["iconview"];
    entry["type"] = "dashboard";
    entry["url"] = "/iconview/index.html";
    entry["overlay_key"] = "test.iconview";
    entry["pixel_size"].append(400);
    entry["pixel_size"].append(300);
    SendToWebShell(message);

    auto* pOverlay =
        static_cast<vr::IVROverlay*>(vr::VR_GetGenericInterface(vr::IVROverlay_Version, nullptr));
    ASSERT_NE(pOverlay, nullptr);
    // Room for exactly 16 x 16 RGBA pixels, 1024 bytes; a larger picture would not fit.
    std::vector<uint8_t> thumbnail(k_nIconSize * k_nIconSize * 4);
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    // The thumbnail is an overlay of its own, whose key is the dashboard's key with ".thumb"
    // added. It may exist before it has a picture, so each poll repeats both the lookup and the
    // read until both succeed.
    EXPECT_TRUE(support::WaitFor([&] {
        vr::VROverlayHandle_t ulThumbnail = vr::k_ulOverlayHandleInvalid;
        return pOverlay->FindOverlay("test.iconview.thumb", &ulThumbnail) ==
                   vr::VROverlayError_None &&
               pOverlay->GetOverlayImageData(ulThumbnail, thumbnail.data(),
                                             static_cast<uint32_t>(thumbnail.size()), &unWidth,
                                             &unHeight) == vr::VROverlayError_None;
    })) << unWidth
        << "x" << unHeight;
    EXPECT_EQ(unWidth, uint32_t{k_nIconSize});
    EXPECT_EQ(std::vector<uint8_t>(thumbnail.begin(), thumbnail.begin() + 4),
              std::vector<uint8_t>(k_green.begin(), k_green.end()));
    EXPECT_EQ(QuitWebShell(webShell), 0);
}

} // namespace
