/*
 * Exercises the care of a USB dongle, from its driver install and registry settings to the network
 * facts, against a private folder tree instead of the real machine. The fixture points the system
 * root, PATH and the runtime folder at that tree; PlugIn, InstallDriver and Tool then lay out
 * devices, registry values and fake programs. Maintenance() builds the object under test from the
 * current settings, and its questions are answered from a file that can change between calls.
 * Outcomes are read from the captured log, the files the programs wrote and the titles asked.
 */
#include "tethra/driver_tethra/session/trldongledriver.h"
#include "tethra/driver_tethra/session/trldonglemaintenance.h"
#include "tethra/driver_tethra/session/trlnetworkinfo.h"
#include "tethra/driver_tethra/session/trlusbdevices.h"
#include "vrcommon/linkdongle/networkdriverkeys.h"

#include "support/logcapture.h"
#include "support/privatefolders.h"
#include "tethra/devices/fakes/fakedevicesession.h"
#include "vrcore/registry.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

/// Answers each question from a file the test writes: "yes" or anything else. Keeps the titles
/// it was asked.
class CAnsweringQuestionBox final : public ITRLQuestionBox {
public:
    explicit CAnsweringQuestionBox(std::string sAnswerFile)
        : m_sAnswerFile(std::move(sAnswerFile)) {}

    bool AskYesNo(const std::string& sTitle, const std::string&) override {
        asked.push_back(sTitle);
        // Read anew at each question and compared whole: a missing file, or "yes" followed by a
        // line break, counts as no.
        return support::ReadFile(m_sAnswerFile) == "yes";
    }

    std::vector<std::string> asked;

private:
    std::string m_sAnswerFile;
};

class DongleMaintenance : public testing::Test, public support::CPrivateFolders {
public:
    DongleMaintenance() {
        // Device and network lookups are redirected to this root. Its USB folder starts empty, so
        // no dongle is plugged in until a test says so.
        SetVariable("LUMETRA_SYSTEM_ROOT", TempPath("root"));
        fs::create_directories(TempPath("root/sys/bus/usb/devices"));
        support::WriteFile(TempPath("resources/dongle/tethradongle.inf"), "[Version]\n");
        // The prompt's stand-in, and the tools it runs, come first in PATH.
        fs::create_directories(TempPath("path"));
        fs::create_symlink(support::BuildPath("testbin/elevate"), TempPath("path/pkexec"));
        // The test's folder comes first, so programs written there win over installed ones. The
        // system folders remain for the commands the scripts use, such as cat and cp.
        SetVariable("PATH", TempPath("path") + ":/usr/bin:/bin");
        SetVariable("ELEVATE_RECORD", TempPath("elevated"));
        fs::create_directories(TempPath("runtime/bin/linux64"));
        SetVariable("VR_OVERRIDE", TempPath("runtime"));
    }

    // Each call makes a new object with its own record of having checked, and takes the settings
    // as they are now, so call it after replacing m_pSettings. The two delays are cut to a
    // millisecond to keep the tests quick.
    TRLDongleMaintenance Maintenance() {
        return TRLDongleMaintenance({.settings = *m_pSettings,
                                     .questions = m_questions,
                                     .resolveResource =
                                         [this](const std::string& sResource) {
                                             return TempPath("resources") +
                                                    sResource.substr(std::strlen("{tethra}"));
                                         },
                                     .installDelay = std::chrono::milliseconds(1),
                                     .rescanDelay = std::chrono::milliseconds(1)});
    }

    // Lays out a device the way sysfs shows it, with ids as four lowercase hex digits and a line
    // break: 0x0BDA becomes "0bda". The buffer of 8 has room for these 5 characters and the
    // terminator.
    void PlugIn(const std::string& sAddress, uint16_t usVendorId, uint16_t usProductId) {
        const std::string sFolder = TempPath("root/sys/bus/usb/devices/" + sAddress);
        char chId[8];
        std::snprintf(chId, sizeof(chId), "%04x\n", usVendorId);
        support::WriteFile(sFolder + "/idVendor", chId);
        std::snprintf(chId, sizeof(chId), "%04x\n", usProductId);
        support::WriteFile(sFolder + "/idProduct", chId);
        support::WriteFile(sFolder + "/authorized", "1\n");
    }

