/*
 * Runs scripts in a page of the web interface and compares their results as JSON text, while the
 * test, itself a client of the runtime, causes or checks the same effects from the other side. A
 * string result therefore carries its quotes, and an exception or a rejected promise reads "threw"
 * and the reason. The fixtures differ in what exists before the page opens: a headset, a headset
 * and an overlay that the page belongs to, or no headset. Effects that cross processes are waited
 * for, while answers to a call are compared at once.
 */
#include "bridgepage.h"

#include "tandril/internal/overlayinternal.h"
#include "tandril/notifications.h"
#include "tandril/overlay.h"
#include "tandril/propertyaccessor.h"
#include "tandril/tandril_api.h"

#include <gmock/gmock.h>

using namespace support;
using namespace vr;

namespace {

/// A page of the web interface on the simulated headset, and the test as the runtime's client.
class HeadsetPage : public BridgePage {
protected:
    // The system must run before the client connects to it, and the page opens last. The final
    // wait is needed because the bridge object may appear later than the page. A failed assertion
    // here keeps the test body from running.
    void SetUp() override {
        StartSystem();
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        OpenPage("/index.html");
        ASSERT_EQ(RunUntil("return typeof ZAZAVO.TestPromise", "\"function\""), "\"function\"");
    }
    void TearDown() override { VR_ShutdownInternal(); }
};

// Builds a transform that moves by x and scales evenly by s, without rotation. It is put before
// each script of the table below, whether the script uses it or not.
constexpr char k_szTransforms[] = R"(
    const trs = (x, s) => ({translation: {x, y: 0, z: 0}, rotation: {w: 1, x: 0, y: 0, z: 0},
                           scale: {x: s, y: s, z: s}});
)";

TEST_F(HeadsetPage, BridgeCallsAnswerInThePagesOwnCall) {
    // The transform results can be worked out by hand. Seen from a basis at 1, a position of 3
    // becomes 3 - 1 = 2, and a basis of scale 0 can't be inverted. The product applies the first
    // transform to the second: 1 + 2 * 1 = 3, where the other order would give 1 + 1 * 1 = 2. On
    // arguments, the table shows that surplus ones are accepted and that missing ones throw in
    // some calls but give undefined in GetStringProperty. FindOverlay also works when it is called
    // apart from its object.
    const struct {
        const char* pchScript;
        const char* pchExpected;
    } cases[] = {
        {"ZAZAVO.VROverlay.SetFlag()",
         "threw VROverlay.SetFlag(): requires 3 arguments: string, int, boolean"},
        {"return ZAZAVO.CloseWindow()", "threw CloseWindow(): requires 1 arguments: boolean"},
        {"return ZAZAVO.GetHostInfo(1.5)", "threw GetHostInfo(): requires 1 arguments: int"},
        {"return ZAZAVO.IsAvailable(1, 2, 3)", "true"},
        {"return ZAZAVO.GetQuarnLanguage()", "\"english\""},
        {"return ZAZAVO.VRApplications.GetSceneApplicationKey()", "null"},
        {"return ZAZAVO.SceneAppRunning()", "false"},
        {"return ZAZAVO.VRApplications.GetCurrentSceneProcessId()", "0"},
        {"return ZAZAVO.VRApplications.LaunchApplication('no.such.app')",
         "threw VRApplications.LaunchApplication(): Launching no.such.app failed because "
         "VRApplicationError_UnknownApplication"},
        {"return typeof ZAZAVO.VRAudioDevices.GetMasterSoundVolume()", "\"number\""},
        {"return ZAZAVO.VRProperties.GetStringProperty()", "undefined"},
        {"return ZAZAVO.TestPromise(true)", "\"resolve\""},
        {"return ZAZAVO.TestPromise(false)", "threw \"reject\""},
        {"ZAZAVO._PromiseHook(() => 1, () => 2); return 'ignored'", "\"ignored\""},
        {"const f = ZAZAVO.VROverlay.FindOverlay; return f('anything') === undefined", "true"},
        {"return ZAZAVO.VROverlay.FindOverlay('no.such.overlay')", "null"},
        {"return Object.keys(document.getElementById('inner').contentWindow.ZAZAVO).length", "0"},
        {"return [ZAZAVO.Environment(), ZAZAVO.HasHMD(), ZAZAVO.GetWebHelperId()]",
         "[1,true,\"webshell_bridgetest\"]"},
        {"return ZAZAVO.ChangeBasis(trs(3, 2), trs(1, 1)).translation",
         "{\"x\":2,\"y\":0,\"z\":0}"},
        {"return ZAZAVO.ChangeBasis(trs(3, 1), trs(1, 0))",
         "threw ChangeBasis(): Basis has no inverse."},
        {"return ZAZAVO.ChangeBasis(trs(3, 1), {})",
         "threw ChangeBasis(): Second argument must be a TransformTRS"},
        {"return ZAZAVO.MultiplyTransforms(trs(1, 2), trs(1, 1)).translation",
         "{\"x\":3,\"y\":0,\"z\":0}"},
        {"return ZAZAVO.UpdateSceneGraph('{}')",
         "threw UpdateSceneGraph(): Must provide two arguments"},
        {"return ZAZAVO.UpdateSceneGraph(1, [])",
         "threw UpdateSceneGraph(): First argument must be a string"},
        {"return ZAZAVO.UpdateSceneGraph('{}', [1, -1, 'x'])", "undefined"},
    };
    for (const auto& [pchScript, pchExpected] : cases)
        EXPECT_EQ(Run(std::string(k_szTransforms) + pchScript), pchExpected) << pchScript;
}

