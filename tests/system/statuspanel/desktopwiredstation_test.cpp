// A first-generation base station updated over its USB cable as a user does it: the status app on
// a desktop picks the station's update from its menu, and the wizard waits for the station's
// bootloader drive, which the station simulator makes below the test's system root once the test
// "plugs the station in". The wizard copies the firmware onto the drive and ejects it, and the
// station flashes what it finds there.

#include "desktopicon.h"
#include "desktopstationroom.h"

#include "basestations/protocol/stationprotocol.h"
#include "support/waitfor.h"
#include "vrcore/json.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>

namespace {

using namespace support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const basestations::StationConfiguration_t k_wiredStation{.sName = "FSX-0012AB34",
                                                          .sAddress = "C0FFEE001234",
                                                          .nGeneration = 1,
                                                          .ulHardwareId = 0x9000004,
                                                          .nChannel = 2,
                                                          .ulFirmwareVersion = 200};
const basestations::StationConfiguration_t k_secondWiredStation{.sName = "FSX-0012AB35",
                                                                .sAddress = "C0FFEE001235",
                                                                .nGeneration = 1,
                                                                .ulHardwareId = 0x9000004,
                                                                .nChannel = 3,
                                                                .ulFirmwareVersion = 200};
/// The wizard's title, which names the kind of device on its pages.
constexpr uint32_t k_unTitleRows = 40;
/// What the manifest offers the first generation.
constexpr uint64_t k_ulOfferedVersion = 436;

class StatusPanelWiredStation : public StatusPanelInAStationRoom {
protected:
    void SetUp() override {
        StatusPanelOnADesktop::SetUp();
        if (IsSkipped())
            return;
        m_folders.SetVariable("LUMETRA_SYSTEM_ROOT", m_folders.TempPath("root"));
        OpenStationRoom(StationRoomSettings(), {k_wiredStation, k_secondWiredStation});
        StartStatusPanel();
    }

    Json::Value Station(const std::string& sName = k_wiredStation.sName) {
        return m_simulator->GetStation(sName);
    }

    /// Opens the first station's menu on its button, right of the right hand's, picks its update
    /// and lets the system stop for it; the wizard's window once it waits for the drive.
    uintptr_t UpdateTheStationFromItsMenu() {
        const auto leftAt = WaitForIcon(*m_desktop, Icon_t("null_left_controller_ready.png"));
        const auto rightAt = WaitForIcon(*m_desktop, Icon_t("null_right_controller_ready.png"));
        EXPECT_TRUE(leftAt && rightAt) << "the controllers' buttons did not show";
        if (!leftAt || !rightAt)
            return 0;
        const uint32_t unColumn = rightAt->first - leftAt->first;
        const std::optional<Picture_t> menu =
            OpenDeviceMenu(*m_desktop, {rightAt->first + unColumn, rightAt->second});
        EXPECT_TRUE(menu) << "the station's menu did not open";
        if (!menu)
            return 0;
        SavePicture(*menu, "wired_station_menu");
        for (const uint32_t unKey : {XK_Down, XK_Down, XK_Return})
            m_desktop->TypeKey(unKey);
        const auto [unWizard, question] = WaitForWindow("Firmware Update");
        if (unWizard == 0)
            return 0;
        SavePicture(question, "wired_station_question");
        const auto buttons = WaitForButtons(unWizard, 2);
        if (buttons.size() != 2)
            return 0;
        m_desktop->ClickAt(unWizard, 1, buttons[0].first, buttons[0].second);
        EXPECT_TRUE(WaitForWizardLog("entering state FirmwareWizard_State_BaseStation_WiredStart"));
        return unWizard;
    }

    /// How many bytes of firmware the package that the manifest names carries.
    static uint64_t PackageImageBytes() {
        const std::string sPackage =
            ReadFile(RuntimePath("drivers/null/resources/firmware/basestation1_firmware_436.bin"));
        const auto header = basestations::ParseFirmwarePackage(
            std::span(reinterpret_cast<const uint8_t*>(sPackage.data()), sPackage.size()));
        EXPECT_TRUE(header) << "the manifest's package does not parse";
        return header ? header->unImageSize : 0;
    }

    /// Once the wizard shows something other than that picture in its rows from the top (all
    /// of them unless told), saves it as NAME.
    void WaitForChange(uintptr_t unWizard, const Picture_t& previous, const std::string& sName,
                       uint32_t unRows = UINT32_MAX) const {
        Picture_t page;
        EXPECT_TRUE(WaitFor([&] {
            page = m_desktop->Grab(unWizard);
            const size_t unCompared =
                size_t{std::min({unRows, page.unHeight, previous.unHeight})} * page.unWidth;
            return page.unWidth > 0 &&
                   (page.unWidth != previous.unWidth ||
                    !std::equal(page.pixels.begin(), page.pixels.begin() + unCompared,
                                previous.pixels.begin()));
        })) << sName;
        SavePicture(page, sName);
    }

