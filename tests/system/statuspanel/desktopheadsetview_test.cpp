// The headset view of the real status app on a desktop, mirroring a running compositor that shows
// a Vulkan application's frames: its own window, full screen on Alt+Return with the notice over
// the picture and back on Escape, black while the headset is in standby; and the view docked in
// the status window, which shows the idle picture in standby instead. Screenshots go to
// build/screenshots.
#include "desktopstatuspanel.h"

#include "support/sceneapp/sceneapp.h"
#include "support/system/serverconnection.h"
#include "support/waitfor.h"

#include <X11/keysym.h>

#include <optional>

namespace {

using namespace support;

constexpr Rgba_t k_noticeText = k_white;
/// The near hills of the idle picture.
constexpr Rgba_t k_idleHills{0x1a, 0x24, 0x2f, 255};
constexpr int k_nTolerance = 12;

struct Box_t {
    uint32_t unLeft = UINT32_MAX, unTop = UINT32_MAX, unRight = 0, unBottom = 0;
    size_t unPixels = 0;
};

/// Where the pixels of that colour lie.
Box_t FindColour(const Picture_t& picture, Rgba_t colour, int nTolerance = k_nTolerance) {
    Box_t box;
    for (uint32_t y = 0; y < picture.unHeight; ++y) {
        for (uint32_t x = 0; x < picture.unWidth; ++x) {
            if (!picture.At(x, y).IsNear(colour, nTolerance))
                continue;
            box = {std::min(box.unLeft, x), std::min(box.unTop, y), std::max(box.unRight, x),
                   std::max(box.unBottom, y), box.unPixels + 1};
        }
    }
    return box;
}

/// The left eye's colour left of the right eye's, side by side,
bool ShowsEyes(const Picture_t& picture, Rgba_t left, Rgba_t right) {
    const Box_t leftBox = FindColour(picture, left);
    const Box_t rightBox = FindColour(picture, right);
    return leftBox.unPixels > 500 && rightBox.unPixels > 500 && leftBox.unRight < rightBox.unLeft;
}

/// with black bands of the letterbox just above and below them.
bool ShowsEyesLetterboxed(const Picture_t& picture, Rgba_t left, Rgba_t right) {
    const Box_t leftBox = FindColour(picture, left);
    if (!ShowsEyes(picture, left, right) || leftBox.unTop < 3 ||
        leftBox.unBottom + 3 >= picture.unHeight)
        return false;
    const uint32_t x = leftBox.unLeft + 2;
    return picture.At(x, leftBox.unTop - 2).IsNear(k_black, k_nTolerance) &&
           picture.At(x, leftBox.unBottom + 2).IsNear(k_black, k_nTolerance);
}

/// The notice's white letters in the middle of the picture, whose left eye has that colour: the
/// band between the two rows of the application's frame number, where its pattern has no white.
size_t CountNoticeText(const Picture_t& picture, Rgba_t leftEye) {
    const Box_t eye = FindColour(picture, leftEye);
    if (eye.unPixels == 0)
        return 0;
    const uint32_t unMiddle = (eye.unTop + eye.unBottom) / 2;
    const uint32_t unHalfBand = (eye.unBottom - eye.unTop) * 8 / 100;
    const uint32_t unCentre = picture.unWidth / 2;
    size_t unCount = 0;
    for (uint32_t y = unMiddle - unHalfBand; y <= unMiddle + unHalfBand; ++y) {
        for (uint32_t x = unCentre > 200 ? unCentre - 200 : 0;
             x < std::min(picture.unWidth, unCentre + 200); ++x)
            unCount += picture.At(x, y).IsNear(k_noticeText, 60) ? 1 : 0;
    }
    return unCount;
}

class StatusPanelHeadsetView : public StatusPanelOnADesktop {
protected:
    void ShowHeadsetViewAtStart(int nDisplayMode, const std::string& sPower = "{}") {
        WriteFile(m_folders.ConfigPath("lumetra.vrsettings"),
                  R"({"lumetra": {"showMirrorView": true, "mirrorViewDisplayMode": )" +
                      std::to_string(nDisplayMode) + R"(, "mirrorViewEye": 2}, "power": )" +
                      sPower + "}");
        StartStatusPanel();
        m_app.emplace(Arguments{"api vulkan"});
    }

