// The controller's laser works a page of the web helper in the headset: its presses, releases
// and moves reach the page's DOM, and a text field that takes the focus brings the keyboard page,
// whose keys type into the field, or hand an application what was typed.

#include "headsetpages.h"

#include "os/clock.h"
#include "support/sceneapp/sceneapp.h"
#include "tandril/internal/inputinternal.h"
#include "tandril/internal/overlayinternal.h"
#include "tandril/overlay.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/matrix34.h"
#include "vrcore/strings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>

using namespace support;
using namespace vr;

namespace {

TANDRIL_ACCESSOR(IVRInputInternal, InputInternal)
TANDRIL_ACCESSOR(IVROverlayInternal, OverlayInternal)

constexpr TrackedDeviceIndex_t k_unRightController = 2;
constexpr int32_t k_nPageWidth = 800;
constexpr int32_t k_nPageHeight = 600;
constexpr Rgba_t k_key{0x27, 0x2c, 0x35, 255}; ///< The pages' raised surface: a key.

/// Reports what its DOM listeners hear, numbered, the last few in its title: "7 mousedown 100,298
/// 0|8 value é". A move to where the last one went is not reported again.
constexpr char k_szLaserPage[] = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title></title></head>
<body style="margin: 0; width: 800px; height: 600px; background: #305080">
<input id="field" type="text" style="position: absolute; left: 0; top: 0; width: 300px; height: 60px">
<script>
let count = 0, lastMove = "";
const seen = [];
function Report(text) {
    seen.push(`${++count} ${text}`);
    if (seen.length > 6)
        seen.shift();
    document.title = seen.join("|");
}
for (const type of ["mousedown", "mouseup"])
    addEventListener(type, e => Report(`${type} ${e.clientX},${e.clientY} ${e.button}`));
addEventListener("mousemove", e => {
    const move = `mousemove ${e.clientX},${e.clientY}`;
    if (move !== lastMove)
        Report(lastMove = move);
});
addEventListener("contextmenu", () => Report("contextmenu"));
const field = document.getElementById("field");
field.addEventListener("input", () => Report(`value ${field.value}`));
Report("ready");
</script></body></html>)html";

TrackedDevicePose_t Pose(TrackedDeviceIndex_t unDevice) {
    std::array<TrackedDevicePose_t, k_unMaxTrackedDeviceCount> poses{};
    VRSystem()->GetDeviceToAbsoluteTrackingPose(TrackingUniverseStanding, 0, poses.data(),
                                                static_cast<uint32_t>(poses.size()));
    return poses[unDevice];
}

/// How often the process's main thread has gone to sleep and been woken.
uint64_t MainThreadWakes(uint32_t unProcess) {
    const std::string sProcess = std::to_string(unProcess);
    std::ifstream status("/proc/" + sProcess + "/task/" + sProcess + "/status");
    constexpr std::string_view k_svField = "voluntary_ctxt_switches:";
    for (std::string sLine; std::getline(status, sLine);) {
        if (sLine.starts_with(k_svField))
            return std::stoull(sLine.substr(k_svField.size()));
    }
    return 0;
}

/// The keyboard page's layout, as the page lays its keys out: each row centred, each key as wide
/// as its units.
class KeyboardLayout {
public:
    KeyboardLayout() {
        EXPECT_EQ(Json_ReadFile(RuntimePath("resources/web/keyboard/layout.json"), m_layout),
                  JsonResult_Ok);
    }

