// A person with hello_xr in the headset works the desktop through the dashboard with the right
// controller: its buttons and poses, given as hubctl gives them, are the test's only input to
// the headset, and X input the only one to the desktop.

#include "webshell/browser/webhelperprocess.h"

#include "system/deskview/quadrantpicture.h"

#include "support/childlines.h"
#include "support/ciprograms.h"
#include "support/gpu/desktopsession.h"
#include "support/gpu/testwindows.h"
#include "support/headset/headsetpicture.h"
#include "support/laserhand/laserhand.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/laser.h"
#include "tandril/overlay.h"
#include "tandril/settings.h"
#include "tandril/tandril_api.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/math/curvedpanel.h"
#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcore/files.h"
#include "vrcore/json.h"

#include "system/deskview/cursorwindows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

using namespace support;
using namespace vr;

namespace {

constexpr char k_pchDashboardKey[] = "system.systemui";
constexpr char k_pchDesktopKey[] = "system.desktop.1";
constexpr char k_pchWindowKeyPrefix[] = "system.window.";
constexpr char k_pchFieldPageKey[] = "system.webshell.textfield";
constexpr int k_nFieldPageWidth = 800;
constexpr int k_nFieldPageHeight = 600;

using PagePoint_t = OverlayPixel_t;

// What the dashboard's page, 1280 x 800 pixels, puts there.
constexpr float k_flPageWidth = 1280;
constexpr float k_flPageHeight = 800;
constexpr PagePoint_t k_homeMiddle{640, 310};
constexpr PagePoint_t k_motionSmoothingSwitch{1223, 216};
constexpr PagePoint_t k_firstOverlayTab{338, 700};
constexpr PagePoint_t k_windowsTab{952, 710};
constexpr PagePoint_t k_keyboardButton{1086, 710};
constexpr PagePoint_t k_firstWindow{340, 152};
/// The list of windows has two columns.
constexpr float k_flWindowColumn = 601;
constexpr float k_flWindowRow = 76;

// The keyboard's page, 1200 x 440 pixels: rows of keys 88 high from 84 down, each row centred,
// a key 100 wide.
constexpr PagePoint_t k_keyL{875, 216};
constexpr PagePoint_t k_keyS{175, 216};
constexpr PagePoint_t k_keyEnter{1100, 216};
constexpr PagePoint_t k_keyZ{225, 304};
constexpr PagePoint_t k_keyX{325, 304};
constexpr PagePoint_t k_keySymbols{150, 392}; ///< And back to the letters, from the symbols.
constexpr PagePoint_t k_keyEAcute{100, 304};  ///< Among the symbols.
constexpr PagePoint_t k_keyboardTop{600, 20}; ///< Above the bar of suggestions: no key.
constexpr float k_flKeyboardWidth = 1200;
constexpr float k_flKeyboardHeight = 440;

constexpr float k_flDesktopWidth = 1280;
constexpr float k_flDesktopHeight = 720;
constexpr PagePoint_t k_desktopMiddle{640.5f, 360.5f};

// The terminal: black on white, in a font large enough to read in the headset.
constexpr int k_nColumns = 32;
constexpr int k_nRows = 8;
constexpr int k_nBorder = 2; ///< Around the cells, inside the terminal's window.
constexpr char k_pchTerminalTitle[] = "Journey terminal";
constexpr char k_pchListedFile[] = "listed-by-the-headsets-keyboard";

/// The lens parts the colours of a thin stroke: one of them at least is dark.
bool IsInk(Rgba_t pixel) {
    return std::min({pixel.r, pixel.g, pixel.b}) < 100;
}
bool IsPaper(Rgba_t pixel) {
    return pixel.r > 200 && pixel.g > 200 && pixel.b > 200;
}

/// The dashboard's own colours are dark greys, a little blue.
bool IsDashboardGrey(Rgba_t pixel) {
    return pixel.r < 64 && pixel.g < 64 && pixel.b < 72 && pixel.b >= pixel.r;
}

/// The system of a person's session: hello_xr, whose client library starts the compositor, the
/// dashboard process and the web helper, on an X desktop with a window manager and a terminal.
class DashboardJourney : public WebHelperSystem {
protected:
    void SetUp() override {
        SKIP_FOR(
            CDesktopSession::FindMissingProgram(CDesktopSession::EPrograms::WindowManagerOnly));
        SKIP_FOR(FindMissingProgram({"xterm"}));
        AddTextFieldPage();
        WebHelperSystem::SetUp();
        ASSERT_TRUE(m_state.Init());
        // What a person reads in the dashboard's list of windows.
        ASSERT_EQ(m_windowList.Register("desktop_store"), VRMailboxError_None);
        m_windowManager.emplace(m_desktop, CDesktopSession::EPrograms::WindowManagerOnly);
        UseDashboard();
        UseWebHelper();
        m_application.emplace(StartStockProgram(
            {.arguments = {"hello_xr", "-g", "Vulkan2"},
             .environment = {{"XR_RUNTIME_JSON", RuntimePath("quarnxr_linux64.json")}}}));
        ASSERT_TRUE(WaitForLog("xrclient_hello_xr.txt", "to XR_SESSION_STATE_FOCUSED"));
        ASSERT_TRUE(WaitForRow("dashboard"));
        ASSERT_TRUE(WaitForLog("menushell.txt", "Started desktop capture for display"));
        ASSERT_TRUE(WaitFor([] { return GetDevicePose(k_unRightController).bPoseIsValid; }));
        m_xfHead = GetDevicePose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking;
        m_hand.emplace();
        // Over the headset's window, which the compositor put on the desktop.
        StartDesktopProgram();
    }

    virtual void StartDesktopProgram() { StartTerminal(); }

    void TearDown() override {
        m_windowList.Unregister();
        if (m_application) {
            m_application->CloseInput();
            m_application->Wait();
        }
        if (IsSkipped())
            return;
        WebHelperSystem::TearDown();
    }

    /// A page of a driver of the test's own, "/testpages/textfield/index.html": one text field that
    /// fills it. Before the system starts.
    void AddTextFieldPage() {
        WriteFile(TempPath("testpages/driver.vrdrivermanifest"),
                  R"({"name": "testpages", "resourceOnly": true})");
        WriteFile(TempPath("testpages/resources/textfield/index.html"),
                  R"(<!DOCTYPE html><html><body style="margin: 0">
                     <input type="text"
                            style="position: absolute; inset: 0; width: 100%; height: 100%">
                     </body></html>)");
        AddExternalDriver(TempPath("testpages"));
    }

    /// A shell in a folder that holds one file, with a prompt of its own, in a terminal at the
    /// desktop's top left.
    void StartTerminal() {
        const std::string sHome = TempPath("terminal");
        WriteFile(sHome + "/" + k_pchListedFile, "");
        m_terminal.emplace(os::SpawnOptions_t{
            .arguments = {"/usr/bin/xterm", "-T", k_pchTerminalTitle, "-fa", "DejaVu Sans Mono",
                          "-fs", "28", "-fg", "black", "-bg", "white", "-geometry",
                          std::to_string(k_nColumns) + "x" + std::to_string(k_nRows) + "+0+0", "-e",
                          "/bin/sh"},
            .sWorkingFolder = sHome,
            .environment = {{"PS1", "$ "}, {"ENV", std::nullopt}, {"HOME", sHome}}});
        ASSERT_TRUE(WaitFor([&] { return m_desktop.FindWindow(k_pchTerminalTitle) != 0; }));
        m_unTerminal = m_desktop.FindWindow(k_pchTerminalTitle);
    }

    /// The overlay of that key, or the dashboard overlay whose key begins so.
    VROverlayHandle_t Find(std::string_view svKey, bool bPrefix = false) {
        const auto pState = m_state.Lock();
        VROverlayHandle_t ulFound = k_ulOverlayHandleInvalid;
        pState->ForEachOverlay(
            [&](VROverlayHandle_t ulOverlay, const SystemLayerOverlay_t& overlay) {
                const std::string_view svOverlayKey = pState->GetOverlayKey(ulOverlay);
                // Not a tab's thumbnail.
                if (bPrefix ? svOverlayKey.starts_with(svKey) &&
                                  overlay.eOverlayKind == VROverlayType_Dashboard_Main
                            : svOverlayKey == svKey)
                    ulFound = ulOverlay;
            });
        return ulFound;
    }