    // The key is derived from the two ids, so they must equal those given to PlugIn if the driver
    // is to be found for that device.
    static void InstallDriver(uint16_t usVendorId, uint16_t usProductId, const char* pchVersion) {
        const std::string sKey = TRLUsbDeviceKey(usVendorId, usProductId);
        ASSERT_TRUE(RegistrySetValue(sKey, "DriverDesc", "Dongle Wireless LAN"));
        ASSERT_TRUE(RegistrySetValue(sKey, "Mfg", "Dongle Maker"));
        ASSERT_TRUE(RegistrySetValue(sKey, "ProviderName", "Dongle Maker"));
        ASSERT_TRUE(RegistrySetValue(sKey, "DriverVersion", pchVersion));
    }

    /// A program in PATH that ends with the code, after the shell lines given.
    void Tool(const std::string& sPath, int nExitCode, const std::string& sLines = {}) {
        support::WriteFile(sPath,
                           "#!/bin/sh\n" + sLines + "\nexit " + std::to_string(nExitCode) + "\n");
        chmod(sPath.c_str(), 0755);
    }

    std::unique_ptr<fakes::CSettings> m_pSettings = std::make_unique<fakes::CSettings>();
    CAnsweringQuestionBox m_questions{TempPath("answer")};
    support::CLogCapture m_log;
};

TEST_F(DongleMaintenance, TheDriverCheckOffersAnInstallOnlyWhereOneIsNeeded) {
    struct Case_t {
        const char* pchName;
        std::function<void(DongleMaintenance&)> arrange;
        bool bOffered;
        std::vector<std::string> lines;
    };
    // The current version ends in 2025, so 2024 in the last part is already out of date. A dongle
    // that shows just its driver disc leads to an offer too. Settings that prevent updates, or a
    // missing driver file, rule the offer out.
    const Case_t k_cases[] = {
        {"a current driver",
         [](DongleMaintenance& test) {
             test.PlugIn("1-4", 0x0BDA, 0xC832);
             InstallDriver(0x0BDA, 0xC832, "5.26.1219.2025");
         },
         false,
         {"Dongle found connected.", "Found installed dongle device.",
          "Version:      v5.26.1219.2025", "Dongle driver is latest."}},
        {"an old driver",
         [](DongleMaintenance& test) {
             test.PlugIn("1-4", 0x0BDA, 0xC832);
             InstallDriver(0x0BDA, 0xC832, "5.26.1219.2024");
         },
         true,
         {"Dongle driver is out of date."}},
        {"only the driver disc",
         [](DongleMaintenance& test) { test.PlugIn("2-1", 0x0BDA, 0x1A2B); },
         true,
         {"No dongle driver found.", "Dongle mass storage device found connected.",
          "No dongle driver installed. Requesting driver install."}},
        {"updates prevented",
         [](DongleMaintenance& test) {
             test.PlugIn("1-4", 0x2432, 0x2432);
             test.m_pSettings->Set("driver_tethra", "preventDongleDriverUpdate", true);
         },
         false,
         {"Not updating dongle driver (prevented by settings)",
          "Warning: No dongle driver found + not installing a driver."}},
        {"no dongle",
         [](DongleMaintenance&) {},
         false,
         {"No dongle device. Skipping driver check."}},
        {"no driver file",
         [](DongleMaintenance& test) {
             test.PlugIn("1-4", 0x0BDA, 0xC832);
             fs::remove(test.TempPath("resources/dongle/tethradongle.inf"));
         },
         false,
         {}},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.pchName);
        // The cases share one folder tree, so devices, registry, driver file and settings are all
        // put back before each. Otherwise a driver installed by one case would still be there for
        // the next.
        fs::remove_all(TempPath("root/sys/bus/usb/devices"));
        fs::create_directories(TempPath("root/sys/bus/usb/devices"));
        fs::remove(GetRegistryFilePath());
        support::WriteFile(TempPath("resources/dongle/tethradongle.inf"), "[Version]\n");
        m_pSettings = std::make_unique<fakes::CSettings>();
        test.arrange(*this);
        // A capture of its own, so lines logged by earlier cases cannot satisfy this one.
        support::CLogCapture log;
        TRLDongleMaintenance maintenance = Maintenance();
        EXPECT_EQ(maintenance.CheckForMissingDrivers(), test.bOffered);
        size_t unAt = 0;
        for (const std::string& sLine : test.lines) {
            // The search goes on from the last hit, so the lines have to appear in the listed
            // order.
            unAt = log.Text().find(sLine, unAt);
            EXPECT_NE(unAt, std::string::npos) << sLine;
        }
        // Once in the process, however often the driver looks.
        EXPECT_FALSE(maintenance.CheckForMissingDrivers());
    }
}