    /// The middle of the key that types the character, or does the action, in mouse units
    /// (counted from the bottom).
    HmdVector2_t Find(const std::string& sLayer, const std::string& sKey) const {
        const Json::Value& size = JsonGetArray(m_layout, "pixel_size");
        const float flUnit = JsonGetFloat(m_layout, "key_unit");
        const float flRowHeight = JsonGetFloat(m_layout, "row_height");
        const Json::Value& rows = JsonMember(JsonMember(m_layout, "layers"), sLayer);
        for (Json::ArrayIndex unRow = 0; unRow < rows.size(); ++unRow) {
            const Json::Value& row = rows[unRow];
            float flWidth = 0;
            for (const Json::Value& key : row)
                flWidth += key.isString() ? 1 : JsonGetFloat(key, "width", 1);
            float flLeft = (JsonAsFloat(size[0]) - flWidth * flUnit) / 2;
            for (const Json::Value& key : row) {
                const float flKeyWidth = (key.isString() ? 1 : JsonGetFloat(key, "width", 1));
                const std::string sName =
                    key.isString() ? key.asString() : JsonGetString(key, "action");
                const float flTop = JsonGetFloat(m_layout, "key_top") + unRow * flRowHeight;
                if (sName == sKey)
                    return {{flLeft + flKeyWidth * flUnit / 2,
                             JsonAsFloat(size[1]) - 1 - (flTop + flRowHeight / 2)}};
                flLeft += flKeyWidth * flUnit;
            }
        }
        ADD_FAILURE() << "no key " << sKey << " in " << sLayer;
        return {};
    }

private:
    Json::Value m_layout;
};

class KeyboardPage : public HeadsetPagesSystem {
protected:
    KeyboardPage() {
        AddTestPage("laserpage", k_szLaserPage);
        // The laser goes where the controller aims at once, so that a press lands there.
        SetSetting("input", "overlayFilteringEnabled", false);
    }

    void SetUp() override {
        HeadsetPagesSystem::SetUp();
        // The keyboard page titles itself once it is the runtime's keyboard.
        StartPages("keyboard", "Web_Keyboard_Title");
        ASSERT_EQ(VROverlay()->FindOverlay("system.keyboard", &m_ulKeyboard), VROverlayError_None);
        OpenLaserPage();
        ASSERT_TRUE(WaitFor([] { return Pose(k_unRightController).bPoseIsValid; }));
        ReadController();
    }

    /// A laser click in the page's text field shows the keyboard, whose keys write into the field
    /// and whose "done" hides it.
    void FocusTheFieldAndTypeOnTheKeyboard();

    /// The page, 1 m wide, 2 m ahead of the head, and interactive while it shows.
    void OpenLaserPage() {
        CreateTestPageOverlay("laserpage", k_nPageWidth, k_nPageHeight);
        ASSERT_TRUE(WaitForReport("ready")) << Passed();
        ASSERT_EQ(VROverlay()->FindOverlay("system.webshell.laserpage", &m_ulPage),
                  VROverlayError_None);
        const HmdVector3_t vHead =
            Matrix34_GetTranslation(Pose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking);
        const HmdMatrix34_t xfPage = Matrix34_FromTranslation({{vHead.v[0], vHead.v[1], -2}});
        for (const EVROverlayError eError :
             {VROverlay()->SetOverlayWidthInMeters(m_ulPage, 1),
              VROverlay()->SetOverlayTransformAbsolute(m_ulPage, TrackingUniverseStanding, &xfPage),
              VROverlay()->SetOverlayFlag(m_ulPage, VROverlayFlags_MakeOverlaysInteractiveIfVisible,
                                          true),
              VROverlay()->ShowOverlay(m_ulPage)})
            ASSERT_EQ(eError, VROverlayError_None);
    }

    /// The page's reports after the last one that a wait took, oldest first, with their numbers.
    std::vector<std::pair<unsigned, std::string>> NewReports() const {
        std::vector<std::pair<unsigned, std::string>> reports;
        const auto row = FindRow("laserpage");
        if (!row)
            return reports;
        for (const std::string& sReport : SplitString(StringFromBuffer(row->rchTitle), '|')) {
            unsigned unNumber = 0;
            int nLength = 0;
            if (std::sscanf(sReport.c_str(), "%u %n", &unNumber, &nLength) == 1 &&
                unNumber > m_unLastReport)
                reports.emplace_back(unNumber, sReport.substr(size_t(nLength)));
        }
        return reports;
    }