    [[nodiscard]] bool ClickPage(PagePoint_t point) {
        return m_hand->Click(Find(k_pchDashboardKey), point, k_flPageWidth, k_flPageHeight);
    }

    [[nodiscard]] bool ClickKey(PagePoint_t key) {
        const VROverlayHandle_t ulKeyboard = m_state.Lock()->GetKeyboardOverlay();
        return m_hand->Click(ulKeyboard, key, k_flKeyboardWidth, k_flKeyboardHeight);
    }

    std::optional<HmdVector3_t> OnOverlay(VROverlayHandle_t ulOverlay, PagePoint_t point,
                                          float flWidth, float flHeight) const {
        return m_hand->OnOverlay(ulOverlay, point, flWidth, flHeight);
    }

    [[nodiscard]] bool IsKeyboardShown() {
        return m_state.Lock()->eKeyboardMode != EKeyboardMode::Hidden;
    }

    /// The points of a grid over that rectangle of the overlay's picture, in the standing space.
    std::vector<HmdVector3_t> Grid(VROverlayHandle_t ulOverlay, float flLeft, float flTop,
                                   float flRight, float flBottom, float flWidth, float flHeight) {
        std::vector<HmdVector3_t> points;
        for (float flY = flTop; flY < flBottom; flY += 1.5f) {
            for (float flX = flLeft; flX < flRight; flX += 1.5f) {
                if (const auto vPoint = OnOverlay(ulOverlay, {flX, flY}, flWidth, flHeight))
                    points.push_back(*vPoint);
            }
        }
        return points;
    }

    /// What the eye sees where the compositor draws that pixel of the overlay; nothing while the
    /// overlay is not visible.
    std::optional<Rgba_t> SeenAt(const HeadsetPicture_t& picture, EVREye eEye,
                                 VROverlayHandle_t ulOverlay, PagePoint_t point, float flWidth,
                                 float flHeight) const {
        const auto vPoint = OnOverlay(ulOverlay, point, flWidth, flHeight);
        if (!vPoint)
            return std::nullopt;
        return GetHeadPointPixel(picture, *VRSystem(), eEye,
                                 Matrix34_TransformPoint(Matrix34_InvertRigid(m_xfHead), *vPoint));
    }

    /// Whether both eyes see, there, a colour near that one.
    bool SeesBoth(const HeadsetPicture_t& picture, VROverlayHandle_t ulOverlay, PagePoint_t point,
                  float flWidth, float flHeight, Rgba_t colour) const {
        return std::ranges::all_of(std::array{Eye_Left, Eye_Right}, [&](EVREye eEye) {
            const auto seen = SeenAt(picture, eEye, ulOverlay, point, flWidth, flHeight);
            return seen && seen->IsNear(colour, 24);
        });
    }

    /// Strokes on paper.
    bool ShowsText(const HeadsetPicture_t& picture, const std::vector<HmdVector3_t>& points) const {
        return Count(picture, points, IsInk) > 0 && Count(picture, points, IsPaper) > 0;
    }

    /// How many of the points that the head at rest sees pass the test.
    int Count(const HeadsetPicture_t& picture, const std::vector<HmdVector3_t>& points,
              bool (*test)(Rgba_t)) const {
        const HmdMatrix34_t xfHeadFromStanding = Matrix34_InvertRigid(m_xfHead);
        int nCount = 0;
        for (const HmdVector3_t& vPoint : points) {
            nCount += test(GetHeadPointPixel(picture, *VRSystem(), Eye_Left,
                                             Matrix34_TransformPoint(xfHeadFromStanding, vPoint)));
        }
        return nCount;
    }

    /// A part of the terminal's line of text, from 0, as it is shown: on the desktop's overlay,
    /// or on its window's own.
    std::vector<HmdVector3_t> TerminalLine(int nLine, int nFirstColumn, int nColumns,
                                           bool bOwnWindow) {
        const Picture_t window = m_desktop.Grab(m_unTerminal);
        const float flCellWidth = static_cast<float>(window.unWidth - 2 * k_nBorder) / k_nColumns;
        const float flCellHeight = static_cast<float>(window.unHeight - 2 * k_nBorder) / k_nRows;
        float flLeft = k_nBorder + static_cast<float>(nFirstColumn) * flCellWidth;
        float flTop = k_nBorder + static_cast<float>(nLine) * flCellHeight;
        if (!bOwnWindow) {
            // The window manager's frame lies above and left of it on the desktop.
            const auto [nX, nY] = WindowOnDesktop();
            flLeft += static_cast<float>(nX);
            flTop += static_cast<float>(nY);
        }
        const VROverlayHandle_t ulOverlay =
            bOwnWindow ? Find(k_pchWindowKeyPrefix, true) : Find(k_pchDesktopKey);
        return Grid(ulOverlay, flLeft, flTop + flCellHeight / 5,
                    flLeft + static_cast<float>(nColumns) * flCellWidth,
                    flTop + flCellHeight * 4 / 5,
                    bOwnWindow ? static_cast<float>(window.unWidth) : k_flDesktopWidth,
                    bOwnWindow ? static_cast<float>(window.unHeight) : k_flDesktopHeight);
    }

    /// Where the terminal's window begins on the desktop: the frame's border and title bar are
    /// the desktop's pixels that differ from the terminal's white left of and above it.
    std::pair<int, int> WindowOnDesktop() const {
        const Picture_t desktop = m_desktop.Grab();
        int nX = 0, nY = 0;
        while (nX < 100 && !IsPaper(desktop.At(nX, 100)))
            ++nX;
        while (nY < 100 && !IsPaper(desktop.At(100, nY)))
            ++nY;
        return {nX, nY};
    }

    /// The file of a kept picture, in a folder that exists.
    static std::string PicturePath(const std::string& sName) {
        std::filesystem::create_directories(HEADSET_PICTURES);
        return std::string(HEADSET_PICTURES) + "/" + sName + ".png";
    }

    void Keep(const HeadsetPicture_t& picture, const std::string& sName) {
        EXPECT_TRUE(picture.SavePng(PicturePath(sName)));
    }

    /// Saves the desktop beside the headset's pictures, and returns the file's path.
    std::string KeepDesktop(const std::string& sName) {
        const std::string sPath = PicturePath(sName);
        EXPECT_TRUE(m_desktop.Grab().SavePng(sPath));
        return sPath;
    }

    /// Where the dashboard's list shows the window of that title, from the newest list that the
    /// desktop capture sent.
    std::optional<PagePoint_t> FindInList(std::string_view svTitle) {
        Json::Value message;
        while (m_windowList.GetNextMessage(message) == VRMailboxError_None) {
            if (JsonGetString(message, "type") == "update_window_list")
                m_lastWindowList = message;
        }
        int nIndex = 0;
        for (const Json::Value& entry : JsonGetArray(m_lastWindowList, "windows")) {
            if (JsonGetString(entry, "title") == svTitle) {
                return PagePoint_t{
                    k_firstWindow.x + static_cast<float>(nIndex % 2) * k_flWindowColumn,
                    k_firstWindow.y + static_cast<float>(nIndex / 2) * k_flWindowRow};
            }
            ++nIndex;
        }
        return std::nullopt;
    }