TEST_F(DongleMaintenance, AFailedInstallIsReportedWithTheToolsExitCode) {
    PlugIn("2-1", 0x0BDA, 0x1A2B);
    // Without this answer the install would be cancelled before the tool ran.
    support::WriteFile(TempPath("answer"), "yes");
    // A default stop token has no source behind it, so a stop is never requested.
    std::stop_token stop;
    struct Case_t {
        const char* pchName;
        std::function<void()> arrange;
        const char* pchExpected;
    };
    // The cases build on each other, so their order matters: the tool written by the first is
    // still there when the second declines the prompt, and the third withdraws the refusal and
    // removes the tool.
    const Case_t k_cases[] = {
        {"the tool fails", [&] { Tool(TempPath("path/pnputil"), 3); },
         "Driver install failed with error code 3"},
        {"the person declines the prompt",
         [&] {
             support::WriteFile(TempPath("decline"), "");
             SetVariable("ELEVATE_DECLINE", TempPath("decline"));
         },
         "Driver install failed with error code 126"},
        {"no such tool",
         [&] {
             SetVariable("ELEVATE_DECLINE", std::nullopt);
             fs::remove(TempPath("path/pnputil"));
         },
         "Driver install failed with error code 127"},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.pchName);
        test.arrange();
        support::CLogCapture log;
        Maintenance().InstallDongleDriver(stop);
        EXPECT_THAT(log.Text(), HasSubstr(test.pchExpected));
        EXPECT_THAT(log.Text(), Not(HasSubstr("completed successfully")));
    }
}

TEST_F(DongleMaintenance, AnInstallRunsTheToolWithTheDriverFileAndRestartsTheDongle) {
    PlugIn("2-1", 0x0BDA, 0x1A2B);
    Tool(TempPath("path/pnputil"), 0,
         "echo \"$@\" > " + TempPath("pnputil.args") + "\ncat " +
             TempPath("root/sys/bus/usb/devices/2-1/authorized") + " > /dev/null");
    std::stop_token stop;
    // The answer file does not exist yet, so this first run counts as a refusal and the arguments
    // file stays unwritten.
    Maintenance().InstallDongleDriver(stop);
    EXPECT_TRUE(m_log.Contains("Driver install cancelled by the user."));
    EXPECT_EQ(support::ReadFile(TempPath("pnputil.args")), "");

    support::WriteFile(TempPath("answer"), "yes");
    // Emptied, so the "1" read at the end must have been written by the restart after the install.
    support::WriteFile(TempPath("root/sys/bus/usb/devices/2-1/authorized"), "");
    Maintenance().InstallDongleDriver(stop);
    EXPECT_EQ(support::ReadFile(TempPath("pnputil.args")),
              "/install /add-driver " + TempPath("resources/dongle/tethradongle.inf") + "\n");
    EXPECT_THAT(m_questions.asked, ElementsAre("Tethra Driver Install", "Tethra Driver Install"));
    EXPECT_TRUE(m_log.Contains("Driver install completed successfully."));
    EXPECT_TRUE(m_log.Contains("Dongle driver install completed."));
    EXPECT_EQ(support::ReadFile(TempPath("root/sys/bus/usb/devices/2-1/authorized")), "1\n");
}

