#include "bridgepage.h"

#include "tandril/internal/overlayinternal.h"
#include "tandril/overlay.h"
#include "tandril/propertyaccessor.h"
#include "tandril/tandril_api.h"

using namespace support;
using namespace vr;

namespace {

/// A page of the web interface on the simulated headset, and the test as the runtime's client.
class HeadsetPage : public BridgePage {
protected:
    void SetUp() override {
        StartSystem();
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        OpenPage("/index.html");
        ASSERT_EQ(RunUntil("return typeof ZAZAVO.TestPromise", "\"function\""), "\"function\"");
    }
    void TearDown() override { VR_ShutdownInternal(); }
};

constexpr char k_szTransforms[] = R"(
    const trs = (x, s) => ({translation: {x, y: 0, z: 0}, rotation: {w: 1, x: 0, y: 0, z: 0},
                           scale: {x: s, y: s, z: s}});
)";

TEST_F(HeadsetPage, BridgeCallsAnswerInThePagesOwnCall) {
    const struct {
        const char* pchScript;
        const char* pchExpected;
    } cases[] = {
        {"ZAZAVO.VROverlay.SetFlag()",
         "threw VROverlay.SetFlag(): requires 3 arguments: string, int, boolean"},
        {"return ZAZAVO.CloseWindow()", "threw CloseWindow(): requires 1 arguments: boolean"},
        {"return ZAZAVO.GetHostInfo(1.5)", "threw GetHostInfo(): requires 1 arguments: int"},
        {"return ZAZAVO.IsAvailable(1, 2, 3)", "true"},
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
        {"return ZAZAVO.VRChaperone.GetPlayAreaSize()",
         "threw VRChaperone.GetPlayAreaSize(): not available in this version of the runtime"},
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
    EXPECT_EQ(VRSettings()->GetFloat("webtest", "answer"), 3.0f);
    EXPECT_TRUE(VRSettings()->GetBool("webtest", "on"));

    VRSettings()->SetString("webtest", "fromclient", "typed");
    EXPECT_EQ(Run("return ZAZAVO.VRSettings.Get('webtest', 'fromclient')"), "\"typed\"");
    EXPECT_EQ(Run("ZAZAVO.VRSettings.Set('webtest', 'fromclient', null); "
                  "return ZAZAVO.VRSettings.Get('webtest', 'fromclient')"),
              "undefined");
}

TEST_F(HeadsetPage, APathPropertyCallbackGetsTheWrittenFloat) {
    ASSERT_EQ(Run("window.seen = []; "
                  "const r = ZAZAVO.VRPathProperties.RegisterForFloatPathPropertyChangedEvents("
                  "'/webtest_level', v => window.seen.push(v)); return typeof r.unregister"),
              "\"function\"");
    ASSERT_EQ(
        CPathAccessor(VRPaths()).Notifying().Set(k_ulRootPathContainer, "/webtest_level", 0.1f),
        TrackedProp_Success);
    EXPECT_EQ(RunUntil("return window.seen", "[0.10000000149011612]"), "[0.10000000149011612]");
}

TEST_F(HeadsetPage, RegisteringCallsWithTheCurrentValueAndUnregisteringStopsIt) {
    EXPECT_EQ(Run("let calls = []; "
                  "ZAZAVO.RegisterForChaperoneChangedEvents((...a) => calls.push(a.length)); "
                  "ZAZAVO.RegisterForAllOverlayInfo(list => calls.push(Array.isArray(list))); "
                  "ZAZAVO.RegisterForIPDEvents(() => calls.push('ipd')); "
                  "return calls"),
              "[0,true]");
    EXPECT_EQ(Run("window.events = []; const r = ZAZAVO.RegisterForWindowEvents("
                  "id => window.events.push(id)); r.unregister(); r.unregister(); "
                  "return Object.keys(r)"),
              "[\"unregister\"]");
}

/// A page that the test's overlay shows.
class OverlayPage : public HeadsetPage {
protected:
    void SetUp() override {
        StartSystem();
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        ASSERT_EQ(VROverlay()->CreateOverlay("webtest.view", "view", &m_ulOverlay),
                  VROverlayError_None);
        ASSERT_EQ(VROverlay()->ShowOverlay(m_ulOverlay), VROverlayError_None);
        OpenPage("/index.html", true, "webtest.view");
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
        EXPECT_TRUE(WaitFor([&] { return KeyboardShown() == bShowsKeyboard; })) << pchElement;
    }
}

class NoHeadsetPage : public BridgePage {
protected:
    void SetUp() override {
        SetSetting("driver_null", "enable", false);
        StartSystem();
        OpenPage("/index.html");
        ASSERT_EQ(RunUntil("return typeof ZAZAVO.TestPromise", "\"function\""), "\"function\"");
    }
};

TEST_F(NoHeadsetPage, TheLimitedObjectLacksTheHeadsetsMethods) {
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