    /// Waits for that report, and keeps those that came before it in m_passed.
    [[nodiscard]] bool WaitForReport(const std::string& sExpected) {
        m_passed.clear();
        return WaitFor([&] {
            for (const auto& [unNumber, sReport] : NewReports()) {
                m_unLastReport = unNumber;
                if (sReport == sExpected)
                    return true;
                m_passed.push_back(sReport);
            }
            return false;
        });
    }

    /// Waits until the browser process and each web process of the web helper have woken fewer
    /// than 45 times a second over half a second: busy, its views' input task and its pages'
    /// frames wake it every 11 ms; idle, they let it be.
    [[nodiscard]] bool WaitUntilWebHelperIdle() {
        constexpr double k_flIdleWakesPerSecond = 45;
        constexpr int64_t k_nWindowTicks = 500'000'000;
        int64_t nWindowStart = 0;
        std::map<uint32_t, uint64_t> wakesAtStart;
        return WaitFor([&] {
            std::set<uint32_t> processes = GetRunningWebProcesses(m_webShell->Id());
            processes.insert(m_webShell->Id());
            const int64_t nNow = os::GetTicks();
            if (nWindowStart && nNow - nWindowStart < k_nWindowTicks)
                return false;
            bool bIdle = nWindowStart != 0;
            const double flSeconds = static_cast<double>(nNow - nWindowStart) / 1e9;
            std::map<uint32_t, uint64_t> wakesNow;
            m_sWakeRates.clear();
            for (const uint32_t unProcess : processes) {
                wakesNow[unProcess] = MainThreadWakes(unProcess);
                const auto it = wakesAtStart.find(unProcess);
                const double flRate =
                    it == wakesAtStart.end()
                        ? 0
                        : static_cast<double>(wakesNow[unProcess] - it->second) / flSeconds;
                m_sWakeRates += " " + std::to_string(unProcess) + ": " + std::to_string(flRate);
                bIdle = bIdle && it != wakesAtStart.end() && flRate < k_flIdleWakesPerSecond;
            }
            nWindowStart = nNow;
            wakesAtStart = std::move(wakesNow);
            return bIdle;
        });
    }

    /// The reports that the last wait passed over.
    std::string Passed() const { return "after: " + JoinStrings(m_passed, "; "); }

    /// Where the laser starts, and its axes: it points along -z. The controller keeps the
    /// direction it rests in, and goes where the test puts it.
    HmdMatrix34_t RightTip() const {
        return Matrix34_FromTranslation(m_vController) * m_xfControllerFromTip;
    }

    void ReadController() {
        PathHandle_t ulTip = 0;
        ASSERT_EQ(VRInput()->GetInputSourceHandle("/user/hand/right/pose/tip", &ulTip),
                  VRInputError_None);
        TrackedDeviceIndex_t unDevice = k_unTrackedDeviceIndexInvalid;
        InputInternal()->GetLocalPoseForPath(ulTip, &m_xfControllerFromTip, &unDevice);
        const HmdMatrix34_t xfController = Pose(k_unRightController).xfDeviceToAbsoluteTracking;
        m_vController = Matrix34_GetTranslation(xfController);
        m_xfControllerFromTip =
            Matrix34_FromTranslation(-m_vController) * xfController * m_xfControllerFromTip;
    }