    /// The head stays at rest.
    HmdMatrix34_t m_xfHead = k_identityMatrix34;
    std::optional<CLaserHand> m_hand;
    CVRMailbox m_windowList;
    Json::Value m_lastWindowList;
    CSharedBlock<SystemLayerSharedState_t> m_state;
    std::optional<CDesktopSession> m_windowManager;
    std::optional<CChildProcess> m_terminal;
    uintptr_t m_unTerminal = 0;
    std::optional<CChildProcess> m_application;
};

TEST_F(DashboardJourney, TheControllerWorksTheDashboardTheDesktopAndItsWindows) {
    // The system button opens the dashboard, whose page asks for the laser.
    ASSERT_TRUE(m_hand->Press("system"));
    ASSERT_TRUE(WaitFor([] { return VROverlay()->IsDashboardVisible(); }));
    const VROverlayHandle_t ulPage = Find(k_pchDashboardKey);
    ASSERT_TRUE(WaitFor([&] { return VROverlay()->IsOverlayVisible(ulPage); }))
        << ulPage << " " << VROverlay()->IsOverlayVisible(ulPage);
    const auto pageMiddle = Grid(ulPage, k_homeMiddle.x, k_homeMiddle.y, k_homeMiddle.x + 1,
                                 k_homeMiddle.y + 1, k_flPageWidth, k_flPageHeight);
    ASSERT_FALSE(pageMiddle.empty());
    const auto shown = WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return Count(picture, pageMiddle, IsDashboardGrey) == 1;
    });
    ASSERT_TRUE(shown);
    Keep(*shown, "dashboard_opened");

    // The laser's beam runs from the controller towards the page.
    ASSERT_TRUE(m_hand->AimAt(pageMiddle[0]));
    const HmdMatrix34_t xfTip = m_hand->GetTip();
    const HmdMatrix34_t xfHeadFromStanding = Matrix34_InvertRigid(m_xfHead);
    const auto countBeam = [&](const HeadsetPicture_t& picture) {
        int nOnBeam = 0;
        for (const float flAlong : {0.3f, 0.4f, 0.5f, 0.6f, 0.7f}) {
            const Rgba_t pixel = GetHeadPointPixel(
                picture, *VRSystem(), Eye_Left,
                Matrix34_TransformPoint(xfHeadFromStanding,
                                        Matrix34_TransformPoint(xfTip, {{0, 0, -flAlong}})));
            nOnBeam += pixel.b > 120 && pixel.b > pixel.r + 60;
        }
        return nOnBeam;
    };
    const auto laser = WaitForHeadsetPicture(
        [&](const HeadsetPicture_t& picture) { return countBeam(picture) >= 4; });
    ASSERT_TRUE(laser) << "the laser is not drawn";
    Keep(*laser, "dashboard_laser");

    // A click on the switch of smooth motion turns it over.
    const auto readSmoothing = [] {
        EVRSettingsError eError = VRSettingsError_None;
        return VRSettings()->GetBool("lumetra", "motionSmoothing", &eError);
    };
    const bool bSmoothing = readSmoothing();
    ASSERT_TRUE(ClickPage(k_motionSmoothingSwitch));
    Keep(*GetHeadsetPicture(), "switch_clicked");
    EXPECT_TRUE(WaitFor([&] { return readSmoothing() != bSmoothing; }));
    // Seen with the laser's pointer off it.
    ASSERT_TRUE(m_hand->AimAtPixel(ulPage, k_homeMiddle, k_flPageWidth, k_flPageHeight));
    Keep(*GetHeadsetPicture(), "switch_changed");

    // The desktop's tab shows the terminal's prompt, live.
    ASSERT_TRUE(ClickPage(k_firstOverlayTab));
    ASSERT_TRUE(WaitFor([&] { return VROverlay()->IsOverlayVisible(Find(k_pchDesktopKey)); }));
    const auto desktop = WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return ShowsText(picture, TerminalLine(0, 0, 2, false));
    });
    Keep(desktop ? *desktop : *GetHeadsetPicture(), "desktop_tab");
    ASSERT_TRUE(desktop) << "no terminal text in the desktop's tab";

    // The window list shows the terminal; chosen there, it has a view of its own.
    ASSERT_TRUE(ClickPage(k_windowsTab));
    ASSERT_TRUE(WaitFor([&] { return !VROverlay()->IsOverlayVisible(Find(k_pchDesktopKey)); }));
    std::optional<PagePoint_t> terminalItem;
    ASSERT_TRUE(
        WaitFor([&] { return (terminalItem = FindInList(k_pchTerminalTitle)).has_value(); }));
    ASSERT_TRUE(CLaserHand::WaitForNextFrames());
    Keep(*GetHeadsetPicture(), "window_list");
    ASSERT_TRUE(ClickPage(*terminalItem));
    const bool bViewShown =
        WaitFor([&] { return VROverlay()->IsOverlayVisible(Find(k_pchWindowKeyPrefix, true)); });
    Keep(*GetHeadsetPicture(), "window_chosen");
    ASSERT_TRUE(bViewShown);
    const auto view = WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return ShowsText(picture, TerminalLine(0, 0, 2, true));
    });
    Keep(view ? *view : *GetHeadsetPicture(), "window_view");
    ASSERT_TRUE(view) << "the terminal's window is not shown";

    // The keyboard button opens the system keyboard for it; "ls" and Enter run in the shell,
    // whose listing then shows on the terminal's second line.
    ASSERT_TRUE(ClickPage(k_keyboardButton));
    ASSERT_TRUE(WaitFor([&] { return IsKeyboardShown(); }));
    // The laser's beam, aimed at the keyboard's empty top, crosses no text of the terminal.
    const VROverlayHandle_t ulKeyboard = m_state.Lock()->GetKeyboardOverlay();
    ASSERT_TRUE(WaitFor([&] { return VROverlay()->IsOverlayVisible(ulKeyboard); }));
    const auto aimAside = [&] {
        return m_hand->AimAtPixel(ulKeyboard, k_keyboardTop, k_flKeyboardWidth, k_flKeyboardHeight);
    };
    ASSERT_TRUE(aimAside());
    const int nListingColumns = static_cast<int>(std::strlen(k_pchListedFile));
    const auto keyboard = GetHeadsetPicture();
    ASSERT_TRUE(keyboard);
    Keep(*keyboard, "keyboard");
    const int nInkBefore = Count(*keyboard, TerminalLine(1, 0, nListingColumns, true), IsInk);
    // Someone at the desktop clicks into another window meanwhile: the keys still go to the
    // window in the headset.
    CChildProcess elsewhere(os::SpawnOptions_t{
        .arguments = {"/usr/bin/xterm", "-T", "Elsewhere", "-geometry", "20x4-0-0"}});
    uintptr_t unElsewhere = 0;
    ASSERT_TRUE(WaitFor([&] { return (unElsewhere = m_desktop.FindWindow("Elsewhere")) != 0; }));
    ASSERT_TRUE(WaitFor([&] {
        m_desktop.Click(unElsewhere, 1);
        return m_desktop.HasInputFocus(unElsewhere);
    })) << "the other window did not take the desktop's focus";
    for (const PagePoint_t key : {k_keyL, k_keyS, k_keyEnter})
        ASSERT_TRUE(ClickKey(key));
    ASSERT_TRUE(aimAside());
    const auto listed = WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return Count(picture, TerminalLine(1, 0, nListingColumns, true), IsInk) > nInkBefore + 10;
    });
    Keep(listed ? *listed : *GetHeadsetPicture(), "listed");
    ASSERT_TRUE(listed) << "the shell listed nothing";
    // Enter typed a line; the keyboard stays for more.
    EXPECT_TRUE(IsKeyboardShown());
}

/// The system button closes the dashboard as it opened it, and so does a click that meets nothing;
/// a click on the dashboard does not.
TEST_F(DashboardJourney, TheSystemButtonOrAClickBesideTheDashboardClosesIt) {
    const auto waitForEvent = [](EVREventType eType) {
        return WaitFor([&] {
            VREvent_t event{};
            while (VRSystem()->PollNextEvent(&event, sizeof(event))) {
                if (event.eType == eType)
                    return true;
            }
            return false;
        });
    };
    const auto openDashboard = [&] {
        ASSERT_TRUE(m_hand->Press("system"));
        EXPECT_TRUE(waitForEvent(VREvent_DashboardActivated));
        ASSERT_TRUE(WaitFor([] { return VROverlay()->IsDashboardVisible(); }));
        ASSERT_TRUE(
            WaitFor([&] { return VROverlay()->IsOverlayVisible(Find(k_pchDashboardKey)); }));
        ASSERT_TRUE(m_hand->WaitUntilDrawn(Find(k_pchDashboardKey)));
    };
    ASSERT_NO_FATAL_FAILURE(openDashboard());
    ASSERT_TRUE(ClickPage(k_homeMiddle));
    ASSERT_TRUE(CLaserHand::WaitForNextFrames());
    EXPECT_TRUE(VROverlay()->IsDashboardVisible());

    ASSERT_TRUE(m_hand->Press("system"));
    EXPECT_TRUE(waitForEvent(VREvent_DashboardDeactivated));
    EXPECT_TRUE(WaitFor([] { return !VROverlay()->IsDashboardVisible(); }));

    // Far to the right of the dashboard, the laser meets nothing.
    ASSERT_NO_FATAL_FAILURE(openDashboard());
    const auto vPage =
        OnOverlay(Find(k_pchDashboardKey), k_homeMiddle, k_flPageWidth, k_flPageHeight);
    ASSERT_TRUE(vPage);
    ASSERT_TRUE(m_hand->AimAt(*vPage + HmdVector3_t{{4, 0, 0}}));
    ASSERT_TRUE(WaitFor([&] { return m_state.Lock()->ulPointerOverlay == 0; }));
    ASSERT_TRUE(m_hand->Press("trigger"));
    EXPECT_TRUE(waitForEvent(VREvent_DashboardDeactivated));
    EXPECT_TRUE(WaitFor([] { return !VROverlay()->IsDashboardVisible(); }));
}

