// A station's update from its menu with packages that must not reach its flash: one made for other
// hardware, an empty file, one cut short and one whose image was damaged after it was packed.
// Each is refused with a page that says why, and the station keeps its firmware; the package the
// installation should have had then updates it, on the page's Retry, and the wizard says so once
// the station reports the new version. The package sits in the null driver's firmware folder of
// the test's own runtime, where the firmware manifest names it, and the radio is the parameter.

#include "desktopstationroom.h"

#include "os/slowdown.h"
#include "support/basestations/stationsimulator.h"
#include "support/waitfor.h"
#include "vrcore/json.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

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

/// Every entry of the zip archive FROM, by name, in the archive's order.
std::vector<std::pair<std::string, std::string>> ReadZipEntries(const std::string& sFrom) {
    std::vector<std::pair<std::string, std::string>> entries;
    unzFile pZip = unzOpen64(sFrom.c_str());
    if (!pZip)
        return entries;
    for (int nResult = unzGoToFirstFile(pZip); nResult == UNZ_OK; nResult = unzGoToNextFile(pZip)) {
        std::array<char, 260> name{};
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(pZip, &info, name.data(), name.size(), nullptr, 0, nullptr,
                                    0) != UNZ_OK ||
            unzOpenCurrentFile(pZip) != UNZ_OK)
            break;
        std::string sData(info.uncompressed_size, '\0');
        const int nRead =
            unzReadCurrentFile(pZip, sData.data(), static_cast<unsigned>(sData.size()));
        const bool bWhole =
            unzCloseCurrentFile(pZip) == UNZ_OK && nRead == static_cast<int>(sData.size());
        if (!bWhole)
            break;
        entries.emplace_back(name.data(), std::move(sData));
    }
    unzClose(pZip);
    return entries;
}