    /// Where a point of an overlay that is placed in the standing space lies, and its axes; the
    /// point in mouse units, from the bottom left.
    static HmdMatrix34_t OverlayPointTransform(VROverlayHandle_t ulOverlay, float x, float y) {
        ETrackingUniverseOrigin eOrigin = TrackingUniverseSeated;
        HmdMatrix34_t xfOverlay{};
        float flWidth = 0;
        HmdVector2_t vScale{};
        EXPECT_EQ(VROverlay()->GetOverlayTransformAbsolute(ulOverlay, &eOrigin, &xfOverlay),
                  VROverlayError_None);
        EXPECT_EQ(eOrigin, TrackingUniverseStanding);
        EXPECT_EQ(VROverlay()->GetOverlayWidthInMeters(ulOverlay, &flWidth), VROverlayError_None);
        EXPECT_EQ(VROverlay()->GetOverlayMouseScale(ulOverlay, &vScale), VROverlayError_None);
        const float flMetres = vScale.v[0] > 0 ? flWidth / vScale.v[0] : 0;
        return xfOverlay * Matrix34_FromTranslation({{(x - vScale.v[0] / 2) * flMetres,
                                                      (y - vScale.v[1] / 2) * flMetres, 0}});
    }

    /// Moves the right controller, keeping its direction, so that its laser meets that point of
    /// the overlay (in mouse units, from the bottom left), and waits for the compositor to see it.
    void AimAt(VROverlayHandle_t ulOverlay, float x, float y) {
        const HmdMatrix34_t xfPoint = OverlayPointTransform(ulOverlay, x, y);
        const HmdVector3_t vPoint = Matrix34_GetTranslation(xfPoint);
        const HmdVector3_t vNormal = Matrix34_GetColumn(xfPoint, 2);
        const HmdMatrix34_t xfTip = RightTip();
        const HmdVector3_t vOrigin = Matrix34_GetTranslation(xfTip);
        const HmdVector3_t vDirection = -Matrix34_GetColumn(xfTip, 2);
        const float flDistance =
            Vector_Dot(vPoint - vOrigin, vNormal) / Vector_Dot(vDirection, vNormal);
        const HmdVector3_t vShift = vPoint - (vOrigin + vDirection * flDistance);
        m_vController = m_vController + vShift;
        char rchRequest[128];
        std::snprintf(rchRequest, sizeof(rchRequest), "pose %.9g %.9g %.9g", m_vController.v[0],
                      m_vController.v[1], m_vController.v[2]);
        ASSERT_EQ(DebugRequest(k_unRightController, rchRequest), "ok");
        // The compositor reads the poses at each frame. While the system keyboard takes the
        // input, this process is told none.
        WaitForNextFrames();
    }

    /// x and y in the page overlay's mouse units, from its bottom left.
    void AimAtPage(float x, float y) { AimAt(m_ulPage, x, y); }
    /// Two page widths to the left of the page, where the laser meets no overlay.
    void AimBesidePage() { AimAt(m_ulPage, -2.0f * k_nPageWidth, k_nPageHeight / 2.0f); }

    /// A button of the right controller, as its owner presses it.
    void Press(const std::string& sInput, bool bDown) {
        ASSERT_TRUE(PressButton(k_unRightController, sInput, bDown));
    }

    /// Presses the key of the keyboard, and lets it go.
    void PressKey(const std::string& sLayer, const std::string& sKey) {
        const HmdVector2_t vKey = m_layout.Find(sLayer, sKey);
        AimAt(m_ulKeyboard, vKey.v[0], vKey.v[1]);
        Press("trigger", true);
        WaitForNextFrames();
        Press("trigger", false);
        WaitForNextFrames();
    }

    /// Returns once the compositor has read its input again.
    static void WaitForNextFrames() {
        const uint64_t ulNumber = GetHeadsetPicture().value_or(HeadsetPicture_t{}).ulNumber;
        ASSERT_TRUE(WaitForHeadsetPicture(
            [&](const HeadsetPicture_t& picture) { return picture.ulNumber > ulNumber + 1; }));
    }