/// A page in a dashboard tab opens the keyboard for its field that a click focuses, and the
/// dashboard shows the keyboard below itself.
TEST_F(DashboardJourney, AFieldClickedInATabOpensTheKeyboardBelowTheDashboard) {
    Json::Value tab = OverlayViewMessage("textfield", "/testpages/textfield/index.html",
                                         k_nFieldPageWidth, k_nFieldPageHeight);
    tab["overlays"]["textfield"]["type"] = "dashboard";
    SendToWebShell(tab);
    ASSERT_TRUE(WaitForRow("textfield"));
    ASSERT_TRUE(m_hand->Press("system"));
    ASSERT_TRUE(WaitFor([] { return VROverlay()->IsDashboardVisible(); }));
    // As an application chooses its own tab.
    VROverlay()->ShowDashboard(k_pchFieldPageKey);
    const VROverlayHandle_t ulTab = Find(k_pchFieldPageKey);
    ASSERT_TRUE(WaitFor([&] { return VROverlay()->IsOverlayVisible(ulTab); }));
    ASSERT_FALSE(IsKeyboardShown());

    ASSERT_TRUE(m_hand->Click(ulTab, {k_nFieldPageWidth / 2.0f, k_nFieldPageHeight / 2.0f},
                              k_nFieldPageWidth, k_nFieldPageHeight));
    ASSERT_TRUE(WaitFor([&] {
        const auto pState = m_state.Lock();
        return pState->eKeyboardMode == EKeyboardMode::ForOverlay &&
               pState->ulKeyboardTargetOverlay == ulTab;
    }));
    const VROverlayHandle_t ulKeyboard = m_state.Lock()->GetKeyboardOverlay();
    ASSERT_TRUE(WaitFor([&] { return VROverlay()->IsOverlayVisible(ulKeyboard); }));
    // The compositor's system layer takes up the keyboard that the server shows a little later.
    std::optional<HmdVector3_t> below, tabMiddle;
    ASSERT_TRUE(WaitFor([&] {
        below = OnOverlay(ulKeyboard, k_keyboardTop, k_flKeyboardWidth, k_flKeyboardHeight);
        tabMiddle = OnOverlay(ulTab, {k_nFieldPageWidth / 2.0f, k_nFieldPageHeight / 2.0f},
                              k_nFieldPageWidth, k_nFieldPageHeight);
        return below && tabMiddle;
    }));
    EXPECT_LT(below->v[1], tabMiddle->v[1] - 0.4f);
    Keep(*GetHeadsetPicture(), "field_keyboard");
}

/// The system's first start with the simulated headset's own play area.
class DashboardJourneyOnFirstStart : public DashboardJourney {
protected:
    DashboardJourneyOnFirstStart() {
        SetSetting("lumetra", "haveStartedTutorialForNativeChaperoneDriver", false);
    }
};

/// The tutorial that points out the system button waits while a game runs, and goes for good once
/// the person has opened the dashboard.
TEST_F(DashboardJourneyOnFirstStart, TheTutorialShowsOnceTheGameEndsUntilTheDashboardIsOpened) {
    EXPECT_FALSE(VRSettings()->GetBool("lumetra", "haveStartedTutorialForNativeChaperoneDriver"));
    ASSERT_TRUE(WaitForLog("scenemixer.txt",
                           "Unable to show dashboard tutorial overlay. Scene app running."));
    // The person quits the game.
    m_application->CloseInput();
    m_application->Wait();
    m_application.reset();
    ASSERT_TRUE(WaitForLog("scenemixer.txt", "Showing dashboard tutorial overlay"));

    ASSERT_TRUE(m_hand->Press("system"));
    ASSERT_TRUE(WaitFor([] { return VROverlay()->IsDashboardVisible(); }));
    EXPECT_TRUE(WaitFor([&] { return VROverlay()->IsOverlayVisible(Find(k_pchDashboardKey)); }));
    EXPECT_TRUE(WaitForLog("scenemixer.txt", "Dismissing dashboard tutorial overlay."));
    EXPECT_TRUE(WaitFor([] {
        return VRSettings()->GetBool("lumetra", "haveStartedTutorialForNativeChaperoneDriver");
    }));
}

/// The journey's system with, in place of the terminal, a client that covers the desktop and prints
/// what input reaches it.
class DashboardJourneyOnAClient : public DashboardJourney {
protected:
    void StartDesktopProgram() override {
        m_client.emplace(StartProgram({BuildPath("testbin/quadrantclient"),
                                       std::to_string(static_cast<int>(k_flDesktopWidth)),
                                       std::to_string(static_cast<int>(k_flDesktopHeight))}));
        m_clientLines.emplace(*m_client);
        ASSERT_TRUE(m_clientLines->WaitFor("mapped"));
    }

    void TearDown() override {
        if (HasFailure() && m_clientLines)
            std::printf("---- the client printed ----\n%s", m_clientLines->Dump().c_str());
        DashboardJourney::TearDown();
    }

    /// Opens the dashboard with the system button, as a person does.
    void OpenDashboard() {
        ASSERT_TRUE(m_hand->Press("system"));
        ASSERT_TRUE(WaitFor([] { return VROverlay()->IsDashboardVisible(); }));
        ASSERT_TRUE(
            WaitFor([&] { return VROverlay()->IsOverlayVisible(Find(k_pchDashboardKey)); }));
    }

    /// In the open dashboard, chooses the window of that title from the list of windows, and
    /// waits for its view.
    void ChooseWindow(std::string_view svTitle) {
        ASSERT_TRUE(ClickPage(k_windowsTab));
        std::optional<PagePoint_t> item;
        ASSERT_TRUE(WaitFor([&] { return (item = FindInList(svTitle)).has_value(); }));
        ASSERT_TRUE(CLaserHand::WaitForNextFrames());
        ASSERT_TRUE(ClickPage(*item));
        ASSERT_TRUE(WaitFor(
            [&] { return VROverlay()->IsOverlayVisible(Find(k_pchWindowKeyPrefix, true)); }));
    }

    /// Opens the dashboard with the system button and chooses the desktop's tab, as a person does.
    void ChooseDesktop() {
        ASSERT_NO_FATAL_FAILURE(OpenDashboard());
        ASSERT_NO_FATAL_FAILURE(ChooseDesktopTab());
    }

    /// In the open dashboard, chooses the desktop's tab.
    void ChooseDesktopTab() {
        ASSERT_TRUE(ClickPage(k_firstOverlayTab));
        ASSERT_TRUE(WaitFor([&] { return VROverlay()->IsOverlayVisible(Find(k_pchDesktopKey)); }));
        // Until the compositor has read the picture's size, the panel is square.
        const VROverlayHandle_t ulDesktop = Find(k_pchDesktopKey);
        ASSERT_TRUE(WaitFor([&] {
            const auto pState = m_state.Lock();
            const SystemLayerOverlay_t* pOverlay = pState->GetOverlay(ulDesktop);
            return pOverlay && std::abs(pOverlay->placement.flWidth / pOverlay->placement.flHeight -
                                        k_flDesktopWidth / k_flDesktopHeight) < 0.01f;
        }));
        // The compositor tells the capture after the overlay reads as visible, and the capture
        // then moves the pointer to the desktop's middle: a laser move that came first would be
        // overtaken.
        ASSERT_TRUE(WaitForLog("menushell.txt", "Switching to laser mouse when first showing"));
    }

