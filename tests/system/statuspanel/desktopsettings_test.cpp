// The settings window as a person opens it: from the status app's menu, by clicks on the
// desktop, where the web helper that the status app started shows it. It is judged by its pixels
// (build/screenshots), and a click on its slider must change the setting that it shows.

#include "desktoppicture.h"
#include "desktopstatuspanel.h"

#include "support/gpu/pagelooks.h"
#include "support/system/reservedport.h"
#include "support/waitfor.h"
#include "vrcore/json.h"

#include <X11/keysym.h>
#include <json/value.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace {

using namespace support;

/// The groups down the left: display, play area, controllers, sound, startup.
constexpr uint32_t k_unGroups = 5;
constexpr uint32_t k_unFirstGroupTop = 88;
constexpr uint32_t k_unGroupPitch = 37;
/// The first group's title, above its settings.
constexpr Region_t k_groupTitle{240, 70, 400, 40};
/// The refresh rate's drop-down, the third setting of the first group while the slider shows.
constexpr std::pair<int16_t, int16_t> k_refreshRateChoice{1060, 344};

/// The colour that most of the pixels that changed have now: that of a list that dropped down.
Rgba_t CommonNewColour(const Picture_t& before, const Picture_t& after) {
    std::map<uint32_t, size_t> counts;
    ForEachPixel(after, Whole(after), [&](uint32_t x, uint32_t y, Rgba_t pixel) {
        if (!pixel.IsNear(before.At(x, y), 0))
            ++counts[pixel.r << 16 | pixel.g << 8 | pixel.b];
    });
    if (counts.empty())
        return {};
    const uint32_t unColour =
        std::ranges::max_element(counts, {}, &std::pair<const uint32_t, size_t>::second)->first;
    return {static_cast<uint8_t>(unColour >> 16), static_cast<uint8_t>(unColour >> 8),
            static_cast<uint8_t>(unColour), 255};
}

class SettingsWindow : public StatusPanelOnADesktop {
protected:
    SettingsWindow() {
        // The settings window is 1200 by 800 pixels.
        m_unDesktopWidth = 1600;
        m_unDesktopHeight = 1000;
        m_folders.UseWebHelper();
    }

    /// The system's setting, as the server keeps it in its settings file.
    std::optional<double> ReadSetting(const char* pchSection, const char* pchKey) const {
        Json::Value settings;
        std::string sError;
        if (Json_ReadFile(m_folders.ConfigPath("lumetra.vrsettings"), settings, &sError) !=
                JsonResult_Ok ||
            !JsonMember(settings, pchSection).isMember(pchKey))
            return std::nullopt;
        return JsonMember(JsonMember(settings, pchSection), pchKey).asDouble();
    }

    CReservedPort m_webPort;
};

TEST_F(SettingsWindow, OpensFromTheMenuWithReadableGroupsAndItsSliderTakesAClick) {
    // A person who chose to set the render resolution by hand, whose slider then shows.
    Json::Value settings;
    settings["lumetra"]["supersampleManualOverride"] = true;
    settings["lumetra"]["supersampleScale"] = 1.0;
    // The web interface, which serves the window's page, on a port of this system's own.
    settings["lumetra"]["webInterfacePort"] = Json::UInt(m_webPort.Get());
    WriteSettings(settings);
    StartStatusPanel();
    const auto [unStatus, status] = WaitForWindow("Lumetra Status");
    ASSERT_NE(unStatus, 0u);

    // Settings is the first entry past the menu's fourth separator.
    const std::optional<OpenMenu_t> open = OpenStatusMenu(*m_desktop, unStatus, status);
    ASSERT_TRUE(open) << "the menu did not open";
    const uint32_t unSettingsRow = open->separators[3] + 12;
    ASSERT_TRUE(IsReadableText(open->desktop,
                               {open->menu.x + 8, unSettingsRow - 7, open->menu.unWidth - 16, 14}));
    ASSERT_TRUE(PointAtEntry(*m_desktop, open->menu, unSettingsRow));
    SavePicture(m_desktop->Grab(), "statuspanel_menu_settings");
    m_desktop->ClickAtPointer(1);

    // The window shows once its page has painted its background and read its first group.
    const auto [unWindow, before] = WaitForWindow("Lumetra Settings", k_pageBackground);
    ASSERT_NE(unWindow, 0u);
    // On the task bar it goes with the status app that opened it, as one program's windows.
    EXPECT_EQ(m_desktop->GetWindowClass(unWindow), m_desktop->GetWindowClass(unStatus));
    std::optional<std::pair<uint32_t, uint32_t>> start;
    Picture_t window;
    ASSERT_TRUE(WaitFor([&] {
        window = m_desktop->Grab(unWindow);
        start = FindSliderStart(window, 120);
        return start.has_value();
    })) << "no slider showed";
    SavePicture(window, "settings_window");

    // The groups' names down the left, the chosen group's title over its settings, each with
    // its text: a person reads them.
    for (uint32_t unGroup = 0; unGroup < k_unGroups; ++unGroup) {
        SCOPED_TRACE("group " + std::to_string(unGroup));
        EXPECT_TRUE(IsReadableText(
            window, {8, k_unFirstGroupTop + unGroup * k_unGroupPitch, 220, k_unGroupPitch - 6}));
    }
    EXPECT_TRUE(IsReadableText(window, k_groupTitle));
    const Region_t firstSettingText{240, 110, 400, 50};
    EXPECT_TRUE(IsReadableText(window, firstSettingText));

    // Well along the bar, about three times as far as the default's knob stands from its start.
    const std::optional<double> flBefore = ReadSetting("lumetra", "supersampleScale");
    ASSERT_TRUE(flBefore);
    m_desktop->ClickAt(unWindow, 1, static_cast<int16_t>(start->first + 150),
                       static_cast<int16_t>(start->second));
    EXPECT_TRUE(WaitFor(
        [&] { return ReadSetting("lumetra", "supersampleScale").value_or(0) > 2 * *flBefore; }));
    Picture_t after;
    EXPECT_TRUE(WaitFor([&] {
        after = m_desktop->Grab(unWindow);
        return AccentBarFrom(after, *start) > 2 * AccentBarFrom(window, *start);
    }));
    SavePicture(after, "settings_window_slider");

    // The refresh rate's drop-down opens its list of seven choices, dark like the page.
    const Picture_t beforeList = m_desktop->Grab();
    m_desktop->ClickAt(unWindow, 1, k_refreshRateChoice.first, k_refreshRateChoice.second);
    Picture_t desktop;
    Rgba_t ground;
    Region_t list;
    ASSERT_TRUE(WaitFor([&] {
        desktop = m_desktop->Grab();
        ground = CommonNewColour(beforeList, desktop);
        list = BoundsOfNew(beforeList, desktop, ground, Whole(desktop));
        return list.unHeight > 7 * 16;
    })) << "no list dropped down";
    SavePicture(desktop, "settings_refresh_rate_list");
    EXPECT_LT(ground.r + ground.g + ground.b, 3 * 0x50) << "the list is light: " << ground;
    EXPECT_TRUE(IsReadableText(desktop, list));
    m_desktop->TypeKey(XK_Escape);
}

} // namespace