bool WriteZipEntries(const std::string& sTo,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile pZip = zipOpen64(sTo.c_str(), APPEND_STATUS_CREATE);
    if (!pZip)
        return false;
    bool bWritten = true;
    for (const auto& [sName, sData] : entries) {
        zip_fileinfo info{};
        bWritten = bWritten &&
                   zipOpenNewFileInZip64(pZip, sName.c_str(), &info, nullptr, 0, nullptr, 0,
                                         nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
                   zipWriteInFileInZip(pZip, sData.data(), static_cast<unsigned>(sData.size())) ==
                       ZIP_OK &&
                   zipCloseFileInZip(pZip) == ZIP_OK;
    }
    return zipClose(pZip, nullptr) == ZIP_OK && bWritten;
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

    /// The build's image of the manifest's version, packed as that version for that hardware.
    void WriteAPackage(uint32_t unVersion, uint64_t ulHardwareId) const {
        fs::remove(m_sPackage);
        const Arguments arguments{BuildPath("testbin/dfutool"),
                                  m_sPackage,
                                  "--version",
                                  std::to_string(unVersion),
                                  "--image",
                                  BuildPath("generators/basestation2_firmware_3005.bin"),
                                  "--hardware-id",
                                  std::to_string(ulHardwareId)};
        ASSERT_EQ(StartProgram(arguments).Wait(), 0);
    }

    /// For another station's hardware.
    void WriteAPackageForOtherHardware() const { WriteAPackage(3005, 0x9000004); }

    /// The first half of the good package, as a download that broke off leaves it.
    void WriteACutPackage() const {
        const std::string sWhole = ReadFile(RuntimePath(std::string("drivers/") + k_pchPackage));
        ASSERT_GT(sWhole.size(), 2u);
        std::ofstream(m_sPackage, std::ios::binary | std::ios::trunc)
            << sWhole.substr(0, sWhole.size() / 2);
    }

    /// The good package with one byte in the middle of its image flipped, as a download damaged
    /// before it was unpacked and packed again leaves it: the archive holds together, but its
    /// image is no longer the one that the init packet beside it announces to the station.
    void WriteAPackageWithADamagedImage() const {
        auto entries = ReadZipEntries(RuntimePath(std::string("drivers/") + k_pchPackage));
        Json::Value manifest;
        for (const auto& [sName, sData] : entries) {
            if (sName == "manifest.json") {
                ASSERT_EQ(Json_ParseString(sData, manifest), JsonResult_Ok);
            }
        }
        const std::string sImage =
            JsonGetString(JsonMember(JsonMember(manifest, "manifest"), "application"), "bin_file");
        bool bFlipped = false;
        for (auto& [sName, sData] : entries) {
            if (sName != sImage || sData.empty())
                continue;
            sData[sData.size() / 2] = static_cast<char>(sData[sData.size() / 2] ^ 0x5A);
            bFlipped = true;
        }
        ASSERT_TRUE(bFlipped) << "the package holds no image named " << sImage;
        fs::remove(m_sPackage);
        ASSERT_TRUE(WriteZipEntries(m_sPackage, entries));
    }

    void WriteAnEmptyPackage() const {
        std::ofstream(m_sPackage, std::ios::binary | std::ios::trunc);
    }

    Json::Value Station() { return m_simulator->GetStation(k_nearStation.sName); }

    std::string Named(const char* pchPicture) const {
        return std::string(pchPicture) + "_" + GetParam();
    }

    /// Agrees to the update of the station, from its menu in a status app started for it.
    void StartTheUpdate() {
        StartStatusPanel();
        ASSERT_NO_FATAL_FAILURE(UpdateTheStationFromItsMenu(Named("package_station_menu")));
        ASSERT_NO_FATAL_FAILURE(AgreeToTheUpdate());
    }

    /// Puts the good package in place and clicks the failure page's Retry: the station is
    /// updated, the wizard says so only once the restarted station reports the manifest's
    /// version, and its success page, saved as NAME, offers more updates and Done.
    void ExpectRetryToUpdateWithTheGoodPackage(uintptr_t unWizard,
                                               std::pair<int16_t, int16_t> retry,
                                               const char* pchName) {
        WriteTheGoodPackage();
        m_desktop->ClickAt(unWizard, 1, retry.first, retry.second);
        EXPECT_TRUE(WaitFor(
            [&] {
                return CountInLog("entering state FirmwareWizard_State_BaseStation_WirelessSuccess",
                                  k_pchWizardLog) > 0;
            },
            120s * os::k_nBuildSlowdown));
        const Json::Value station = Station();
        EXPECT_EQ(JsonGetUint64(station, "firmware_version"), 3005u)
            << Json_ToCompactString(station);
        EXPECT_FALSE(JsonGetBool(station, "update_mode"));
        EXPECT_EQ(CountInLog("runs version 3005 after its update, of 3005 (read)", k_pchWizardLog),
                  1u);
        EXPECT_EQ(WaitForButtons(m_unWizard, 2).size(), 2u);
        SavePicture(m_desktop->Grab(m_unWizard), Named(pchName));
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
    ASSERT_NO_FATAL_FAILURE(StartTheUpdate());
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
    ASSERT_NO_FATAL_FAILURE(StartTheUpdate());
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
    ExpectRetryToUpdateWithTheGoodPackage(unWizard, buttons[0], "package_good");
    EXPECT_EQ(CountRefusals(pchDamaged), 1u);
}

TEST_P(StatusPanelStationPackages, AStationRefusesADamagedImageAndRetryThenTakesTheGoodOne) {
    ASSERT_NO_FATAL_FAILURE(WriteAPackageWithADamagedImage());
    ASSERT_NO_FATAL_FAILURE(StartTheUpdate());
    // The whole image goes over the air; the station finds that it is not the announced one,
    // keeps it out of its flash and waits in its update mode. Retry tries the file again.
    auto [unWizard, buttons] =
        WaitForTheRefusal("FirmwareWizard_Failure_BinDamaged", 0, 2, "package_damaged_image");
    ASSERT_EQ(buttons.size(), 2u);
    Json::Value station = Station();
    EXPECT_EQ(JsonGetUint64(station, "firmware_version"), k_nearStation.ulFirmwareVersion)
        << Json_ToCompactString(station);
    EXPECT_TRUE(JsonGetBool(station, "update_mode")) << Json_ToCompactString(station);
    const size_t unBegins = JsonGetArray(station, "update_begins").size();
    EXPECT_GT(unBegins, 0u) << "the image never went to the station";

    ExpectRetryToUpdateWithTheGoodPackage(unWizard, buttons[0], "package_good_after_damaged");
    EXPECT_GT(JsonGetArray(Station(), "update_begins").size(), unBegins)
        << "Retry sent nothing to the station";
}

TEST_P(StatusPanelStationPackages, AnUpdateThatBringsAnotherVersionThanTheManifestsIsNoSuccess) {
    // A package that says it holds 3004, where the manifest that names it promises 3005.
    ASSERT_NO_FATAL_FAILURE(WriteAPackage(3004, k_nearStation.ulHardwareId));
    ASSERT_NO_FATAL_FAILURE(StartTheUpdate());
    // The station takes it and restarts with it; the wizard reads what it runs and says that
    // it is not the version the update was for, with Retry beside Cancel.
    const auto [unWizard, buttons] = WaitForTheRefusal(
        "FirmwareWizard_Failure_WirelessUpdateNotTaken", 0, 2, "package_other_version");
    EXPECT_EQ(buttons.size(), 2u);
    const Json::Value station = Station();
    EXPECT_EQ(JsonGetUint64(station, "firmware_version"), 3004u) << Json_ToCompactString(station);
    EXPECT_FALSE(JsonGetBool(station, "update_mode"));
    EXPECT_EQ(CountInLog("runs version 3004 after its update, of 3005 (read)", k_pchWizardLog), 1u);
    EXPECT_EQ(CountInLog("entering state FirmwareWizard_State_BaseStation_WirelessSuccess",
                         k_pchWizardLog),
              0u);
}

INSTANTIATE_TEST_SUITE_P(Radios, StatusPanelStationPackages,
                         ::testing::Values("external", "linkbox"),
                         [](const auto& radio) { return std::string(radio.param); });

} // namespace
