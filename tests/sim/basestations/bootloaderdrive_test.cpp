// The first-generation station's bootloader drive as the station simulator makes it below a
// system root, and what the station does when the drive is ejected.

#include "basestations/protocol/stationprotocol.h"
#include "support/basestations/stationsimulator.h"
#include "support/privatefolders.h"
#include "support/waitfor.h"

#include "vrcore/json.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

const basestations::StationConfiguration_t k_firstGeneration{.sName = "FSX-0012AB34",
                                                             .sAddress = "C0FFEE001234",
                                                             .nGeneration = 1,
                                                             .ulHardwareId = 0x9000006,
                                                             .nRssi = -58,
                                                             .ulFirmwareVersion = 436,
                                                             .ulRadioVersion = 12};

class BootloaderDrive : public ::testing::Test, public support::CPrivateFolders {
protected:
    void SetUp() override {
        SetVariable("LUMETRA_SYSTEM_ROOT", TempPath("root"));
        m_simulator.emplace(std::vector{k_firstGeneration}, ConfigPath("stations"),
                            TempPath("stations"));
    }
    bool Attach() { return m_simulator->AttachBootloaderDrive(k_firstGeneration.sName); }
    /// What the status app's wired update does: the old file goes, unless it is kept, the package
    /// comes, the eject request is left for the device.
    void CopyAndEject(const std::vector<uint8_t>& package, bool bKeepOldFirmware = false) {
        const std::string sMount = TempPath("root/media/lumetra/" + k_firstGeneration.sName);
        if (!bKeepOldFirmware)
            fs::remove(sMount + "/firmware.bin");
        support::WriteFile(
            sMount + "/firmware2.bin",
            std::string_view(reinterpret_cast<const char*>(package.data()), package.size()));
        support::WriteFile(TempPath("root/run/lumetra/eject/sdb1"), sMount + "\n");
    }
    std::optional<support::CStationSimulator> m_simulator;
};

TEST_F(BootloaderDrive, ShowsAsALabelledMountedDriveHoldingTheFirmware) {
    ASSERT_TRUE(Attach());
    const fs::path link = TempPath("root/dev/disk/by-label/CRP\\x20DISABLD");
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link).string(), "../../sdb1");
    EXPECT_EQ(support::ReadFile(TempPath("root/run/udev/data/b8:17")),
              "E:ID_FS_TYPE=vfat\nE:ID_FS_LABEL_ENC=CRP\\x20DISABLD\n");
    const std::string sMount = TempPath("root/media/lumetra/" + k_firstGeneration.sName);
    EXPECT_NE(support::ReadFile(TempPath("root/proc/self/mountinfo"))
                  .find(" / " + sMount + " rw,nosuid,nodev - vfat /dev/sdb1 rw\n"),
              std::string::npos);
    const std::string sFirmware = support::ReadFile(sMount + "/firmware.bin");
    const auto header = basestations::ParseFirmwarePackage(
        std::span(reinterpret_cast<const uint8_t*>(sFirmware.data()), sFirmware.size()));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->unVersion, k_firstGeneration.ulFirmwareVersion);
    EXPECT_FALSE(Attach()) << "one drive per station";
}

TEST_F(BootloaderDrive, TheEjectFlashesACopiedPackageAndTheDriveGoes) {
    struct Case_t {
        const char* pchName;
        bool bDamaged;
        bool bBesideTheOldFirmware;
        uint64_t ulExpectedVersion;
    };
    const Case_t cases[] = {{"whole package", false, false, 437},
                            {"damaged package", true, false, 437},
                            {"beside the old firmware", false, true, 437}};
    uint64_t ulVersion = k_firstGeneration.ulFirmwareVersion;
    int nEjects = 0;
    for (const Case_t& testCase : cases) {
        ASSERT_TRUE(Attach()) << testCase.pchName;
        std::vector<uint8_t> package = basestations::MakeFirmwarePackage(
            static_cast<uint32_t>(ulVersion + 1), std::vector<uint8_t>(10000, 0x3C));
        if (testCase.bDamaged)
            package[100] ^= 0xFF;
        CopyAndEject(package, testCase.bBesideTheOldFirmware);
        ++nEjects;
        EXPECT_TRUE(support::WaitFor([&] {
            return JsonGetInt32(m_simulator->GetStation(k_firstGeneration.sName), "drive_ejects") ==
                   nEjects;
        })) << testCase.pchName;
        const Json::Value station = m_simulator->GetStation(k_firstGeneration.sName);
        EXPECT_EQ(JsonGetUint64(station, "firmware_version"), testCase.ulExpectedVersion)
            << testCase.pchName;
        EXPECT_FALSE(JsonGetBool(station, "drive_attached"));
        EXPECT_FALSE(fs::exists(TempPath("root/dev/disk/by-label/CRP\\x20DISABLD")));
        EXPECT_FALSE(fs::exists(TempPath("root/run/lumetra/eject/sdb1")));
        ulVersion = testCase.ulExpectedVersion;
    }
}

TEST_F(BootloaderDrive, FirstGenerationUpdatesByRadioCheckTheNonceAndThePackage) {
    const auto package = basestations::MakeFirmwarePackage(500, std::vector<uint8_t>(2000, 0x11));
    support::WriteFile(
        TempPath("whole.fwpkg"),
        std::string_view(reinterpret_cast<const char*>(package.data()), package.size()));
    support::WriteFile(TempPath("cut.fwpkg"),
                       std::string_view(reinterpret_cast<const char*>(package.data()), 1000));
    struct Case_t {
        const char* pchComponent;
        uint32_t unNonce;
        const char* pchFile;
        const char* pchStatus;
        const char* pchVersion;
        uint64_t ulVersion;
    };
    const Case_t cases[] = {
        {"mcu", 0x0012AB35, "whole.fwpkg", basestations::k_pchStatusNoDevice, "firmware_version",
         436},
        {"mcu", 0x0012AB34, "cut.fwpkg", basestations::k_pchStatusInvalid, "firmware_version", 436},
        {"mcu", 0x0012AB34, "whole.fwpkg", basestations::k_pchStatusOk, "firmware_version", 500},
        {"radio", 0x0012AB34, "whole.fwpkg", basestations::k_pchStatusOk, "radio_version", 500},
    };
    for (const Case_t& testCase : cases) {
        Json::Value request;
        request["op"] = "fota";
        request["component"] = testCase.pchComponent;
        request["nonce"] = testCase.unNonce;
        request["path"] = TempPath(testCase.pchFile);
        auto link = basestations::CStationLink::Connect(support::k_patience);
        ASSERT_TRUE(link.has_value());
        const auto answer = link->Request(request, support::k_patience);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(JsonGetString(*answer, "status"), testCase.pchStatus) << testCase.pchFile;
        EXPECT_EQ(
            JsonGetUint64(m_simulator->GetStation(k_firstGeneration.sName), testCase.pchVersion),
            testCase.ulVersion)
            << testCase.pchComponent << " " << testCase.pchFile;
    }
}

} // namespace