TEST_F(HeadsetPage, SettingsThatThePageSetsAreTheRuntimes) {
    EXPECT_EQ(Run("ZAZAVO.VRSettings.Set('webtest', 'answer', 3); "
                  "ZAZAVO.VRSettings.Set('webtest', 'name', 'lumetra'); "
                  "ZAZAVO.VRSettings.Set('webtest', 'on', true); "
                  "return ['answer', 'name', 'on'].map(k => ZAZAVO.VRSettings.Get('webtest', k))"),
              "[3,\"lumetra\",true]");
    // The page's number 3 is readable as a float, so the client sees a typed setting and not text.
    EXPECT_EQ(VRSettings()->GetFloat("webtest", "answer"), 3.0f);
    EXPECT_TRUE(VRSettings()->GetBool("webtest", "on"));

    VRSettings()->SetString("webtest", "fromclient", "typed");
    EXPECT_EQ(Run("return ZAZAVO.VRSettings.Get('webtest', 'fromclient')"), "\"typed\"");
    // Setting null removes the value: reading it then gives undefined, not null.
    EXPECT_EQ(Run("ZAZAVO.VRSettings.Set('webtest', 'fromclient', null); "
                  "return ZAZAVO.VRSettings.Get('webtest', 'fromclient')"),
              "undefined");
}

TEST_F(HeadsetPage, PathPropertiesAreWatchedReadAndWritten) {
    // The list hangs on window because later scripts have to read it; a local variable would end
    // with this script.
    ASSERT_EQ(Run("window.seen = []; "
                  "const r = ZAZAVO.VRPathProperties.RegisterForFloatPathPropertyChangedEvents("
                  "'/webtest_level', v => window.seen.push(v)); return typeof r.unregister"),
              "\"function\"");
    ASSERT_EQ(
        CPathAccessor(VRPaths()).Notifying().Set(k_ulRootPathContainer, "/webtest_level", 0.1f),
        TrackedProp_Success);
    // The nearest float to 0.1, widened to a JavaScript number, prints as 0.10000000149011612. The
    // change comes from another process, hence the wait.
    EXPECT_EQ(RunUntil("return window.seen", "[0.10000000149011612]"), "[0.10000000149011612]");

    // 0.25 is exact in a float, so it comes back unchanged. Reading the same property as an
    // integer gives null, with no conversion.
    EXPECT_EQ(Run("ZAZAVO.VRPathProperties.SetFloatPathProperty('/webtest_level', 0.25); "
                  "return [ZAZAVO.VRPathProperties.GetFloatPathProperty('/webtest_level'), "
                  "ZAZAVO.VRPathProperties.GetInt32PathProperty('/webtest_level')]"),
              "[0.25,null]");
    EXPECT_EQ(CPathAccessor(VRPaths()).Get<float>(k_ulRootPathContainer, "/webtest_level"), 0.25f);
}

