#include "../../webshell/browser/webhelperprocess.h"
#include "support/gpu/pagelooks.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace support;

namespace {

constexpr uint32_t k_unSpaceKey = 0x20;
constexpr uint32_t k_unReturnKey = 0xff0d;
/// The page number of the "show UI" event that opens the debug commands window.
constexpr uint32_t k_unDebugCommandsPage = 5;
/// A part of a window's picture, in its pixels.
struct Area_t {
    uint32_t unLeft, unTop, unRight, unBottom;

    Pixels In(const Picture_t& picture) const {
        Pixels pixels;
        for (uint32_t y = unTop; y < unBottom && y < picture.unHeight; ++y)
            for (uint32_t x = unLeft; x < unRight && x < picture.unWidth; ++x)
                pixels.push_back(picture.At(x, y));
        return pixels;
    }
};

/// The web helper's desktop windows on a desktop of the test's own, used as a person would:
/// keys typed into the window, and what the window shows.
class DesktopViews : public WebHelperSystem {
protected:
    void StartCompositor() {
        m_compositor.emplace(StartProgram({RuntimePath("bin/linux64/scenemixer")}));
        ASSERT_TRUE(WaitForLog("scenemixer.txt", "Startup Complete"));
    }

    void ShowView(const std::string& sName) {
        Json::Value message;
        message["type"] = "show_window";
        message["overlay_name"] = sName;
        SendToWebShell(message);
    }

    /// The window of that title once it is shown and its page has painted; zero when none comes.
    uintptr_t WaitForPage(const std::string& sTitle) const {
        uintptr_t unWindow = 0;
        const bool bFound = WaitFor([&] {
            unWindow = m_desktop.FindWindow(sTitle);
            if (unWindow == 0 || !GetWindowOf(m_webShell->Id()).value_or(WindowState_t{}).bMapped)
                return false;
            const Picture_t picture = m_desktop.Grab(unWindow);
            return picture.unWidth > 0 &&
                   picture.At(picture.unWidth - 20, picture.unHeight - 20) == k_pageBackground;
        });
        return bFound ? unWindow : 0;
    }

    /// The settings window's page, 1000 by 600 pixels, opened at "#ADDRESS": its window once it
    /// has painted, zero when none comes.
    uintptr_t ShowSettingsWindow(const std::string& sAddress) {
        Json::Value entry;
        entry["url"] = "/settings/index.html#" + sAddress;
        entry["pixel_size"].append(1000);
        entry["pixel_size"].append(600);
        AddWindowView("settingsview", entry);
        ShowView("settingsview");
        return WaitForPage("Lumetra Settings");
    }

    void Type(uintptr_t unWindow, std::string_view svText) const {
        for (const char chLetter : svText)
            m_desktop.PressKey(unWindow, static_cast<unsigned char>(chLetter));
    }

    /// Presses the key until the condition holds: a page acts on keys only once it has what they
    /// act on, which the window does not show.
    [[nodiscard]] bool PressUntil(uintptr_t unWindow, uint32_t unKeySym,
                                  const std::function<bool()>& condition) const {
        return WaitFor([&] {
            m_desktop.PressKey(unWindow, unKeySym);
            return WaitFor(condition, std::chrono::milliseconds(500));
        });
    }

    bool LogHas(std::string_view svFile, std::string_view svText) const {
        return ReadFile(LogPath(svFile)).find(svText) != std::string::npos;
    }

    /// Kept beside the test's build folder, to be looked at.
    void SaveScreenshot(const Picture_t& picture, const std::string& sName) const {
        std::filesystem::create_directories(SCREENSHOT_FOLDER);
        EXPECT_TRUE(picture.SavePng(std::string(SCREENSHOT_FOLDER) + "/" + sName));
    }