    /// Aims the laser there and waits until the headset shows its pointer at rest, without
    /// waiting for the X pointer: where the pointer stays put is seen only once the laser's
    /// has stopped gliding.
    [[nodiscard]] bool MoveLaserTo(PagePoint_t point) {
        return m_hand->AimAtPixel(Find(k_pchDesktopKey), point, k_flDesktopWidth,
                                  k_flDesktopHeight);
    }

    /// Aims the laser there and waits until the X pointer is at that point's pixel.
    [[nodiscard]] bool AimAt(PagePoint_t point) {
        const std::pair<int, int> pixel{static_cast<int>(point.x), static_cast<int>(point.y)};
        return m_hand->AimAtPixel(Find(k_pchDesktopKey), point, k_flDesktopWidth,
                                  k_flDesktopHeight) &&
               WaitFor([&] { return m_desktop.GetPointer() == pixel; });
    }

    /// Presses and lets go the controller's button, and waits until the client has had both at
    /// "<button> <x> <y>".
    [[nodiscard]] bool ClickWith(const std::string& sInput, std::string_view svAt) {
        return m_hand->Hold(sInput, true) && m_clientLines->WaitFor("press " + std::string(svAt)) &&
               m_hand->Hold(sInput, false) &&
               m_clientLines->WaitFor("release " + std::string(svAt));
    }

    std::optional<CChildProcess> m_client;
    std::optional<CChildLines> m_clientLines;
};

/// The desktop chosen in the dashboard takes the thumbstick's scroll and the system keyboard's
/// text at the client under the laser.
TEST_F(DashboardJourneyOnAClient, TheThumbstickScrollsAndTheKeyboardTypesIntoTheClient) {
    ASSERT_NO_FATAL_FAILURE(ChooseDesktop());
    // The click gives the client the keyboard, where the laser points.
    ASSERT_TRUE(AimAt(k_desktopMiddle));
    ASSERT_TRUE(ClickWith("trigger", "1 640 360"));

    // The stick held up scrolls up under the laser, held down scrolls down.
    const struct {
        float flY;
        const char* pchNotch;
    } k_tilts[] = {{0.5f, "press 4 640 360"}, {-0.5f, "press 5 640 360"}};
    for (const auto& tilt : k_tilts) {
        SCOPED_TRACE(tilt.pchNotch);
        ASSERT_TRUE(m_hand->TiltThumbstick(0, tilt.flY));
        EXPECT_TRUE(m_clientLines->WaitFor(tilt.pchNotch));
        ASSERT_TRUE(m_hand->TiltThumbstick(0, 0));
    }

    // The keyboard button opens the system keyboard for the desktop. Its letters, a letter of
    // its symbols and Enter reach the client as keys, in the order typed.
    ASSERT_TRUE(ClickPage(k_keyboardButton));
    ASSERT_TRUE(WaitFor([&] { return IsKeyboardShown(); }));
    const VROverlayHandle_t ulKeyboard = m_state.Lock()->GetKeyboardOverlay();
    ASSERT_TRUE(WaitFor([&] { return VROverlay()->IsOverlayVisible(ulKeyboard); }));
    Keep(*GetHeadsetPicture(), "client_keyboard");
    const struct {
        std::vector<PagePoint_t> keys;
        const char* pchTyped;
    } k_typings[] = {
        {{k_keyZ}, "key 7a"},
        {{k_keySymbols, k_keyEAcute, k_keySymbols}, "key e9"},
        {{k_keyEnter}, "key ff0d"},
    };
    for (const auto& typing : k_typings) {
        SCOPED_TRACE(typing.pchTyped);
        for (const PagePoint_t key : typing.keys)
            ASSERT_TRUE(ClickKey(key));
        EXPECT_TRUE(m_clientLines->WaitFor(typing.pchTyped));
    }
    // The stick at rest scrolls no more: nothing comes between two typed letters.
    ASSERT_TRUE(ClickKey(k_keyZ));
    ASSERT_TRUE(ClickKey(k_keyX));
    ASSERT_TRUE(m_clientLines->WaitFor("key 7a"));
    EXPECT_EQ(m_clientLines->CountUntil("press", "key 78"), 0u);
    EXPECT_TRUE(IsKeyboardShown());
}

TEST_F(DashboardJourneyOnAClient, TheLasersClicksReachTheClientUnderThem) {
    ASSERT_NO_FATAL_FAILURE(ChooseDesktop());
    // The trigger clicks the left button at the desktop's top left pixel, then at its middle;
    // the controller's B button is the right one.
    ASSERT_TRUE(AimAt({0.5f, 0.5f}));
    ASSERT_TRUE(ClickWith("trigger", "1 0 0"));
    ASSERT_TRUE(AimAt(k_desktopMiddle));
    ASSERT_TRUE(ClickWith("trigger", "1 640 360"));
    ASSERT_TRUE(ClickWith("b", "3 640 360"));

    // With the grip held, a click is stabilised: a laser that wobbles a little while the button
    // is down keeps the pointer where it pressed and lets go there; one that moves 50 pixels,
    // beyond the lock, takes the pointer along and lets go there.
    const struct {
        float flMovedX;
        bool bFollows;
        const char* pchReleasedAt;
    } k_wobbles[] = {{10, false, "1 640 360"}, {50, true, "1 690 360"}};
    for (const auto& wobble : k_wobbles) {
        SCOPED_TRACE(wobble.pchReleasedAt);
        ASSERT_TRUE(AimAt(k_desktopMiddle));
        ASSERT_TRUE(m_hand->Hold("grip", true));
        ASSERT_TRUE(m_hand->Hold("trigger", true));
        EXPECT_TRUE(m_clientLines->WaitFor("press 1 640 360"));
        const PagePoint_t movedTo{k_desktopMiddle.x + wobble.flMovedX, k_desktopMiddle.y};
        if (wobble.bFollows) {
            ASSERT_TRUE(AimAt(movedTo));
        } else {
            ASSERT_TRUE(MoveLaserTo(movedTo));
            EXPECT_EQ(m_desktop.GetPointer(), std::pair(640, 360));
        }
        ASSERT_TRUE(m_hand->Hold("trigger", false));
        EXPECT_TRUE(m_clientLines->WaitFor(std::string("release ") + wobble.pchReleasedAt));
        ASSERT_TRUE(m_hand->Hold("grip", false));
    }
}