    /// The window of that title once its picture passes the test; 0 when none did.
    uintptr_t WaitForWindowShowing(std::string_view svTitle,
                                   const std::function<bool(const Picture_t&)>& test,
                                   Picture_t& picture) const {
        uintptr_t unWindow = 0;
        const bool bShown = WaitFor([&] {
            unWindow = FindWindowByTitle(svTitle);
            picture = unWindow ? m_desktop->Grab(unWindow) : Picture_t{};
            return picture.unWidth != 0 && test(picture);
        });
        return bShown ? unWindow : 0;
    }

    void TearDown() override {
        m_app.reset();
        StatusPanelOnADesktop::TearDown();
    }

    std::optional<CSceneApp> m_app;
};

TEST_F(StatusPanelHeadsetView,
       ItsWindowMirrorsTheApplicationLiveAndGoesFullScreenWithANoticeThatFadesUntilEscape) {
    ShowHeadsetViewAtStart(1);
    Picture_t picture;
    const uintptr_t unWindow = WaitForWindowShowing(
        "Headset View", [](const Picture_t& p) { return ShowsEyesLetterboxed(p, k_red, k_green); },
        picture);
    SavePicture(picture, "headsetview_window");
    ASSERT_NE(unWindow, 0u) << "no headset view window showed red and green, letterboxed";

    m_app->Send("colors 0 0 255 255 255 0");
    EXPECT_NE(WaitForWindowShowing(
                  "Headset View",
                  [](const Picture_t& p) { return ShowsEyesLetterboxed(p, k_blue, k_yellow); },
                  picture),
              0u)
        << "the mirror stood still";

    // Alt+Return: the whole screen, and the notice fading in over the picture.
    // A click on the top bar, right of its first button, as a hand makes it: the window takes the
    // keys. (The status window, which stays on top, may lie over the middle of the bar.)
    m_desktop->MovePointerOver(unWindow, 140, 18);
    m_desktop->ClickAtPointer(1);
    // The window manager gives it the keyboard a moment after the click.
    if (!WaitFor([&] { return m_desktop->HasInputFocus(unWindow); })) {
        SavePicture(m_desktop->Grab(), "headsetview_click_without_focus");
        FAIL() << "the click gave the headset view no keyboard";
    }
    m_desktop->TypeKey(XK_Alt_L, XK_Return);
    // The notice fades in as the window asks for the whole screen, and the window manager may
    // hand it over only later, when a loaded machine has let most of the notice's time pass; the
    // first frames at the new size may come before the next mirrored frame does. So the notice
    // must at some moment lie over the picture, and the picture fill the whole screen.
    bool bNoticeOverPicture = false;
    bool bFullScreen = false;
    Picture_t notice;
    EXPECT_TRUE(WaitFor([&] {
        picture = m_desktop->Grab(unWindow);
        const bool bPicture = ShowsEyes(picture, k_blue, k_yellow);
        if (bPicture && CountNoticeText(picture, k_blue) > 20 && !bNoticeOverPicture) {
            bNoticeOverPicture = true;
            notice = picture;
        }
        bFullScreen = bFullScreen || (bPicture && picture.unWidth == 1280);
        return bNoticeOverPicture && bFullScreen;
    })) << (bNoticeOverPicture ? "" : "no notice over the picture; ")
        << (bFullScreen ? "" : "no picture in full screen; ") << "the window is " << picture.unWidth
        << " wide";
    SavePicture(notice, "headsetview_fullscreen_notice");
    // It fades out again, over the picture that stays at the whole screen's size.
    EXPECT_TRUE(WaitFor([&] {
        picture = m_desktop->Grab(unWindow);
        return picture.unWidth == 1280 && CountNoticeText(picture, k_blue) == 0 &&
               ShowsEyes(picture, k_blue, k_yellow);
    })) << "the notice stayed";
    SavePicture(picture, "headsetview_fullscreen");

    // The status window came up over it, but the keys stay with the picture that the notice
    // names the key of: Escape leaves full screen and keeps the window,
    EXPECT_TRUE(m_desktop->HasInputFocus(unWindow)) << "full screen gave the keyboard away";
    m_desktop->TypeKey(XK_Escape);
    EXPECT_TRUE(WaitFor([&] {
        picture = m_desktop->Grab(unWindow);
        return picture.unWidth != 0 && picture.unWidth < 1280 &&
               ShowsEyesLetterboxed(picture, k_blue, k_yellow);
    })) << "Escape left the window "
        << picture.unWidth << " wide";
    SavePicture(picture, "headsetview_fullscreen_left");
    // and a second Escape, in the window, closes it.
    ASSERT_TRUE(WaitFor([&] { return m_desktop->HasInputFocus(unWindow); }));
    m_desktop->TypeKey(XK_Escape);
    EXPECT_TRUE(WaitFor([&] { return !m_desktop->IsFrameShown(unWindow); }))
        << "Escape in the window did not close it";
}

/// Nothing of the mirror and nothing of the idle picture, only black, over most of the picture.
bool ShowsOnlyBlack(const Picture_t& picture) {
    return FindColour(picture, k_black, 3).unPixels > picture.unWidth * picture.unHeight * 3 / 4 &&
           FindColour(picture, k_red).unPixels == 0 && FindColour(picture, k_green).unPixels == 0 &&
           FindColour(picture, k_idleHills, 3).unPixels == 0;
}

TEST_F(StatusPanelHeadsetView, ItsWindowTurnsBlackInStandbyAndMirrorsAgainWhenTheHeadsetIsOn) {
    ShowHeadsetViewAtStart(1, R"({"pauseCompositorOnStandby": true, "standbyTimeout": 4})");
    Picture_t picture;
    const uintptr_t unWindow = WaitForWindowShowing(
        "Headset View", [](const Picture_t& p) { return ShowsEyes(p, k_red, k_green); }, picture);
    ASSERT_NE(unWindow, 0u) << "the headset view window showed no mirror";

    // The headset is taken off and lies still: after the standby timeout the compositor pauses,
    // and the window, which shows no idle picture, is black.
    CServerConnection server;
    ASSERT_TRUE(server.DebugRequest(vr::k_unTrackedDeviceIndex_Hmd, "input /proximity 0"));
    EXPECT_NE(WaitForWindowShowing("Headset View", ShowsOnlyBlack, picture), 0u)
        << "the window was not black in standby";
    SavePicture(picture, "headsetview_window_standby");

    // Put on again, it mirrors the application again.
    ASSERT_TRUE(server.DebugRequest(vr::k_unTrackedDeviceIndex_Hmd, "input /proximity 1"));
    EXPECT_NE(WaitForWindowShowing(
                  "Headset View", [](const Picture_t& p) { return ShowsEyes(p, k_red, k_green); },
                  picture),
              0u)
        << "the window stayed black out of standby";
}

TEST_F(StatusPanelHeadsetView, DockedInTheStatusWindowItShowsTheIdlePictureInStandby) {
    ShowHeadsetViewAtStart(0, R"({"pauseCompositorOnStandby": true, "standbyTimeout": 4})");
    Picture_t picture;
    EXPECT_NE(WaitForWindowShowing(
                  "Lumetra Status", [](const Picture_t& p) { return ShowsEyes(p, k_red, k_green); },
                  picture),
              0u)
        << "the docked view showed no mirror";
    SavePicture(picture, "headsetview_docked");

    // The headset is taken off and lies still: after the standby timeout the compositor pauses.
    CServerConnection server;
    ASSERT_TRUE(server.DebugRequest(vr::k_unTrackedDeviceIndex_Hmd, "input /proximity 0"));
    EXPECT_NE(WaitForWindowShowing(
                  "Lumetra Status",
                  [](const Picture_t& p) {
                      return FindColour(p, k_idleHills, 3).unPixels > 2000 &&
                             FindColour(p, k_red).unPixels == 0;
                  },
                  picture),
              0u)
        << "no idle picture in standby";
    SavePicture(picture, "headsetview_docked_standby");
}

} // namespace
