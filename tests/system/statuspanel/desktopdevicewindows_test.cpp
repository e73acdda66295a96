// The web helper's views in the status app's menus, as a person opens them by clicks on the
// desktop: a driver's window from the devices menu, and a view's inspector from the web developer
// tools, both shown by the web helper that the status app started. The pictures go to
// build/screenshots.

#include "desktoppicture.h"
#include "desktopstatuspanel.h"

#include "support/system/reservedport.h"
#include "support/waitfor.h"
#include "vrcore/json.h"
#include "vrcore/pathregistry.h"

#include <json/value.h>

#include <string>
#include <tuple>

namespace {

using namespace support;

/// The page's own colour, which neither the desktop nor the status app has.
constexpr Rgba_t k_gadgetPurple{0x8e, 0x3a, 0xb0, 255};
constexpr char k_pchGadgetTitle[] = "Gadget Setup";

class DeviceWindows : public StatusPanelOnADesktop {
protected:
    DeviceWindows() { m_folders.UseWebHelper(); }

    /// A driver of another maker's gadget, installed beside the runtime: it brings a setup page
    /// that the web helper keeps ready as a window of the devices kind.
    void InstallGadgetDriver() const {
        const std::string sDriver = m_folders.TempPath("gadget");
        WriteFile(sDriver + "/driver.vrdrivermanifest", R"({"name": "gadget"})");
        WriteFile(sDriver + "/resources/webhelperoverlays.json", R"({
            "gadget_setup": {
                "type": "window",
                "url": "/gadget/setup.html",
                "button": "devices",
                "preload": true,
                "valid_without_hmd": true,
                "pixel_size": [640, 400]
            }})");
        WriteFile(sDriver + "/resources/setup.html",
                  std::string("<!doctype html><html><head><title>") + k_pchGadgetTitle +
                      "</title></head><body style=\"margin: 0; height: 100vh; background: "
                      "#8e3ab0\"></body></html>");
        Json::Value registry;
        Json_ReadFile(PathRegistry_GetFilePath(), registry);
        registry["external_drivers"].append(sDriver);
        ASSERT_TRUE(Json_WriteFile(PathRegistry_GetFilePath(), registry));
    }

    /// Starts the status app with these settings, on a web interface of this system's own, and
    /// waits until the web helper has loaded the gadget's page: it makes the window as it
    /// starts, hidden until somebody asks for it, and names it after the page's title.
    /// Returns the status window with its picture, and the gadget's window.
    std::tuple<uintptr_t, Picture_t, uintptr_t> StartWithGadget(Json::Value settings = {}) {
        InstallGadgetDriver();
        settings["lumetra"]["webInterfacePort"] = Json::UInt(m_webPort.Get());
        WriteSettings(settings);
        StartStatusPanel();
        const auto [unStatus, status] = WaitForWindow("Lumetra Status");
        uintptr_t unGadget = 0;
        EXPECT_TRUE(WaitFor([&] { return (unGadget = FindWindowByTitle(k_pchGadgetTitle)) != 0; }))
            << "the web helper did not load the gadget's page";
        return {unStatus, status, unGadget};
    }

    CReservedPort m_webPort;
};

/// The devices menu, opened from the status window's menu as a person opens it: the pointer on
/// its entry, the first past the menu's second separator.
std::optional<Region_t> OpenDevicesMenu(const CVirtualDesktop& desktop, uintptr_t unStatus,
                                        const Picture_t& status) {
    const std::optional<OpenMenu_t> open = OpenStatusMenu(desktop, unStatus, status);
    if (!open || !PointAtEntry(desktop, open->menu, open->separators[1] + 12))
        return std::nullopt;
    // Its five entries of settings at least.
    const std::optional<Region_t> devices =
        WaitForSubmenu(desktop, open->desktop, open->menu, "statuspanel_menu_devices");
    if (!devices || EntryCount(*devices) < 5)
        return std::nullopt;
    return devices;
}

