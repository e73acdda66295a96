// A station's update from its menu with packages that must not reach its flash: one made for other
// hardware, an empty file and one cut short. Each is refused with a page that says why, and the
// station keeps its firmware; the package the installation should have had then updates it, on
// the page's Retry. The package sits in the null driver's firmware folder of the test's own
// runtime, where the firmware manifest names it, and the radio is the parameter.

#include "desktopstationroom.h"

#include "os/slowdown.h"
#include "support/basestations/stationsimulator.h"
#include "support/waitfor.h"
#include "vrcore/json.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace support;
using namespace std::chrono_literals;

constexpr const char* k_pchPackage = "null/resources/firmware/basestation2_firmware_3005.zip";
constexpr const char* k_pchWizardLog = "firmware_update.txt";

/// Links every entry of FROM into TO, except along ROUTE: there it makes folders of its own, and
/// the route's last part is left for the caller to write.
void LinkAllBut(const fs::path& from, const fs::path& to, const fs::path& route) {
    fs::create_directories(to);
    const fs::path first = *route.begin();
    const fs::path rest = route.lexically_relative(first);
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        if (entry.path().filename() != first)
            fs::create_symlink(entry.path(), to / entry.path().filename());
        else if (rest != ".")
            LinkAllBut(entry.path(), to / first, rest);
    }
}

class StatusPanelStationPackages : public StatusPanelOverEachRadio<StatusPanelInAStationRoom> {
protected:
    void SetUp() override {
        StatusPanelOverEachRadio::SetUp();
        if (IsSkipped())
            return;
        // The drivers of the build, but for the one package that the test writes.
        const fs::path drivers = m_folders.TempPath("runtime/drivers");
        fs::remove(drivers);
        LinkAllBut(RuntimePath("drivers"), drivers, k_pchPackage);
        m_sPackage = (drivers / k_pchPackage).string();
    }

    /// The package the build made, as the installation holds it.
    void WriteTheGoodPackage() const {
        fs::copy_file(RuntimePath(std::string("drivers/") + k_pchPackage), m_sPackage,
                      fs::copy_options::overwrite_existing);
    }

    /// The build's image of the manifest's version, packed for another station's hardware.
    void WriteAPackageForOtherHardware() const {
        fs::remove(m_sPackage);
        const Arguments arguments{BuildPath("testbin/dfutool"),
                                  m_sPackage,
                                  "--version",
                                  "3005",
                                  "--image",
                                  BuildPath("generators/basestation2_firmware_3005.bin"),
                                  "--hardware-id",
                                  std::to_string(0x9000004)};
        ASSERT_EQ(StartProgram(arguments).Wait(), 0);
    }

    /// The first half of the good package, as a download that broke off leaves it.
    void WriteACutPackage() const {
        const std::string sWhole = ReadFile(RuntimePath(std::string("drivers/") + k_pchPackage));
        ASSERT_GT(sWhole.size(), 2u);
        std::ofstream(m_sPackage, std::ios::binary | std::ios::trunc)
            << sWhole.substr(0, sWhole.size() / 2);
    }

    void WriteAnEmptyPackage() const {
        std::ofstream(m_sPackage, std::ios::binary | std::ios::trunc);
    }

    Json::Value Station() { return m_simulator->GetStation(k_nearStation.sName); }

    std::string Named(const char* pchPicture) const {
        return std::string(pchPicture) + "_" + GetParam();
    }

    /// Agrees with the wizard's question to stop the system for the update.
    void AgreeToTheUpdate() {
        const auto [unWizard, wizard] = WaitForWindow("Firmware Update");
        m_unWizard = unWizard;
        ASSERT_NE(unWizard, 0u);
        const auto yes = CentreOf(wizard, k_statusPanelDefaultGreen, wizard.unHeight * 2 / 3);
        ASSERT_TRUE(yes) << "the wizard asks nothing";
        m_desktop->ClickAt(unWizard, 1, yes->first, yes->second);
    }

    /// Once the wizard has failed with that failure one more time than before: the wizard's
    /// window, saved as NAME, and its buttons, of which there are that many.
    std::pair<uintptr_t, std::vector<std::pair<int16_t, int16_t>>>
    WaitForTheRefusal(const char* pchFailure, size_t unBefore, size_t unButtons,
                      const char* pchName) {
        EXPECT_TRUE(WaitFor([&] { return CountRefusals(pchFailure) > unBefore; },
                            120s * os::k_nBuildSlowdown))
            << "no " << pchFailure;
        const uintptr_t unWizard = m_unWizard;
        EXPECT_NE(unWizard, 0u);
        if (!unWizard)
            return {};
        auto buttons = WaitForButtons(unWizard, unButtons);
        EXPECT_EQ(buttons.size(), unButtons) << pchFailure;
        SavePicture(m_desktop->Grab(unWizard), Named(pchName));
        return {unWizard, std::move(buttons)};
    }