TEST_F(HeadsetPage, RegisteringCallsWithTheCurrentValueAndUnregisteringStopsIt) {
    // The callbacks run during registration, since the list is returned by the same script. The
    // chaperone callback gets no arguments and so adds 0, the overlay callback gets an array, and
    // the IPD callback isn't called, which is why "ipd" is absent from the expected list.
    EXPECT_EQ(Run("let calls = []; "
                  "ZAZAVO.RegisterForChaperoneChangedEvents((...a) => calls.push(a.length)); "
                  "ZAZAVO.RegisterForAllOverlayInfo(list => calls.push(Array.isArray(list))); "
                  "ZAZAVO.RegisterForIPDEvents(() => calls.push('ipd')); "
                  "ZAZAVO.RegisterForHmdCameraStateChanged(s => calls.push(typeof s.bHasCamera)); "
                  "return calls"),
              "[0,true,\"boolean\"]");
    // The second unregister must do nothing: if it threw, the script would not reach its return.
    EXPECT_EQ(Run("window.events = []; const r = ZAZAVO.RegisterForWindowEvents("
                  "id => window.events.push(id)); r.unregister(); r.unregister(); "
                  "return Object.keys(r)"),
              "[\"unregister\"]");
}

/// A page that the test's overlay shows.
class OverlayPage : public HeadsetPage {
protected:
    // Repeats the steps of HeadsetPage instead of calling them, because the overlay has to exist
    // before the page is opened with its key.
    void SetUp() override {
        StartSystem();
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        ASSERT_EQ(VROverlay()->CreateOverlay("webtest.view", "view", &m_ulOverlay),
                  VROverlayError_None);
        ASSERT_EQ(VROverlay()->ShowOverlay(m_ulOverlay), VROverlayError_None);
        OpenPage("/index.html", true, "webtest.view");
        // A page that belongs to an overlay reports 2 here, where a page opened without one
        // reports 1. Waiting for it makes sure that the bridge is ready as well.
        ASSERT_EQ(RunUntil("return ZAZAVO.Environment()", "2"), "2");
        m_pInternal = static_cast<IVROverlayInternal*>(
            VR_GetGenericInterface(IVROverlayInternal_Version, nullptr));
        ASSERT_NE(m_pInternal, nullptr);
        // The keyboard page's overlay, which the runtime shows as the keyboard.
        VROverlayHandle_t ulKeyboard = k_ulOverlayHandleInvalid;
        ASSERT_EQ(VROverlay()->CreateOverlay("webtest.keyboard", "keyboard", &ulKeyboard),
                  VROverlayError_None);
        ASSERT_EQ(m_pInternal->SetKeyboardOverlay(1, ulKeyboard), VROverlayError_None);
    }

    // Needs m_pInternal, which SetUp fills in. The flag starts false, so a call that writes
    // nothing counts as a hidden keyboard.
    bool KeyboardShown() const {
        bool bShown = false;
        uint32_t unFlags = 0;
        m_pInternal->GetKeyboardShown(&bShown, &unFlags);
        return bShown;
    }

    VROverlayHandle_t m_ulOverlay = k_ulOverlayHandleInvalid;
    IVROverlayInternal* m_pInternal = nullptr;
};