    std::optional<CChildProcess> m_compositor;
    std::optional<CChildProcess> m_webShell;
};

TEST_F(DesktopViews, ASettingTickedInTheSettingsWindowIsReadBackByAClientAndShown) {
    vr_internal::VRSettings()->SetBool("deskviewtest", "enabled", false);
    m_webShell.emplace(StartRunningWebShell());
    // Opened on a section of the test's own, whose one setting stands in the first row.
    const uintptr_t unWindow = ShowSettingsWindow("deskviewtest");
    ASSERT_NE(unWindow, 0u);
    // The row's key on the left, its switch in the middle. The page paints in steps: its frame
    // first, the row once the section has been read.
    const Area_t key{272, 130, 540, 168};
    const Area_t box{550, 130, 590, 168};
    Picture_t before;
    ASSERT_TRUE(WaitFor([&] {
        before = m_desktop.Grab(unWindow);
        return std::ranges::any_of(key.In(before),
                                   [](Rgba_t pixel) { return pixel != k_pageBackground; });
    }));
    SaveScreenshot(before, "settings_before.png");

    // The page starts on the row's switch: a space ticks it, once.
    m_desktop.PressKey(unWindow, k_unSpaceKey);
    EXPECT_TRUE(
        WaitFor([] { return vr_internal::VRSettings()->GetBool("deskviewtest", "enabled"); }));
    Picture_t after;
    EXPECT_TRUE(WaitFor([&] {
        after = m_desktop.Grab(unWindow);
        return box.In(after) != box.In(before);
    }));
    SaveScreenshot(after, "settings.png");
}

TEST_F(DesktopViews, AClickAlongTheSettingsWindowsSliderSetsItsSetting) {
    m_webShell.emplace(StartRunningWebShell());
    // The display group, whose one slider is the render resolution's, which a person has chosen
    // to set.
    vr_internal::VRSettings()->SetBool("lumetra", "supersampleManualOverride", true);
    const uintptr_t unWindow = ShowSettingsWindow("display");
    ASSERT_NE(unWindow, 0u);
    const float flBefore = vr_internal::VRSettings()->GetFloat("lumetra", "supersampleScale");

    // The switches' column is the last 120 pixels; the slider's bar shows once the group has
    // been read.
    std::optional<std::pair<uint32_t, uint32_t>> start;
    Picture_t before;
    ASSERT_TRUE(WaitFor([&] {
        before = m_desktop.Grab(unWindow);
        start = FindSliderStart(before, 120);
        return start.has_value();
    }));
    SaveScreenshot(before, "settings_slider_before.png");
    // Well along the bar, about three times as far as the default's knob stands from its start.
    m_desktop.ClickAt(unWindow, 1, static_cast<int16_t>(start->first + 150),
                      static_cast<int16_t>(start->second));
    EXPECT_TRUE(WaitFor([&] {
        return vr_internal::VRSettings()->GetFloat("lumetra", "supersampleScale") > 2 * flBefore;
    }));
    // The bar reaches to where the click was.
    Picture_t after;
    EXPECT_TRUE(WaitFor([&] {
        after = m_desktop.Grab(unWindow);
        return AccentBarFrom(after, *start) > 2 * AccentBarFrom(before, *start);
    }));
    SaveScreenshot(after, "settings_slider.png");
}

TEST_F(DesktopViews, TheDebugCommandsWindowListsTheCompositorsCommandsAndRunsOne) {
    StartCompositor();
    m_webShell.emplace(StartRunningWebShell());
    VREventRecord_t event{.eType = vr::VREvent_ShowUI};
    event.data.unShowUIPage = k_unDebugCommandsPage;
    Server().PostEvent(event);
    const uintptr_t unWindow = WaitForPage("Debug Commands");
    ASSERT_NE(unWindow, 0u);

    // Only a command that the compositor listed has a button that the filter can leave, and
    // Enter runs the first one left.
    Type(unWindow, "rolling");
    EXPECT_TRUE(PressUntil(unWindow, k_unReturnKey,
                           [&] { return LogHas("scenemixer.txt", "Rolling Reprojection"); }));
    EXPECT_TRUE(LogHas("scenemixer.txt", "Rolling Reprojection: Disabled"));
    SaveScreenshot(m_desktop.Grab(unWindow), "debugcommands.png");
}

} // namespace