    size_t CountInWizardLog(std::string_view svText) const {
        return CountInLog(svText, "firmware_update.txt");
    }
};

/// The system that the wizard restarts brings the status app up again, as a user's does.
class StatusPanelWiredStationAcrossARestart : public StatusPanelWiredStation {
protected:
    void SetUp() override {
        m_folders.UseStatusPanel(true);
        StatusPanelWiredStation::SetUp();
    }
};

TEST_F(StatusPanelWiredStationAcrossARestart,
       TheFirmwareIsCopiedOntoTheStationsDriveWhichIsEjectedAndFlashed) {
    const uintptr_t unWizard = UpdateTheStationFromItsMenu();
    ASSERT_NE(unWizard, 0u);
    // Its page asks for the station's cable, and offers Cancel.
    ASSERT_EQ(WaitForButtons(unWizard, 1).size(), 1u);
    const Picture_t waiting = m_desktop->Grab(unWizard);
    SavePicture(waiting, "wired_station_waiting_for_the_drive");

    // The station comes up as its drive; the copy takes its time, so that the drive has settled
    // before the eject.
    const auto plugged = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_simulator->AttachBootloaderDrive(k_wiredStation.sName));
    ASSERT_TRUE(WaitForWizardLog("entering state FirmwareWizard_State_BaseStation_WiredProgress"));
    ASSERT_TRUE(WaitForWizardLog("BaseStation Wired Update: delete "));
    WaitForChange(unWizard, waiting, "wired_station_copying");
    ASSERT_TRUE(WaitForWizardLog("entering state FirmwareWizard_State_BaseStation_WiredSuccess"));
    EXPECT_GE(std::chrono::steady_clock::now() - plugged, 5s);

    // The station flashed the whole package, which it does only in the old firmware's place.
    const Json::Value station = Station();
    EXPECT_EQ(JsonGetInt32(station, "drive_ejects"), 1);
    EXPECT_EQ(JsonGetUint64(station, "firmware_version"), k_ulOfferedVersion);
    EXPECT_EQ(JsonGetUint64(station, "drive_flashed_bytes"), PackageImageBytes());
    const auto buttons = WaitForButtons(unWizard, 2);
    ASSERT_EQ(buttons.size(), 2u);
    SavePicture(m_desktop->Grab(unWizard), "wired_station_updated");

    // Done restarts the system, whose tracking sees the version that the station runs now: the
    // overview of the devices, opened afresh, no longer offers it an update.
    m_desktop->ClickAt(unWizard, 1, buttons[1].first, buttons[1].second);
    ASSERT_TRUE(WaitFor([&] { return CountInLog("to 'LumetraSystemState_Ready'.") == 2; }));
    MinimiseHeadsetWindow();
    const auto [unOverview, overview] =
        OpenTheOverviewFromTheMenu(5, "wired_station_overview_after_the_update");
    ASSERT_NE(unOverview, 0u);
    EXPECT_TRUE(WaitForWizardLog("0 Updates scheduled for " + k_wiredStation.sName));
    // The other station, which still runs its old firmware, is the one device still offered.
    EXPECT_TRUE(WaitForWizardLog("1 Updates scheduled for " + k_secondWiredStation.sName));
    EXPECT_EQ(Icon_t::OfStatusApp("icon_warning.png").FindAllIn(overview).size(), 1u);
    EXPECT_EQ(Icon_t::OfStatusApp("green_check.png").FindAllIn(overview).size(), 4u);
}

TEST_F(StatusPanelWiredStation, TwoStationDrivesAtOnceFailTheUpdateWithNothingCopied) {
    ASSERT_TRUE(m_simulator->AttachBootloaderDrive(k_wiredStation.sName));
    ASSERT_TRUE(m_simulator->AttachBootloaderDrive(k_secondWiredStation.sName));
    const uintptr_t unWizard = UpdateTheStationFromItsMenu();
    ASSERT_NE(unWizard, 0u);
    ASSERT_TRUE(WaitForWizardLog("entering state FirmwareWizard_State_BaseStation_WiredFail with "
                                 "FirmwareWizard_Failure_TooManyDrives"));
    EXPECT_EQ(CountInWizardLog("BaseStation Wired Update:"), 0u);
    for (const auto& station : {k_wiredStation, k_secondWiredStation}) {
        EXPECT_EQ(JsonGetInt32(Station(station.sName), "drive_ejects"), 0) << station.sName;
        EXPECT_EQ(JsonGetUint64(Station(station.sName), "firmware_version"),
                  station.ulFirmwareVersion);
    }
    const auto buttons = WaitForButtons(unWizard, 2);
    ASSERT_EQ(buttons.size(), 2u);
    SavePicture(m_desktop->Grab(unWizard), "wired_station_two_drives");
}