TEST_F(DongleMaintenance, OnlyDongleKeysWithABadSettingAreListed) {
    const std::string sClass = k_pchNetworkClassKey;
    // Of five keys one qualifies: 0001 is the dongle with the value 1. In 0002 the value is
    // already 0, 0003 lacks it, 0004 belongs to other hardware, and 0005 has it just in a subkey,
    // with no ComponentId.
    ASSERT_TRUE(RegistrySetValue(sClass + "\\0001", "ComponentId", "USB\\VID_2432&PID_2432"));
    ASSERT_TRUE(RegistrySetValue(sClass + "\\0001", "CoreAMSDU", "1"));
    ASSERT_TRUE(RegistrySetValue(sClass + "\\0002", "ComponentId", "USB\\VID_2432&PID_2432"));
    ASSERT_TRUE(RegistrySetValue(sClass + "\\0002", "CoreAMSDU", "0"));
    ASSERT_TRUE(RegistrySetValue(sClass + "\\0003", "ComponentId", "USB\\VID_2432&PID_2432"));
    ASSERT_TRUE(RegistrySetValue(sClass + "\\0004", "ComponentId", "PCI\\VEN_8086"));
    ASSERT_TRUE(RegistrySetValue(sClass + "\\0004", "CoreAMSDU", "1"));
    ASSERT_TRUE(RegistrySetValue(sClass + "\\0005\\Ndi", "CoreAMSDU", "1"));
    EXPECT_THAT(FindNetworkDriverKeysToFix(), ElementsAre(sClass + "\\0001"));
    EXPECT_TRUE(m_log.Contains("Did not find registry value inside key, this is probably fine."));
    EXPECT_TRUE(m_log.Contains("Registry value is already good"));
}

TEST_F(DongleMaintenance, TheMaintenanceToolsResultIsRead) {
    const std::string sTool = TempPath("runtime/bin/linux64/usbscrub");
    Tool(sTool, 5);
    EXPECT_EQ(TRLDongleMaintenance::RunUsbScrub({"fixtethradriverregistry"}), 5);
    // The shell line empties the log file. A tool that exits with 0 but leaves no text there gives
    // -2 when the caller asked for the log.
    Tool(sTool, 0, ": > " + LogPath("usbscrub.log"));
    std::string sLog;
    EXPECT_EQ(TRLDongleMaintenance::RunUsbScrub({"listdevices"}, &sLog), -2);
    EXPECT_TRUE(m_log.Contains("succeeded, but log file was empty"));
    Tool(sTool, 0, "echo \"$1\" > " + LogPath("usbscrub.log"));
    EXPECT_EQ(TRLDongleMaintenance::RunUsbScrub({"listdevices"}, &sLog), 0);
    EXPECT_EQ(sLog, "listdevices\n");
}

TEST_F(DongleMaintenance, TheRepairHasTheToolFixTheKeysAndChecksItsWork) {
    const std::string sKey = std::string(k_pchNetworkClassKey) + "\\0007";
    ASSERT_TRUE(RegistrySetValue(sKey, "ComponentId", "USB\\VID_2432&PID_2432"));
    ASSERT_TRUE(RegistrySetValue(sKey, "CoreAMSDU", "0"));
    // The registry file is saved while the value is good, and the value is then made bad again.
    // The fake tool does its repair by copying this file back.
    fs::copy_file(GetRegistryFilePath(), TempPath("fixed.json"));
    ASSERT_TRUE(RegistrySetValue(sKey, "CoreAMSDU", "1"));
    support::WriteFile(TempPath("answer"), "yes");
    Tool(TempPath("runtime/bin/linux64/usbscrub"), 0,
         "[ \"$1\" = fixtethradriverregistry ] && cp " + TempPath("fixed.json") + " " +
             GetRegistryFilePath());
    std::stop_token stop;
    Maintenance().RepairNetworkDriverSettings(stop);
    EXPECT_THAT(m_questions.asked, ElementsAre("Tethra Driver Settings"));
    EXPECT_TRUE(m_log.Contains("[tethra] Found 1 driver class keys to update."));
    EXPECT_TRUE(m_log.Contains("Confirmed all dongle driver entries had their settings updated"));

    // A tool that leaves the key as it was is found out.
    ASSERT_TRUE(RegistrySetValue(sKey, "CoreAMSDU", "1"));
    // Exit code 0 without any change. Success is judged by a second scan of the registry and not
    // by the tool's word; 1/1 says that one key of one is still bad.
    Tool(TempPath("runtime/bin/linux64/usbscrub"), 0);
    Maintenance().RepairNetworkDriverSettings(stop);
    EXPECT_TRUE(m_log.Contains("Not all dongle driver entries had their settings updated "
                               "correctly. 1/1"));
}