    size_t CountRefusals(const char* pchFailure) const {
        return CountInLog(
            std::string("entering state FirmwareWizard_State_BaseStation_WirelessFail with ") +
                pchFailure,
            k_pchWizardLog);
    }

    /// The station runs the firmware it had, under its own address.
    void ExpectTheStationUnchanged() {
        const Json::Value station = Station();
        EXPECT_EQ(JsonGetUint64(station, "firmware_version"), k_nearStation.ulFirmwareVersion)
            << Json_ToCompactString(station);
        EXPECT_FALSE(JsonGetBool(station, "update_mode")) << Json_ToCompactString(station);
    }

    std::string m_sPackage;
    /// The wizard's window, once the user agreed to the update.
    uintptr_t m_unWizard = 0;
};

TEST_P(StatusPanelStationPackages, APackageForOtherHardwareIsRefusedAndTheStationKeepsItsFirmware) {
    ASSERT_NO_FATAL_FAILURE(WriteAPackageForOtherHardware());
    StartStatusPanel();
    ASSERT_NO_FATAL_FAILURE(UpdateTheStationFromItsMenu(Named("package_station_menu")));
    ASSERT_NO_FATAL_FAILURE(AgreeToTheUpdate());
    // The station refuses the package before it takes any of its image, and the user cannot put
    // that right from here: only Cancel is offered.
    const auto [unWizard, buttons] = WaitForTheRefusal(
        "FirmwareWizard_Failure_WirelessUpdateVersionRejected", 0, 1, "package_other_hardware");
    ASSERT_EQ(buttons.size(), 1u);
    const Json::Value station = Station();
    EXPECT_EQ(JsonGetUint64(station, "firmware_version"), k_nearStation.ulFirmwareVersion)
        << Json_ToCompactString(station);
    EXPECT_EQ(JsonGetUint32(station, "received_bytes"), 0u) << Json_ToCompactString(station);
    const size_t unExits = CountInLog("Exiting Firmware Update", k_pchWizardLog);
    m_desktop->ClickAt(unWizard, 1, buttons[0].first, buttons[0].second);
    EXPECT_TRUE(
        WaitFor([&] { return CountInLog("Exiting Firmware Update", k_pchWizardLog) > unExits; }));
}

TEST_P(StatusPanelStationPackages, AnEmptyAndACutPackageAreRefusedAndRetryThenTakesTheGoodOne) {
    WriteAnEmptyPackage();
    StartStatusPanel();
    ASSERT_NO_FATAL_FAILURE(UpdateTheStationFromItsMenu(Named("package_station_menu")));
    ASSERT_NO_FATAL_FAILURE(AgreeToTheUpdate());
    // An empty file never goes over the air; Retry tries the file again.
    auto [unWizard, buttons] =
        WaitForTheRefusal("FirmwareWizard_Failure_BinEmpty", 0, 2, "package_empty");
    ASSERT_EQ(buttons.size(), 2u);
    ExpectTheStationUnchanged();
    const size_t unBegins = JsonGetArray(Station(), "update_begins").size();
    const size_t unGattWrites = JsonGetArray(Station(), "gatt_writes").size();

    // Nor does a package cut short: the radio cannot read it.
    WriteACutPackage();
    const char* pchDamaged = "FirmwareWizard_Failure_BinDamaged";
    m_desktop->ClickAt(unWizard, 1, buttons[0].first, buttons[0].second);
    std::tie(unWizard, buttons) = WaitForTheRefusal(pchDamaged, 0, 2, "package_cut");
    ASSERT_EQ(buttons.size(), 2u);
    ExpectTheStationUnchanged();
    EXPECT_EQ(JsonGetArray(Station(), "update_begins").size(), unBegins);
    EXPECT_EQ(JsonGetArray(Station(), "gatt_writes").size(), unGattWrites);

    // With the right package in place, Retry updates the station.
    WriteTheGoodPackage();
    m_desktop->ClickAt(unWizard, 1, buttons[0].first, buttons[0].second);
    EXPECT_TRUE(WaitFor(
        [&] {
            return CountInLog("entering state FirmwareWizard_State_BaseStation_WirelessSuccess",
                              k_pchWizardLog) > 0;
        },
        120s * os::k_nBuildSlowdown));
    const Json::Value station = Station();
    EXPECT_EQ(JsonGetUint64(station, "firmware_version"), 3005u) << Json_ToCompactString(station);
    EXPECT_FALSE(JsonGetBool(station, "update_mode"));
    EXPECT_EQ(CountRefusals(pchDamaged), 1u);
    // The success page offers more updates and Done.
    EXPECT_EQ(WaitForButtons(m_unWizard, 2).size(), 2u);
    SavePicture(m_desktop->Grab(m_unWizard), Named("package_good"));
}

INSTANTIATE_TEST_SUITE_P(Radios, StatusPanelStationPackages,
                         ::testing::Values("external", "linkbox"),
                         [](const auto& radio) { return std::string(radio.param); });

} // namespace