TEST_F(DeviceWindows, TheDevicesMenuListsADriversWindowOnceAndAClickOnItShowsTheWindow) {
    const auto [unStatus, status, unGadget] = StartWithGadget();
    ASSERT_NE(unStatus, 0u);
    ASSERT_NE(unGadget, 0u);
    EXPECT_FALSE(m_desktop->IsFrameShown(unGadget));

    const std::optional<Region_t> devices = OpenDevicesMenu(*m_desktop, unStatus, status);
    ASSERT_TRUE(devices) << "the devices menu did not open";
    // The window's entry is the menu's last: the headset's reboot, below it, is not offered.
    const uint32_t unEntry = LastEntryRow(*devices);
    EXPECT_TRUE(IsReadableText(m_desktop->Grab(),
                               {devices->x + 8, unEntry - 7, devices->unWidth - 16, 14}));
    ASSERT_TRUE(PointAtEntry(*m_desktop, *devices, unEntry));
    m_desktop->ClickAtPointer(1);
    const auto [unShown, window] = WaitForWindow(k_pchGadgetTitle, k_gadgetPurple);
    ASSERT_EQ(unShown, unGadget) << "the web helper's own window shows, not another";
    SavePicture(window, "statuspanel_device_window");

    // Opened again, the menu lists the window once.
    m_desktop->Minimise(unShown);
    const auto [unAgain, again] = WaitForWindow("Lumetra Status");
    const std::optional<Region_t> reopened = OpenDevicesMenu(*m_desktop, unAgain, again);
    ASSERT_TRUE(reopened) << "the devices menu did not open again";
    EXPECT_EQ(reopened->unHeight, devices->unHeight);
}

TEST_F(DeviceWindows, TheWebDeveloperToolsMenuListsEveryWebViewAndOpensItsInspector) {
    // A developer's choice, which shows the tools in a runtime that is not a development build.
    Json::Value settings;
    settings["WebShell"]["DebuggerEnabled"] = true;
    const auto [unStatus, status, unGadget] = StartWithGadget(settings);
    ASSERT_NE(unStatus, 0u);
    ASSERT_NE(unGadget, 0u);
    ASSERT_TRUE(FindWindowsByTitle("DevTools").empty());

    // The tools are the developer menu's last entry.
    const std::optional<DeveloperMenu_t> developer =
        OpenDeveloperMenu(*m_desktop, unStatus, status);
    ASSERT_TRUE(developer) << "the developer menu did not open";
    ASSERT_TRUE(PointAtEntry(*m_desktop, developer->menu, LastEntryRow(developer->menu)));
    const std::optional<Region_t> tools = WaitForSubmenu(
        *m_desktop, developer->open.desktop, developer->menu, "statuspanel_menu_webdevtools");
    ASSERT_TRUE(tools) << "the web developer tools menu did not open";
    // Every view, of any kind: the device window and the web helper's own at least.
    EXPECT_GE(EntryCount(*tools), 2u);

    ASSERT_TRUE(PointAtEntry(*m_desktop, *tools, tools->y + 13));
    m_desktop->ClickAtPointer(1);
    uintptr_t unInspector = 0;
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<uintptr_t> inspectors = FindWindowsByTitle("DevTools");
        unInspector = inspectors.size() == 1 ? inspectors.front() : 0;
        return unInspector != 0 && m_desktop->IsFrameShown(unInspector);
    })) << "no inspector showed";
    // Shown empty at first, then with its tabs and the page's elements.
    EXPECT_TRUE(WaitFor([&] {
        const Picture_t inspector = m_desktop->Grab(unInspector);
        const Rgba_t background = CommonColour(inspector, Whole(inspector));
        size_t unDrawn = 0;
        ForEachPixel(inspector, Whole(inspector), [&](uint32_t, uint32_t, Rgba_t pixel) {
            unDrawn += !pixel.IsNear(background, 8);
        });
        return unDrawn > 2000;
    })) << "the inspector drew nothing";
    SavePicture(m_desktop->Grab(), "statuspanel_web_inspector");
}

} // namespace