TEST_F(DongleMaintenance, ARepairWithoutBadKeysEndsAfterItsScans) {
    std::stop_token stop;
    Maintenance().RepairNetworkDriverSettings(stop);
    EXPECT_TRUE(m_log.Contains("Did not find network device class keys to update."));
    EXPECT_THAT(m_questions.asked, IsEmpty());
}

TEST_F(DongleMaintenance, NetworkFactsComeFromTheAdapterAndTheNeighbourTable) {
    support::WriteFile(TempPath("root/sys/class/net/wlp2s0/address"), "a4:c3:f0:11:22:33\n");
    // The presence of this folder marks the adapter as wireless; eno1 has none and is reported as
    // not wireless.
    fs::create_directories(TempPath("root/sys/class/net/wlp2s0/wireless"));
    support::WriteFile(TempPath("root/sys/class/net/eno1/address"), "00:1b:21:aa:bb:cc\n");
    support::WriteFile(
        TempPath("root/proc/net/arp"),
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.168.1.1      0x1         0x2         f4:92:bf:01:02:03     *        wlp2s0\n"
        "10.0.0.1         0x1         0x2         00:00:5e:00:53:01     *        eno1\n");
    // A prefix is the first three octets in capitals. The host's comes from the adapter's address
    // file, the router's from the table row with the given IP address.
    EXPECT_EQ(TRLReadNetworkFacts("wlp2s0", "192.168.1.1"),
              (TRLNetworkFacts_t{.bWirelessHost = true,
                                 .sHostMacPrefix = "A4:C3:F0",
                                 .sRouterMacPrefix = "F4:92:BF"}));
    // This router address is not in the table, which leaves its prefix empty without affecting the
    // facts about the host.
    EXPECT_EQ(TRLReadNetworkFacts("eno1", "10.0.0.9"),
              (TRLNetworkFacts_t{
                  .bWirelessHost = false, .sHostMacPrefix = "00:1B:21", .sRouterMacPrefix = ""}));
    EXPECT_EQ(TRLReadNetworkFacts("", ""), TRLNetworkFacts_t{});

    TRLNetworkInfo info;
    // The first call sets the base for the comparison, so the second, with nothing changed,
    // returns false.
    info.UpdateNetworkInfo();
    EXPECT_FALSE(info.UpdateNetworkInfo()) << "no route changed in between";
}

TEST(UsbDevices, DriverVersionsAreFourSixteenBitParts) {
    EXPECT_EQ(TRLParseDriverVersion("5.26.1219.2025"), k_ulTRLCurrentDongleDriverVersion);
    // All four parts are required, each must fit in 16 bits, and letters after a number are
    // refused. The limit is 65535, so 70000 fails.
    EXPECT_EQ(TRLParseDriverVersion("5.26.1219"), std::nullopt);
    EXPECT_EQ(TRLParseDriverVersion("5.26.1219.70000"), std::nullopt);
    EXPECT_EQ(TRLParseDriverVersion("5.26.1219.1x"), std::nullopt);
}

} // namespace