TEST_F(OverlayPage, FocusingAnEditableElementShowsTheKeyboardAndLeavingItHidesIt) {
    // The handle reaches the page as a decimal string: it has 64 bits, and a JavaScript number is
    // exact for integers only up to 2 to the power of 53.
    EXPECT_EQ(Run("return ZAZAVO.VROverlay.ThisOverlayHandle()"),
              "\"" + std::to_string(m_ulOverlay) + "\"");
    const struct {
        const char* pchElement;
        bool bShowsKeyboard;
    } cases[] = {
        // Each element that must not show the keyboard comes after one that showed it, so it
        // must hide it.
        {"field", true},  {"upper", false}, {"area", true},
        {"plain", false}, {"edit", true},   {"box", false},
    };
    for (const auto& [pchElement, bShowsKeyboard] : cases) {
        Run(std::string("document.getElementById('") + pchElement + "').focus(); return 0");
        // Showing and hiding happen some time after the focus change, so the state is polled. The
        // next element is focused only once this one has had its effect.
        EXPECT_TRUE(WaitFor([&] { return KeyboardShown() == bShowsKeyboard; })) << pchElement;
    }
}

TEST_F(HeadsetPage, AnOverlaysPictureComesAsAPngDataUrl) {
    VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
    ASSERT_EQ(VROverlay()->CreateOverlay("webtest.picture", "picture", &ulOverlay),
              VROverlayError_None);
    // Two by two pixels of four bytes each, 16 bytes in all.
    const std::vector<uint8_t> pixels(2 * 2 * 4, 200);
    ASSERT_EQ(VROverlay()->SetOverlayRaw(ulOverlay, const_cast<uint8_t*>(pixels.data()), 2, 2, 4),
              VROverlayError_None);
    // Only the beginning of the data URL is compared, as the rest depends on how the encoder packs
    // the pixels.
    const char* pchImage = "return ZAZAVO.MenuShellManager.GetOverlayImage('webtest.picture')"
                           ".startsWith('data:image/png;base64,iVBORw0KGgo')";
    // Asked again until it holds: while the picture isn't available, the answer simply differs
    // from true. An unknown key below is an error that is thrown at once.
    EXPECT_EQ(RunUntil(pchImage, "true"), "true");
    EXPECT_EQ(Run("return ZAZAVO.MenuShellManager.GetOverlayImage('no.such.overlay')"),
              "threw MenuShellManager.GetOverlayImage(): overlay not found");
}

TEST_F(HeadsetPage, TheBrowsersMessagesReachThePageAndThePagesReachTheBrowser) {
    ASSERT_EQ(Run("window.events = []; "
                  "ZAZAVO.RegisterForWindowEvents(id => window.events.push(id)); return 0"),
              "0");
    // The order matters for the shown state: 12 comes after 2 has hidden the window, so it must
    // turn the state back, and 14 must then hide it again.
    const struct {
        int32_t nEvent;
        const char* pchShown;
    } cases[] = {{1, "true"}, {4, "true"}, {2, "false"}, {12, "true"}, {14, "false"}};
    std::string sEvents = "[";
    for (const auto& [nEvent, pchShown] : cases) {
        SendToPage("window_event", g_variant_new("(i)", nEvent));
        // The page never clears its list, so the expected text grows with each event: "[1]", then
        // "[1,4]", then "[1,4,2]". A comma is added once something follows the bracket.
        sEvents += (sEvents.size() > 1 ? "," : "") + std::to_string(nEvent);
        // Waiting for the event to reach the callback first makes the question about the window's
        // state meaningful.
        EXPECT_EQ(RunUntil("return window.events", sEvents + "]"), sEvents + "]");
        EXPECT_EQ(Run("return ZAZAVO.IsWindowShown()"), pchShown) << nEvent;
    }

    // Level 3 is logged as a warning, and each line of a message with line breaks gets its own
    // prefix in the log.
    SendToPage("log_console_message", g_variant_new("(issi)", 3, "first\nsecond", "page.js", 7));
    EXPECT_TRUE(WaitForLog("webshell_bridgetest.txt",
                           "Console message (Warning) from page.js:7:\n| first\n| second"));

    Run("ZAZAVO.CloseWindow(true); ZAZAVO.ShowBindingUI(true); return 0");
    // Waits for two messages, and the matcher then checks that there are exactly two, in the order
    // of the calls. The page goes on after CloseWindow, which just sends a request to the browser.
    EXPECT_TRUE(WaitWhileRunning([&] { return MessagesFromPage().size() >= 2; }));
    EXPECT_THAT(MessagesFromPage(),
                testing::ElementsAre("close_window (true,)",
                                     "open_desktop_browser ('controllerbinding_desktop',)"));
}