    /// Puts the keyboard below the page, where the laser reaches it, and waits until the headset
    /// shows it there; keys aimed at before would be looked for where it was.
    [[nodiscard]] bool PlaceKeyboard() {
        const HmdVector3_t vHead =
            Matrix34_GetTranslation(Pose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking);
        const HmdMatrix34_t xfKeyboard =
            Matrix34_FromTranslation({{vHead.v[0], vHead.v[1] - 0.6f, -1.9f}});
        VROverlay()->SetKeyboardTransformAbsolute(TrackingUniverseStanding, &xfKeyboard);
        // A corner of a key, away from its letter.
        const HmdVector2_t vKey = m_layout.Find("letters", "q");
        const HmdMatrix34_t xfHeadFromKey =
            Matrix34_InvertRigid(Pose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking) *
            OverlayPointTransform(m_ulKeyboard, vKey.v[0] - 32, vKey.v[1] - 28);
        const auto picture = WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
            return GetHeadPointPixel(shown, *VRSystem(), Eye_Left,
                                     Matrix34_GetTranslation(xfHeadFromKey))
                .IsNear(k_key, 6);
        });
        Save(picture.value_or(*GetHeadsetPicture()), "keyboard");
        return picture.has_value();
    }

    bool KeyboardShown() const {
        bool bShown = false;
        uint32_t unFlags = 0;
        OverlayInternal()->GetKeyboardShown(&bShown, &unFlags);
        return bShown;
    }

    VROverlayHandle_t m_ulKeyboard = k_ulOverlayHandleInvalid;
    VROverlayHandle_t m_ulPage = k_ulOverlayHandleInvalid;
    KeyboardLayout m_layout;
    HmdVector3_t m_vController{};
    HmdMatrix34_t m_xfControllerFromTip = k_identityMatrix34;
    unsigned m_unLastReport = 0;
    std::vector<std::string> m_passed;
    std::string m_sWakeRates; ///< Of the last wait for the idle web helper, a second each.
};

TEST_F(KeyboardPage, ALaserClickReachesThePagesListenersWhereItAims) {
    // A press is cut towards whole pixels, a move rounded.
    AimAtPage(100.7f, 300.2f);
    ASSERT_TRUE(WaitForReport("mousemove 101,299")) << Passed();
    Press("trigger", true);
    ASSERT_TRUE(WaitForReport("mousedown 100,298 0")) << Passed();

    // A small slip while the button is down moves the pointer, not the click.
    AimAtPage(150.7f, 300.2f);
    ASSERT_TRUE(WaitForReport("mousemove 151,299")) << Passed();
    Press("trigger", false);
    ASSERT_TRUE(WaitForReport("mouseup 100,298 0")) << Passed();

    // A long drag lets go where it ended.
    AimAtPage(100.7f, 300.2f);
    ASSERT_TRUE(WaitForReport("mousemove 101,299")) << Passed();
    Press("trigger", true);
    ASSERT_TRUE(WaitForReport("mousedown 100,298 0")) << Passed();
    AimAtPage(250.7f, 300.2f);
    ASSERT_TRUE(WaitForReport("mousemove 251,299")) << Passed();
    Press("trigger", false);
    ASSERT_TRUE(WaitForReport("mouseup 250,298 0")) << Passed();

    // The right button sends the page nothing: the next report is the left button's.
    Press("b", true);
    WaitForNextFrames();
    Press("b", false);
    WaitForNextFrames();
    Press("trigger", true);
    ASSERT_TRUE(WaitForReport("mousedown 250,298 0")) << Passed();
    EXPECT_TRUE(m_passed.empty()) << JoinStrings(m_passed, "\n");
    Press("trigger", false);
    ASSERT_TRUE(WaitForReport("mouseup 250,298 0")) << Passed();
}