TEST_F(StatusPanelWiredStation, RetryAfterAFailedCopyCopiesAgain) {
    // The old firmware cannot be removed from the drive, so nothing is copied onto it.
    ASSERT_TRUE(m_simulator->AttachBootloaderDrive(k_wiredStation.sName));
    const fs::path oldFirmware =
        m_folders.TempPath("root/media/lumetra/") + k_wiredStation.sName + "/firmware.bin";
    fs::remove(oldFirmware);
    fs::create_directories(oldFirmware / "held");
    const uintptr_t unWizard = UpdateTheStationFromItsMenu();
    ASSERT_NE(unWizard, 0u);
    ASSERT_TRUE(WaitForWizardLog("entering state FirmwareWizard_State_BaseStation_WiredFail with "
                                 "FirmwareWizard_Failure_UpdateStepFailed"));
    EXPECT_EQ(CountInWizardLog("copy "), 0u);
    EXPECT_TRUE(WaitFor([&] { return JsonGetInt32(Station(), "drive_ejects") == 1; }))
        << "the drive is ejected all the same";
    EXPECT_EQ(JsonGetUint64(Station(), "firmware_version"), k_wiredStation.ulFirmwareVersion);
    auto buttons = WaitForButtons(unWizard, 2);
    ASSERT_EQ(buttons.size(), 2u);
    SavePicture(m_desktop->Grab(unWizard), "wired_station_copy_failed");

    // Retry looks for the drive again, and writes the update that failed.
    m_desktop->ClickAt(unWizard, 1, buttons[0].first, buttons[0].second);
    ASSERT_TRUE(WaitFor([&] {
        return CountInWizardLog("entering state FirmwareWizard_State_BaseStation_WiredStart") == 2;
    }));
    ASSERT_TRUE(m_simulator->AttachBootloaderDrive(k_wiredStation.sName));
    ASSERT_TRUE(WaitForWizardLog("entering state FirmwareWizard_State_BaseStation_WiredSuccess"));
    EXPECT_EQ(CountInWizardLog("copy "), 1u);
    EXPECT_EQ(JsonGetUint64(Station(), "firmware_version"), k_ulOfferedVersion);
    EXPECT_EQ(JsonGetUint64(Station(), "drive_flashed_bytes"), PackageImageBytes());
}

TEST_F(StatusPanelWiredStation, CancelDuringTheCopyWaitsForItsEnd) {
    const uintptr_t unWizard = UpdateTheStationFromItsMenu();
    ASSERT_NE(unWizard, 0u);
    ASSERT_TRUE(m_simulator->AttachBootloaderDrive(k_wiredStation.sName));
    ASSERT_TRUE(WaitForWizardLog("BaseStation Wired Update: delete "));
    const auto buttons = WaitForButtons(unWizard, 1);
    ASSERT_EQ(buttons.size(), 1u);
    const Picture_t copying = m_desktop->Grab(unWizard);
    m_desktop->ClickAt(unWizard, 1, buttons[0].first, buttons[0].second);

    // The wizard leaves the station's pages only once the copy has ended, ejected and reported.
    ASSERT_TRUE(WaitForWizardLog("entering state FirmwareWizard_State_DeviceOverview"));
    const std::string sLog = ReadFile(m_folders.LogPath("firmware_update.txt"));
    const size_t unEject = sLog.find("BaseStation Wired Update: eject ");
    ASSERT_NE(unEject, std::string::npos) << sLog;
    EXPECT_LT(unEject, sLog.find("entering state FirmwareWizard_State_DeviceOverview"));
    EXPECT_TRUE(WaitFor([&] { return JsonGetInt32(Station(), "drive_ejects") == 1; }));
    EXPECT_EQ(JsonGetUint64(Station(), "firmware_version"), k_ulOfferedVersion);
    EXPECT_FALSE(m_statusPanel->HasExited());
    // The overview of the devices, under the wizard's own title, follows the copy's page.
    WaitForChange(unWizard, copying, "wired_station_canceled_to_the_overview", k_unTitleRows);
}

} // namespace