TEST_F(OverlayPage, OverlayCallsAnswerWithTheirValuesOrTheirErrorsNames) {
    // The single quotes make the handle a string literal inside the scripts.
    const std::string sHandle = "'" + std::to_string(m_ulOverlay) + "'";
    // Whole strings instead of pointers, because the scripts are put together at run time from the
    // handle. A failed call throws the name of the overlay error, whether the handle or the key is
    // unknown.
    const std::string cases[][2] = {
        {"ZAZAVO.VROverlay.SetWidthInMeters(" + sHandle +
             ", 1.5); "
             "return ZAZAVO.VROverlay.GetWidthInMeters(" +
             sHandle + ")",
         "1.5"},
        {"return ZAZAVO.VROverlay.GetWidthInMeters('12345')",
         "threw VROverlay.GetWidthInMeters(): VROverlayError_InvalidHandle"},
        {"return typeof ZAZAVO.VROverlay.GetOverlayMouseScale(" + sHandle + ").x", "\"number\""},
        {"return ZAZAVO.VROverlay.SetKeyboardPositionForOverlay('no.such.key', {})",
         "threw VROverlay.SetKeyboardPositionForOverlay(): VROverlayError_UnknownOverlay"},
        {"return ZAZAVO.VROverlay.SetFlag(" + sHandle + ", 1 << 14, true)", "undefined"},
    };
    for (const auto& [sScript, sExpected] : cases)
        EXPECT_EQ(Run(sScript), sExpected) << sScript;
}

TEST_F(OverlayPage, AToastIsReadWithItsTitleHeaderTextAndPicture) {
    const std::vector<uint8_t> pixels(4 * 4 * 4, 90);
    // The bitmap only points to the pixels, so they have to live until the notification has been
    // created.
    const NotificationBitmap_t image{pixels.data(), 4, 4, 4};
    VRNotificationId_t unToast = 0;
    ASSERT_EQ(VRNotifications()->CreateNotification(m_ulOverlay, 7, VRNotificationType_Transient,
                                                    "Battery low\nController 2 is at 5%", 0, &image,
                                                    &unToast),
              VRNotificationError_None);
    // The title is the name that the overlay was created with, and the first line break parts the
    // header from the text. The slice of 22 characters is exactly the length of the prefix up to
    // the comma.
    EXPECT_EQ(Run("const t = ZAZAVO.VROverlayInternal.GetToastInfo(" + std::to_string(unToast) +
                  "); return [t.sTitle, t.sHeader, t.sText, t.sImageData.slice(0, 22)]"),
              "[\"view\",\"Battery low\",\"Controller 2 is at 5%\",\"data:image/png;base64,\"]");
    // An unknown toast gives null instead of throwing, unlike an unknown overlay in
    // GetOverlayImage.
    EXPECT_EQ(Run("return ZAZAVO.VROverlayInternal.GetToastInfo(987654)"), "null");
}