/// A window chosen from the dashboard's list shows its own pixels, also under another window, and
/// the laser on its view raises it above the others while it stays.
TEST_F(DashboardJourney, AWindowChosenFromTheListShowsItsOwnPixelsAndRisesUnderTheLaser) {
    constexpr Rgba_t k_red{0xC0, 0x20, 0x20, 255};
    constexpr Rgba_t k_blue{0x20, 0x20, 0xC0, 255};
    CTestWindows windows;
    const xcb_window_t window = windows.Create({.sNetTitle = "Painted",
                                                .unProcessId = static_cast<uint32_t>(getpid()),
                                                .unBackground = 0xC02020});
    const std::string sViewKey = k_pchWindowKeyPrefix + std::to_string(window);
    ASSERT_TRUE(m_hand->Press("system"));
    ASSERT_TRUE(WaitFor([] { return VROverlay()->IsDashboardVisible(); }));
    ASSERT_TRUE(WaitFor([&] { return VROverlay()->IsOverlayVisible(Find(k_pchDashboardKey)); }));
    ASSERT_TRUE(ClickPage(k_windowsTab));
    std::optional<PagePoint_t> item;
    ASSERT_TRUE(WaitFor([&] { return (item = FindInList("Painted")).has_value(); }));
    ASSERT_TRUE(CLaserHand::WaitForNextFrames());
    ASSERT_TRUE(ClickPage(*item));
    ASSERT_TRUE(WaitFor([&] { return VROverlay()->IsOverlayVisible(Find(sViewKey)); }));
    const VROverlayHandle_t ulView = Find(sViewKey);

    // The view's middle, in the window's pixels of now.
    const auto seesInTheMiddle = [&](const HeadsetPicture_t& picture, Rgba_t colour) {
        HmdVector2_t vScale{};
        VROverlay()->GetOverlayMouseScale(ulView, &vScale);
        return SeesBoth(picture, ulView, {vScale.v[0] / 2, vScale.v[1] / 2}, vScale.v[0],
                        vScale.v[1], colour);
    };
    EXPECT_TRUE(WaitForHeadsetPicture(
        [&](const HeadsetPicture_t& picture) { return seesInTheMiddle(picture, k_red); }));

    // Covered whole by a window as large as the desktop, it is still seen, and seen to change.
    // The window's middle, wherever the window manager's frame puts it, is what the desktop shows
    // of it. The laser, which chose it where the view now is, moves aside to the page: while on
    // the view it would keep the window above the cover.
    const auto aimAside = [&] {
        return m_hand->AimAtPixel(Find(k_pchDashboardKey), k_windowsTab, k_flPageWidth,
                                  k_flPageHeight);
    };
    ASSERT_TRUE(aimAside());
    windows.Move(window, 100, 100);
    const xcb_window_t cover =
        windows.Create({.sNetTitle = "Cover",
                        .unBackground = 0x20C020,
                        .unWidth = static_cast<uint16_t>(k_flDesktopWidth),
                        .unHeight = static_cast<uint16_t>(k_flDesktopHeight)});
    windows.Move(cover, 0, 0);
    ASSERT_TRUE(WaitFor([&] {
        const Picture_t screen = m_desktop.Grab();
        if (screen.pixels.empty())
            return false;
        for (uint32_t y = 150; y < 280; ++y) {
            for (uint32_t x = 150; x < 400; ++x) {
                if (screen.At(x, y).IsNear(k_red, 8))
                    return false;
            }
        }
        return true;
    })) << "the painted window still shows on the desktop; the desktop is in "
        << KeepDesktop("desktop_still_painted");
    windows.Paint(window, 0x2020C0);
    const auto covered = WaitForHeadsetPicture(
        [&](const HeadsetPicture_t& picture) { return seesInTheMiddle(picture, k_blue); });
    Keep(covered ? *covered : *GetHeadsetPicture(), "covered_window");
    ASSERT_TRUE(covered.has_value());

    windows.Resize(window, 400, 250);
    EXPECT_TRUE(WaitFor([&] {
        HmdVector2_t vScale{};
        return VROverlay()->GetOverlayMouseScale(ulView, &vScale) == VROverlayError_None &&
               vScale.v[0] == 400 && vScale.v[1] == 250;
    }));

    // The laser on the view puts the window above the others, where its frame cannot resize it;
    // the laser on the page gives both back.
    ASSERT_TRUE(m_hand->AimAtPixel(ulView, {200, 125}, 400, 250));
    EXPECT_TRUE(WaitFor([&] {
        return windows.HasState(window, "_NET_WM_STATE_ABOVE") &&
               !windows.Allows(window, "_NET_WM_ACTION_RESIZE");
    }));
    ASSERT_TRUE(aimAside());
    EXPECT_TRUE(WaitFor([&] {
        return !windows.HasState(window, "_NET_WM_STATE_ABOVE") &&
               windows.Allows(window, "_NET_WM_ACTION_RESIZE");
    }));
}

TEST_F(DashboardJourneyOnAClient, EachMonitorIsADashboardOverlayThatShowsTheDesktopLive) {
    const VROverlayHandle_t ulDesktop = Find(k_pchDesktopKey);
    ASSERT_NE(ulDesktop, k_ulOverlayHandleInvalid);
    char rchName[64] = {};
    VROverlay()->GetOverlayName(ulDesktop, rchName, sizeof(rchName), nullptr);
    EXPECT_STREQ(rchName, "Desktop 1");
    HmdVector2_t vScale{};
    ASSERT_EQ(VROverlay()->GetOverlayMouseScale(ulDesktop, &vScale), VROverlayError_None);
    EXPECT_EQ(vScale.v[0], k_flDesktopWidth);
    EXPECT_EQ(vScale.v[1], k_flDesktopHeight);
    EXPECT_NE(Find("system.desktop.pointer"), k_ulOverlayHandleInvalid);

    // Chosen in the dashboard, it shows the client's colours; the frame number only grows.
    ASSERT_NO_FATAL_FAILURE(ChooseDesktop());
    using namespace quadrant_picture;
    const auto sees = [&](const HeadsetPicture_t& picture, PagePoint_t point, Colour_t colour) {
        return SeesBoth(picture, ulDesktop, point, k_flDesktopWidth, k_flDesktopHeight,
                        {colour.r, colour.g, colour.b, 255});
    };
    const auto readFrame = [&](const HeadsetPicture_t& picture,
                               EVREye eEye) -> std::optional<uint32_t> {
        uint32_t unFrame = 0;
        for (uint32_t unBit = 0; unBit < k_unFrameBits; ++unBit) {
            const int nWidth = static_cast<int>(k_flDesktopWidth);
            const int nHeight = static_cast<int>(k_flDesktopHeight);
            const BlockPlace_t place = GetFrameBlock(unBit, nWidth, nHeight);
            const auto seen = SeenAt(picture, eEye, ulDesktop,
                                     {static_cast<float>(place.nX) + place.nSide / 2.0f,
                                      static_cast<float>(place.nY) + place.nSide / 2.0f},
                                     k_flDesktopWidth, k_flDesktopHeight);
            if (seen && seen->IsNear({k_one.r, k_one.g, k_one.b, 255}, 40))
                unFrame = unFrame << 1 | 1;
            else if (seen && seen->IsNear({k_zero.r, k_zero.g, k_zero.b, 255}, 40))
                unFrame <<= 1;
            else
                return std::nullopt;
        }
        return unFrame;
    };
    std::optional<uint32_t> firstLeft, firstRight;
    const auto shown = WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        firstLeft = readFrame(picture, Eye_Left);
        firstRight = readFrame(picture, Eye_Right);
        return firstLeft && firstRight && sees(picture, {320, 180}, k_topLeft) &&
               sees(picture, {960, 180}, k_topRight) && sees(picture, {320, 540}, k_bottomLeft) &&
               sees(picture, {960, 540}, k_bottomRight);
    });
    Keep(shown ? *shown : *GetHeadsetPicture(), "desktop_monitor");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return readFrame(picture, Eye_Left) > *firstLeft + 3 &&
               readFrame(picture, Eye_Right) > *firstRight + 3;
    })) << "the first frames shown were "
        << *firstLeft << " and " << *firstRight;

    // A second monitor comes with its own overlay, numbered after the first, and goes with it.
    CVirtualDesktop::SetMonitor("SIDE", CVirtualDesktop::Rect_t{640, 0, 640, 360});
    EXPECT_TRUE(WaitFor([&] { return Find("system.desktop.2") != 0; }));
    CVirtualDesktop::SetMonitor("SIDE", std::nullopt);
    EXPECT_TRUE(WaitFor([&] { return Find("system.desktop.2") == 0; }));
    EXPECT_TRUE(WaitFor([&] { return Find(k_pchDesktopKey) != 0; }));
}

