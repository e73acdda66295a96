/*
 * Builds a simulated room of base stations for the status app and drives the app's menus in it by
 * clicks and keys, as a user would. The settings and the simulator come first, then the runtime
 * with its tools; the menu methods need the app already running. They pace themselves by windows,
 * pixels and log lines, since a key typed before its menu is open would be lost.
 */
#include "desktopstationroom.h"

#include "desktopicon.h"

#include "support/waitfor.h"

#include <X11/keysym.h>

namespace support {

void StatusPanelInAStationRoom::OpenStationRoom(
    const Json::Value& settings,
    const std::vector<basestations::StationConfiguration_t>& stations) {
    WriteSettings(settings);
    m_simulator.emplace(stations, m_folders.TempPath("room"), m_folders.TempPath("stations"));
}

void StatusPanelInAStationRoom::OpenRoomOverRadio(
    const char* pchRadio, const basestations::StationConfiguration_t& station) {
    OpenRoomOverRadio(pchRadio, {station}, StationRoomSettings());
}

void StatusPanelInAStationRoom::OpenRoomOverRadio(
    const char* pchRadio, const std::vector<basestations::StationConfiguration_t>& stations,
    Json::Value settings) {
    // The settings are a copy, so the caller's stay as they were, and this entry replaces a radio
    // that they already named.
    settings["driver_farspire"]["BaseStationRadioOverride"] = pchRadio;
    OpenStationRoom(settings, stations);
    UseRuntimeWithTools();
}

Json::Value StatusPanelInAStationRoom::IdlingRoomSettings() const {
    Json::Value settings = StationRoomSettings();
    settings["driver_farspire"]["InactivityTimeoutForBaseStations"] = 5;
    settings["lumetra"]["basestationPowerManagement"] = 2;
    settings["power"]["standbyTimeout"] = 1;
    return settings;
}

// Gives a zero window and an empty picture if the status window, its button or the wizard's log
// line does not come, so callers check the window before they click in it.
std::pair<uintptr_t, Picture_t>
StatusPanelInAStationRoom::OpenTheOverviewFromTheMenu(size_t unDevices, const std::string& sName) {
    const auto [unWindow, window] = WaitForWindow("Lumetra Status");
    if (unWindow == 0)
        return {};
    const auto button = CentreOf(window, k_statusPanelButtonBlue);
    EXPECT_TRUE(button) << "the status window shows no menu button";
    if (!button)
        return {};
    // Taken before the click, as the open menu is known only by a change in the desktop's pixels.
    const Picture_t before = m_desktop->Grab();
    m_desktop->ClickAt(unWindow, 1, button->first, button->second);
    EXPECT_TRUE(WaitFor([&] { return m_desktop->Grab().pixels != before.pixels; }))
        << "the menu did not open";
    // Room setup, the tutorial and the media player are not installed here, so their entries
    // do not show: Devices is the fifth.
    for (int nEntry = 0; nEntry < 5; ++nEntry)
        m_desktop->TypeKey(XK_Down);
    m_desktop->TypeKey(XK_Right);
    m_desktop->TypeKey(XK_Return);
    if (!WaitForWizardLog("entering state FirmwareWizard_State_DeviceOverview"))
        return {};
    const Icon_t check = Icon_t::OfStatusApp("green_check.png");
    const Icon_t warning = Icon_t::OfStatusApp("icon_warning.png");
    uintptr_t unWizard = 0;
    Picture_t overview;
    // Each device counts once, by a check or a warning: for four devices, three checks and one
    // warning will do. If the wait runs out, the last picture is still saved and returned.
    EXPECT_TRUE(WaitFor([&] {
        unWizard = FindWindowByTitle("Firmware Update");
        overview = unWizard ? m_desktop->Grab(unWizard) : Picture_t{};
        return check.FindAllIn(overview).size() + warning.FindAllIn(overview).size() == unDevices;
    })) << "the overview did not show its devices";
    SavePicture(overview, sName);
    return {unWizard, overview};
}

void StatusPanelInAStationRoom::UpdateTheStationFromItsMenu(const std::string& sName) {
    ASSERT_TRUE(WaitFor([&] {
        return CountInLog("[Bluetooth Controller] FSX-1A2B3C4D, HardwareID:",
                          "basestation_wireless.txt") > 0;
    })) << "the radio never read the station's properties";
    const auto leftAt = WaitForIcon(*m_desktop, Icon_t("null_left_controller_ready.png"));
    const auto rightAt = WaitForIcon(*m_desktop, Icon_t("null_right_controller_ready.png"));
    ASSERT_TRUE(leftAt && rightAt) << "the controllers' buttons did not show";
    // The buttons are evenly spaced in a row, so the station's lies one step further: with the
    // hands at 100 and 140, it is at 180. The step is unsigned, so the left hand's icon must lie
    // left of the right's.
    const uint32_t unColumn = rightAt->first - leftAt->first;
    const std::optional<Picture_t> menu =
        OpenDeviceMenu(*m_desktop, {rightAt->first + unColumn, rightAt->second});
    ASSERT_TRUE(menu) << "the station's menu did not open";
    SavePicture(*menu, sName);
    // "Blink", then "Update Device".
    for (const uint32_t unKey : {XK_Down, XK_Down, XK_Return})
        m_desktop->TypeKey(unKey);
}

} // namespace support