TEST_F(OverlayPage, TheDashboardsPagesDriveTheKeyboardAndTheNightMode) {
    Run("document.getElementById('field').focus(); return 0");
    ASSERT_TRUE(WaitFor([&] { return KeyboardShown(); }));
    // The steps share one keyboard and run in order, so closing it has to stay last. The text has
    // 4 characters but 7 bytes in UTF-8 (1 + 2 + 1 + 3), so mixing up the two lengths would cut or
    // spoil it.
    const struct {
        const char* pchScript;
        const char* pchExpected;
    } cases[] = {
        {"ZAZAVO.VRKeyboard.SetKeyboardText('h\xC3\xA9 \xE2\x82\xAC'); "
         "return ZAZAVO.MenuShellManager.GetKeyboardBuffer()",
         "\"h\xC3\xA9 \xE2\x82\xAC\""},
        {"ZAZAVO.MenuShellManager.SetNightModeEnabled(true); "
         "return ZAZAVO.MenuShellManager.GetNightModeEnabled()",
         "true"},
        {"return ZAZAVO.MenuShellManager.HasMessageOverlay()", "false"},
        {"return ZAZAVO.MenuShellManager.SendOverlayClosed('no.such.key')", "undefined"},
        {"return ZAZAVO.MenuShellManager.CloseKeyboard()", "undefined"},
    };
    for (const auto& [pchScript, pchExpected] : cases)
        EXPECT_EQ(Run(pchScript), pchExpected) << pchScript;
    // CloseKeyboard returns before the keyboard has to be gone, so its effect is waited for.
    EXPECT_TRUE(WaitFor([&] { return !KeyboardShown(); }));
}

TEST_F(OverlayPage, AKeyboardRequestsCallbackGetsTheTypedText) {
    ASSERT_EQ(Run("window.typed = []; const r = ZAZAVO.VROverlay.ShowKeyboard('name', 'old', 40, "
                  "text => window.typed.push(text)); return typeof r.unregister"),
              "\"function\"");
    // The request must have taken effect before the client plays the keyboard, first setting the
    // text and then sending done.
    ASSERT_TRUE(WaitFor([&] { return KeyboardShown(); }));
    ASSERT_EQ(m_pInternal->SetKeyboardText("h\xC3\xA9llo \xE2\x82\xAC"), VROverlayError_None);
    ASSERT_EQ(m_pInternal->SendKeyboardDone(), VROverlayError_None);
    // The list must hold this one text and nothing else, so a second call with the initial text
    // "old" or a partial text would show up here.
    EXPECT_EQ(RunUntil("return window.typed", "[\"h\xC3\xA9llo \xE2\x82\xAC\"]"),
              "[\"h\xC3\xA9llo \xE2\x82\xAC\"]");
}

class NoHeadsetPage : public BridgePage {
protected:
    // The setting has to be written before the system starts, so that it comes up without the
    // simulated headset. The test doesn't connect as a client here, and only the page talks to the
    // runtime.
    void SetUp() override {
        SetSetting("driver_null", "enable", false);
        StartSystem();
        OpenPage("/index.html");
        ASSERT_EQ(RunUntil("return typeof ZAZAVO.TestPromise", "\"function\""), "\"function\"");
    }
};

TEST_F(NoHeadsetPage, TheLimitedObjectLacksTheHeadsetsMethods) {
    // Asking for the type of a missing member gives "undefined" without throwing. The two
    // registrations differ: the one for chaperone status returns nothing, while the one for IPD
    // events still returns an object that can be unregistered, so a page can't treat all of them
    // alike.
    const struct {
        const char* pchScript;
        const char* pchExpected;
    } cases[] = {
        {"return typeof ZAZAVO.ChangeBasis", "\"undefined\""},
        {"return typeof ZAZAVO.VROverlay", "\"undefined\""},
        {"return ZAZAVO.HasHMD()", "false"},
        {"return ZAZAVO.RegisterForChaperoneStatusEvents(() => 1)", "undefined"},
        {"return typeof ZAZAVO.RegisterForIPDEvents(() => 1).unregister", "\"function\""},
    };
    for (const auto& [pchScript, pchExpected] : cases)
        EXPECT_EQ(Run(pchScript), pchExpected) << pchScript;
}

} // namespace