/// The capture moves the X pointer by warping it, which the dashboard process's raw motion never
/// hears; a person's mouse, moved beyond 30 pixels from the laser, takes the pointer over until
/// the laser presses again.
TEST_F(DashboardJourneyOnAClient, ThePhysicalMouseTakesThePointerOnlyBeyondItsRadius) {
    ASSERT_NO_FATAL_FAILURE(ChooseDesktop());
    // Laser moves far apart hand nothing to the physical mouse.
    ASSERT_TRUE(AimAt({400.5f, 360.5f}));
    ASSERT_TRUE(ClickWith("trigger", "1 400 360"));
    for (const float flX : {800.5f, 1200.5f, 400.5f})
        ASSERT_TRUE(AimAt({flX, 360.5f}));
    ASSERT_TRUE(ClickWith("trigger", "1 400 360"));
    const std::string sSwitch = "Switching from laser mouse to physical mouse at ";
    EXPECT_EQ(ReadFile(LogPath("menushell.txt")).find(sSwitch), std::string::npos);

    // A pointer that another XTEST client moves is a person's: beyond 30 pixels it takes over,
    // once the laser has left the desktop, as it does when a person puts the controller down.
    ASSERT_TRUE(
        m_hand->AimAtPixel(Find(k_pchDashboardKey), k_windowsTab, k_flPageWidth, k_flPageHeight));
    m_desktop.MovePointer(429, 360);
    m_desktop.MovePointer(431, 360);
    ASSERT_TRUE(WaitForLog("menushell.txt", sSwitch + "431, 360 (from 400, 360)"));
    EXPECT_EQ(ReadFile(LogPath("menushell.txt")).find(sSwitch + "429"), std::string::npos);

    // While the physical mouse leads, the laser back on the desktop moves nothing; a laser press
    // takes it back.
    ASSERT_TRUE(MoveLaserTo(k_desktopMiddle));
    ASSERT_TRUE(CLaserHand::WaitForNextFrames());
    EXPECT_EQ(m_desktop.GetPointer(), std::pair(431, 360));
    ASSERT_TRUE(m_hand->AimAtPixel(Find(k_pchDesktopKey), {320.5f, 180.5f}, k_flDesktopWidth,
                                   k_flDesktopHeight));
    ASSERT_TRUE(m_hand->Hold("trigger", true));
    // The press goes where the person saw the laser's pointer come to rest.
    const std::string sBack = "Switching from physical mouse to laser mouse at ";
    ASSERT_TRUE(WaitForLog("menushell.txt", sBack));
    const std::string sLog = ReadFile(LogPath("menushell.txt"));
    int nX = -1, nY = -1;
    ASSERT_EQ(std::sscanf(sLog.c_str() + sLog.find(sBack) + sBack.size(), "%d, %d", &nX, &nY), 2);
    EXPECT_NEAR(nX, 320, 4);
    EXPECT_NEAR(nY, 180, 4);
    EXPECT_TRUE(m_clientLines->WaitFor("press 1 " + std::to_string(nX) + " " + std::to_string(nY)));
    ASSERT_TRUE(m_hand->Hold("trigger", false));
}

/// A person who leans close to the desktop sees the X cursor of the window under the physical
/// mouse where it is, in its own pixels, and the runtime's text cursor over text.
TEST_F(DashboardJourneyOnAClient,
       CloseUpTheXCursorShowsWhereThePhysicalMouseIsAndTheTextCursorOverText) {
    using namespace cursor_windows;
    constexpr Rgba_t k_grey{128, 128, 128, 255};
    constexpr Rgba_t k_orange{255, 128, 0, 255};
    CCursorWindows windows;
    ASSERT_TRUE(windows.IsOpen());
    windows.Show({{560, 230, 160, 100},
                  0x808080,
                  windows.MakeTwoColourCursor(k_unCursorSide, k_magenta, k_cyan)});
    windows.Show({{560, 400, 160, 80}, 0xFF8000, windows.MakeTextCursor()});

    ASSERT_NO_FATAL_FAILURE(ChooseDesktop());
    const VROverlayHandle_t ulDesktop = Find(k_pchDesktopKey);
    ASSERT_TRUE(AimAt({540.5f, 260.5f}));
    ASSERT_TRUE(ClickWith("trigger", "1 540 260"));
    // The controller put down on the dashboard's page, the head 15 cm from the desktop's middle,
    // close enough for the cursors' pixels to be told apart.
    ASSERT_TRUE(
        m_hand->AimAtPixel(Find(k_pchDashboardKey), k_windowsTab, k_flPageWidth, k_flPageHeight));
    const auto vMiddle = OnOverlay(ulDesktop, k_desktopMiddle, k_flDesktopWidth, k_flDesktopHeight);
    ASSERT_TRUE(vMiddle);
    const HmdVector3_t vTowardsHead = Matrix34_GetTranslation(m_xfHead) - *vMiddle;
    const std::optional<HmdMatrix34_t> xfClose =
        MoveHeadTo(*vMiddle + vTowardsHead * (0.15f / Vector_Length(vTowardsHead)));
    ASSERT_TRUE(xfClose);
    m_xfHead = *xfClose;
    // The pointer overlay is 3 cm wide, whatever the cursor's size in pixels, and the text cursor
    // a bar a few millimetres tall.
    const float flPanelWidth = [&] {
        const auto pState = m_state.Lock();
        const SystemLayerOverlay_t* pOverlay = pState->GetOverlay(ulDesktop);
        return pOverlay ? pOverlay->placement.flWidth : 0.0f;
    }();
    ASSERT_GT(flPanelWidth, 0.0f);
    const float flDesktopPixelsPerMillimetre = k_flDesktopWidth / (flPanelWidth * 1000);
    const float flDesktopPixelsPerCursorPixel =
        30 * flDesktopPixelsPerMillimetre / static_cast<float>(k_unCursorSide);

    const auto sees = [&](const HeadsetPicture_t& picture, float flX, float flY, auto&& test) {
        return std::ranges::all_of(std::array{Eye_Left, Eye_Right}, [&](EVREye eEye) {
            const auto seen =
                SeenAt(picture, eEye, ulDesktop, {flX, flY}, k_flDesktopWidth, k_flDesktopHeight);
            return seen && test(*seen);
        });
    };
    const auto near = [](Rgba_t colour) {
        return [colour](Rgba_t pixel) { return pixel.IsNear(colour, 40); };
    };
    // The cursor's own pixels, from where its hot spot is: the two colours of its top half, and
    // the window through its clear bottom half.
    const auto seesPointerAt = [&](const HeadsetPicture_t& picture, float flX, float flY) {
        const auto at = [&](float flCursorX, float flCursorY, Rgba_t colour) {
            return sees(picture, flX + flCursorX * flDesktopPixelsPerCursorPixel,
                        flY + flCursorY * flDesktopPixelsPerCursorPixel, near(colour));
        };
        return at(8, 8, k_magenta) && at(24, 8, k_cyan) && at(16, 26, k_grey);
    };
    const auto waitToSee = [&](const char* pchName, auto&& condition) {
        const auto picture = WaitForHeadsetPicture(condition);
        Keep(picture ? *picture : *GetHeadsetPicture(), pchName);
        return picture.has_value();
    };

    // A person's move of 31 pixels takes the pointer from the laser, and the headset shows the
    // X cursor of the window under it where it is.
    m_desktop.MovePointer(571, 260);
    ASSERT_TRUE(
        WaitForLog("menushell.txt",
                   "Switching from laser mouse to physical mouse at 571, 260 (from 540, 260)"));
    EXPECT_TRUE(waitToSee("close_up_pointer", [&](const HeadsetPicture_t& seen) {
        return seesPointerAt(seen, 571, 260);
    }));

    // Over the text field the runtime's text cursor shows instead: an upright white bar at the
    // pointer, and the field where the window's cursor would have drawn its colours.
    m_desktop.MovePointer(640, 440);
    EXPECT_TRUE(waitToSee("close_up_text", [&](const HeadsetPicture_t& seen) {
        // The bar is a few of the headset's pixels wide, and its edges blend with the field: each
        // third of it, 2 mm tall, has white near the pointer's column.
        const auto bar = [](Rgba_t pixel) { return pixel.IsNear(k_white, 80); };
        const auto barBetween = [&](float flTopMillimetres) {
            for (float flDown = flTopMillimetres; flDown < flTopMillimetres + 2; flDown += 0.25f) {
                for (const float flX : {639.5f, 640.0f, 640.5f}) {
                    if (sees(seen, flX, 440 + flDown * flDesktopPixelsPerMillimetre, bar))
                        return true;
                }
            }
            return false;
        };
        return barBetween(-3) && barBetween(-1) && barBetween(1) &&
               sees(seen, 640 + 8 * flDesktopPixelsPerMillimetre, 440, near(k_orange)) &&
               sees(seen, 640 + 8 * flDesktopPixelsPerCursorPixel,
                    440 + 8 * flDesktopPixelsPerCursorPixel, near(k_orange));
    }));

    // Back over the window, its own cursor follows the pointer again.
    m_desktop.MovePointer(600, 270);
    EXPECT_TRUE(waitToSee("close_up_back", [&](const HeadsetPicture_t& seen) {
        return seesPointerAt(seen, 600, 270);
    }));
}

