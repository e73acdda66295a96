// The windows that a driver's pages add to the status app's devices menu, as a person opens one:
// from the menu, by clicks on the desktop, where the web helper that the status app started shows
// it. The pictures go to build/screenshots.

#include "desktoppicture.h"
#include "desktopstatuspanel.h"

#include "support/waitfor.h"
#include "vrcore/json.h"
#include "vrcore/pathregistry.h"

#include <json/value.h>

#include <string>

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
};

/// The devices menu, opened from the status window's menu as a person opens it: the pointer on
/// its entry, the first past the menu's second separator, and the menu beside it painted.
std::optional<Region_t> OpenDevicesMenu(const CVirtualDesktop& desktop, uintptr_t unStatus,
                                        const Picture_t& status) {
    const std::optional<OpenMenu_t> open = OpenStatusMenu(desktop, unStatus, status);
    if (!open || !PointAtEntry(desktop, open->menu, open->separators[1] + 12))
        return std::nullopt;
    Picture_t picture;
    Region_t devices;
    const bool bOpened = WaitFor([&] {
        picture = desktop.Grab();
        devices = BoundsOfNew(open->desktop, picture, k_statusPanelBackground, Whole(picture));
        // Its five entries of settings at least, to the right of the main menu.
        return devices.unHeight > 5 * 23 && devices.x >= open->menu.x + open->menu.unWidth;
    });
    if (!bOpened)
        return std::nullopt;
    SavePicture(picture, "statuspanel_menu_devices");
    return devices;
}

TEST_F(DeviceWindows, TheDevicesMenuListsADriversWindowOnceAndAClickOnItShowsTheWindow) {
    InstallGadgetDriver();
    StartStatusPanel();
    const auto [unStatus, status] = WaitForWindow("Lumetra Status");
    ASSERT_NE(unStatus, 0u);
    // The web helper makes the window as it starts, hidden until somebody asks for it; it takes
    // its page's title once the page has loaded.
    uintptr_t unGadget = 0;
    ASSERT_TRUE(WaitFor([&] { return (unGadget = FindWindowByTitle(k_pchGadgetTitle)) != 0; }));
    EXPECT_FALSE(m_desktop->IsFrameShown(unGadget));

    const std::optional<Region_t> devices = OpenDevicesMenu(*m_desktop, unStatus, status);
    ASSERT_TRUE(devices) << "the devices menu did not open";
    // The window's entry is the menu's last: the headset's reboot, below it, is not offered.
    const uint32_t unEntry = devices->y + devices->unHeight - 14;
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

} // namespace