TEST_F(KeyboardPage, AfterAnIdleStretchTheLasersFirstMoveAndClickStillReachThePage) {
    // A laser on an overlay moves its mouse at every frame: aimed beside the page, it lets the
    // web helper idle. The first event then wakes it again, and each one after it still comes
    // through.
    AimBesidePage();
    ASSERT_TRUE(WaitUntilWebHelperIdle()) << "wakes a second:" << m_sWakeRates;
    AimAtPage(100.7f, 300.2f);
    ASSERT_TRUE(WaitForReport("mousemove 101,299")) << Passed();
    Press("trigger", true);
    ASSERT_TRUE(WaitForReport("mousedown 100,298 0")) << Passed();
    Press("trigger", false);
    ASSERT_TRUE(WaitForReport("mouseup 100,298 0")) << Passed();
}

TEST_F(KeyboardPage, AFocusedFieldShowsTheKeyboardWhoseKeysEditIt) {
    ASSERT_NO_FATAL_FAILURE(FocusTheFieldAndTypeOnTheKeyboard());
}

// The keyboard is the web helper's overlay, which stays with the compositor that replaces a
// killed one.
TEST_F(KeyboardPage, AfterTheCompositorIsKilledAFocusedFieldShowsTheKeyboardWhoseKeysEditIt) {
    ASSERT_TRUE(ReplaceCompositor());
    ASSERT_NO_FATAL_FAILURE(FocusTheFieldAndTypeOnTheKeyboard());
}

void KeyboardPage::FocusTheFieldAndTypeOnTheKeyboard() {
    const auto before = GetUncoveredHeadsetPicture();
    ASSERT_TRUE(before);
    AimAtPage(150, k_nPageHeight - 31);
    ASSERT_TRUE(WaitForReport("mousemove 150,30")) << Passed();
    Press("trigger", true);
    ASSERT_TRUE(WaitForReport("mousedown 150,30 0")) << Passed();
    Press("trigger", false);
    ASSERT_TRUE(WaitForReport("mouseup 150,30 0")) << Passed();
    ASSERT_TRUE(WaitFor([&] { return KeyboardShown(); }));

    ASSERT_TRUE(PlaceKeyboard()) << "no key of the keyboard in the headset";

    PressKey("letters", "layer");
    PressKey("symbols", "\xc3\xa9");
    ASSERT_TRUE(WaitForReport("value \xc3\xa9")) << Passed();
    PressKey("symbols", "\xe2\x82\xac");
    ASSERT_TRUE(WaitForReport("value \xc3\xa9\xe2\x82\xac")) << Passed();
    PressKey("symbols", "backspace");
    ASSERT_TRUE(WaitForReport("value \xc3\xa9")) << Passed();

    PressKey("symbols", "done");
    EXPECT_TRUE(WaitFor([&] { return !KeyboardShown(); }));
}

TEST_F(KeyboardPage, AnApplicationsKeyboardHandsItTheTypedTextAsUtf8) {
    ASSERT_EQ(VROverlay()->ShowKeyboard(KeyboardInputMode_Normal, KeyboardLineMode_Single, 0,
                                        "Name", 64, "", 42),
              VROverlayError_None);
    ASSERT_TRUE(WaitFor([&] { return KeyboardShown(); }));
    ASSERT_TRUE(PlaceKeyboard()) << "no key of the keyboard in the headset";
    PressKey("letters", "layer");
    PressKey("symbols", "\xc3\xa9");
    PressKey("symbols", "\xe2\x82\xac");
    PressKey("symbols", "done");

    bool bDone = false;
    ASSERT_TRUE(WaitFor([&] {
        VREvent_t event{};
        while (VRSystem()->PollNextEvent(&event, sizeof(event))) {
            if (event.eType == VREvent_KeyboardDone) {
                EXPECT_EQ(event.data.keyboard.ulUserValue, 42u);
                bDone = true;
            }
        }
        return bDone;
    }));
    char rchText[64] = {};
    EXPECT_EQ(VROverlay()->GetKeyboardText(rchText, sizeof(rchText)), 5u);
    EXPECT_STREQ(rchText, "\xc3\xa9\xe2\x82\xac");
    EXPECT_TRUE(WaitFor([&] { return !KeyboardShown(); }));
}

} // namespace