/// The capture of a window carries no cursor, the window view's overlay hides where the laser
/// meets it, and the desktop's view hides its own while a window view is open: over a text field
/// the capture gives every view the text cursor, and yet none of the runtime's cursors is drawn on
/// the window.
TEST_F(DashboardJourneyOnAClient, AWindowViewOverATextFieldShowsTheFieldWithNoCursorOnIt) {
    constexpr Rgba_t k_orange{255, 128, 0, 255};
    // A white window of 160 by 100 pixels in the desktop's bottom right corner, whose right part
    // is a text field.
    constexpr float k_flWindowWidth = 160;
    constexpr float k_flWindowHeight = 100;
    CTestWindows windows;
    const xcb_window_t shown = windows.Create({.sNetTitle = "Shown",
                                               .unProcessId = static_cast<uint32_t>(getpid()),
                                               .unWidth = 160,
                                               .unHeight = 100});
    windows.Move(shown, 1110, 610);
    cursor_windows::CCursorWindows fields;
    ASSERT_TRUE(fields.IsOpen());
    const Cursor textCursor = fields.MakeTextCursor();
    fields.Show({{60, 0, 100, 100}, 0xFF8000, textCursor, shown});
    // On the screen the compositor's mirror may cover the window: the field shows there too,
    // above everything, with the same cursor.
    const auto [nWindowX, nWindowY] = fields.GetRootPosition(shown);
    fields.Show({{nWindowX + 60, nWindowY, 100, 100}, 0xFF8000, textCursor});

    ASSERT_NO_FATAL_FAILURE(OpenDashboard());
    ASSERT_NO_FATAL_FAILURE(ChooseWindow("Shown"));
    const VROverlayHandle_t ulWindow = Find(k_pchWindowKeyPrefix + std::to_string(shown));
    const VROverlayHandle_t ulDesktop = Find(k_pchDesktopKey);
    const VROverlayHandle_t ulPointer = Find("system.desktop.pointer");
    const VROverlayHandle_t ulTextCursor = Find("system.cursor.ibeam");
    ASSERT_NE(ulWindow, k_ulOverlayHandleInvalid);
    const auto seesBoth = [&](const HeadsetPicture_t& picture, float flX, float flY,
                              Rgba_t colour) {
        return std::ranges::all_of(std::array{Eye_Left, Eye_Right}, [&](EVREye eEye) {
            const auto seen =
                SeenAt(picture, eEye, ulWindow, {flX, flY}, k_flWindowWidth, k_flWindowHeight);
            return seen && seen->IsNear(colour, 40);
        });
    };
    const auto cursorOf = [&](VROverlayHandle_t ulOverlay) {
        const auto pState = m_state.Lock();
        const std::optional<uint32_t> slot = GetOverlaySlot(ulOverlay);
        return slot ? pState->overlayKeys[*slot].ulCursorOverlay : 0;
    };

    // The controller put down on the dashboard's page, a person's mouse takes the pointer from
    // the laser onto the field, moving on as a hand does. The window keeps drawing, as one with
    // a blinking caret does: its view samples the pointer with each new frame.
    ASSERT_TRUE(
        m_hand->AimAtPixel(Find(k_pchDashboardKey), k_windowsTab, k_flPageWidth, k_flPageHeight));
    int nStep = 0;
    ASSERT_TRUE(WaitFor([&] {
        m_desktop.MovePointer(nWindowX + 125 + nStep++ % 2, nWindowY + 55);
        windows.Paint(shown, 0xFFFFFF);
        return ReadFile(LogPath("menushell.txt"))
                   .find("Switching from laser mouse to physical mouse at ") != std::string::npos;
    }));

    // On the field and off it again, each view's cursor follows the X cursor; on the window the
    // headset shows only the window's own pixels, also where the pointer is.
    const struct {
        float flX, flY; ///< In the window's pixels.
        Rgba_t under;
        VROverlayHandle_t ulCursor;
        const char* pchPicture;
    } k_moves[] = {
        {125, 55, k_orange, ulTextCursor, "window_view_text_field"},
        {20, 55, k_white, ulPointer, "window_view_off_the_field"},
    };
    for (const auto& move : k_moves) {
        SCOPED_TRACE(move.pchPicture);
        m_desktop.MovePointer(nWindowX + static_cast<int>(move.flX),
                              nWindowY + static_cast<int>(move.flY));
        EXPECT_TRUE(WaitFor([&] {
            windows.Paint(shown, 0xFFFFFF);
            return cursorOf(ulWindow) == move.ulCursor && cursorOf(ulDesktop) == move.ulCursor;
        })) << "the window's cursor is "
            << cursorOf(ulWindow) << ", the desktop's " << cursorOf(ulDesktop);
        // The text cursor would show as an upright bar on the field, the pointer as its square.
        const std::optional<HeadsetPicture_t> picture =
            WaitForHeadsetPicture([&](const HeadsetPicture_t& seen) {
                windows.Paint(shown, 0xFFFFFF);
                for (const float flAround : {-6.0f, -3.0f, 0.0f, 3.0f, 6.0f}) {
                    if (!seesBoth(seen, move.flX, move.flY + flAround, move.under) ||
                        !seesBoth(seen, move.flX + flAround, move.flY, move.under))
                        return false;
                }
                return seesBoth(seen, 20, 20, k_white) && seesBoth(seen, 140, 20, k_orange);
            });
        Keep(picture ? *picture : *GetHeadsetPicture(), move.pchPicture);
        ASSERT_TRUE(picture);
    }
}

/// With a window's view opened from the dashboard's list first where the parameter says so.
class DashboardCursor : public DashboardJourneyOnAClient,
                        public testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(WindowView, DashboardCursor, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Open" : "Closed"; });

/// Without a window view the desktop's view reads the X cursor; with one, the capture's manager
/// reads it for every view. Either way the pointer overlay follows each change.
TEST_P(DashboardCursor, ThePointerOverlayCarriesTheCursorOfTheWindowUnderThePhysicalMouse) {
    using cursor_windows::CCursorWindows;
    CCursorWindows windows;
    ASSERT_TRUE(windows.IsOpen());
    windows.ShowTwoColourSquares();
    windows.Show({{600, 100, 500, 150}, 0xFF8000, windows.MakeTextCursor()});

    ASSERT_NO_FATAL_FAILURE(OpenDashboard());
    std::optional<CTestWindows> shown;
    if (GetParam()) {
        // A small window of a process of this desktop, in its bottom right corner.
        shown.emplace();
        const xcb_window_t window = shown->Create({.sNetTitle = "Shown",
                                                   .unProcessId = static_cast<uint32_t>(getpid()),
                                                   .unWidth = 160,
                                                   .unHeight = 100});
        shown->Move(window, 1110, 610);
        ASSERT_NO_FATAL_FAILURE(ChooseWindow("Shown"));
    }
    ASSERT_NO_FATAL_FAILURE(ChooseDesktopTab());
    const VROverlayHandle_t ulPointer = Find("system.desktop.pointer");
    ASSERT_TRUE(AimAt({400.5f, 540.5f}));
    ASSERT_TRUE(ClickWith("trigger", "1 400 540"));

    // A person who puts the controller down and moves the mouse takes the pointer from the laser.
    // Each window's cursor comes through; over the text field the runtime's own text cursor is
    // shown, and the picture stays as it was.
    ASSERT_TRUE(
        m_hand->AimAtPixel(Find(k_pchDashboardKey), k_windowsTab, k_flPageWidth, k_flPageHeight));
    m_desktop.MovePointer(700, 540);
    ASSERT_TRUE(
        WaitForLog("menushell.txt", "Switching from laser mouse to physical mouse at 700, 540"));
    for (const cursor_windows::PointerMove_t& move : cursor_windows::k_pointerMoves) {
        m_desktop.MovePointer(move.nX, move.nY);
        EXPECT_TRUE(WaitFor([&] {
            return cursor_windows::CarriesTwoColourCursor(ulPointer, move.left, move.right);
        })) << move.nX
            << ", " << move.nY;
    }
}

} // namespace
