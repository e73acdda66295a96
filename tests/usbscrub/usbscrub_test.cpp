/*
 * Runs the usbscrub command line tool as a child process on a made-up machine and judges it by its
 * exit code, its printed text, its result file and the files it changes. The fixture first points
 * the tool at temporary folders through environment variables. Each test then lays down what it
 * needs there, such as USB devices, layer manifests or registry values, runs the tool and reads
 * the same files back. State carries over between runs within one test, so the order of the runs
 * matters: a later run often checks what an earlier one left behind.
 */
#include "support/privatesystem.h"
#include "vrcommon/linkdongle/networkdriverkeys.h"
#include "vrcore/paths.h"
#include "vrcore/registry.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace support;
using testing::AnyOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

// The exit code is -1 when waiting yields none. A program that ends by itself gives 0 to 255, so
// -1 cannot be mistaken for the tool's own negative result, which arrives as 255.
struct ToolRun_t {
    int nExitCode;
    std::string sOutput;
};

class UsbScrub : public PrivateSystem {
protected:
    // These must be set before a test starts the tool. XDG_CONFIG_HOME is not among them: the
    // tests that touch the user's own configuration set it themselves.
    UsbScrub() {
        SetVariable("LUMETRA_SYSTEM_ROOT", TempPath("root"));
        SetVariable("XDG_CONFIG_DIRS", TempPath("machine/config"));
        SetVariable("XDG_DATA_DIRS", TempPath("machine/data"));
    }

    static std::string Program() { return RuntimePath("bin/linux64/usbscrub"); }
    std::string ResultFile() const { return LogPath("usbscrub.log"); }

    // Reads the output to its end before waiting. The other way round, a tool that fills the pipe
    // would block on writing while the test blocks on its exit.
    static ToolRun_t Run(Arguments arguments) {
        arguments.insert(arguments.begin(), Program());
        CChildProcess tool = StartProgram(std::move(arguments));
        std::string sOutput = tool.ReadAll();
        return {tool.Wait().value_or(-1), std::move(sOutput)};
    }

    // Imitates a device's folder in sysfs. The starting values end in a newline, as the kernel's
    // do, while the tests expect the tool's own values without one, so a comparison also tells
    // whether a file was written at all.
    void AddUsbDevice(const std::string& sAddress, uint16_t usVendorId, uint16_t usProductId) {
        const std::string sFolder = TempPath("root/sys/bus/usb/devices/" + sAddress + "/");
        WriteFile(sFolder + "idVendor", FormatHex(usVendorId));
        WriteFile(sFolder + "idProduct", FormatHex(usProductId));
        WriteFile(sFolder + "authorized", "1\n");
        WriteFile(sFolder + "power/control", "auto\n");
        WriteFile(sFolder + "power/autosuspend_delay_ms", "2000\n");
    }

    // Gives the content unchanged, newline included: "1\n" is a file left as AddUsbDevice made it.
    std::string DeviceFile(const std::string& sAddress, const std::string& sFile) const {
        return ReadFile(TempPath("root/sys/bus/usb/devices/" + sAddress + "/" + sFile));
    }

    /// A layer manifest in an implicit layer folder below one of the XDG folders.
    std::string AddLayer(const std::string& sBase, const std::string& sName) {
        // The name serves as both the file's name and the layer's name inside it, so a test can
        // address the layer by name and follow its file by the returned path. No x.so is created,
        // as these tests only move the manifest about.
        const std::string sPath = sBase + "/openxr/1/api_layers/implicit.d/" + sName + ".json";
        WriteFile(sPath, R"({"file_format_version": "1.0.0", "api_layer": {"name": ")" + sName +
                             R"(", "library_path": "x.so", "api_version": "1.0",
                             "implementation_version": "1", "description": "d",
                             "disable_environment": "NO_)" +
                             sName + "\"}}");
        return sPath;
    }

private:
    static std::string FormatHex(uint16_t usValue) {
        char chText[8];
        // Four digits at most, a newline and the terminator take six of the eight bytes. 0x0BB4
        // becomes "0bb4\n", with its leading zero kept.
        snprintf(chText, sizeof(chText), "%04x\n", usValue);
        return chText;
    }
};

TEST_F(UsbScrub, PrintsItsHelpWithoutACommandAndTakesCommandsAsWritten) {
    // A stale result is planted so that the check below proves that the help run deletes it, not
    // merely that it writes none.
    WriteFile(ResultFile(), "old");
    const ToolRun_t help = Run({});
    EXPECT_EQ(help.nExitCode, 0);
    // The whole text is compared, tabs included, so any change of wording or alignment in the help
    // has to be made here too. The command fixtethradriverregistry works but is not listed.
    EXPECT_EQ(help.sOutput,
              "Commands:\n"
              "  remove\t\t\t\t\t\t\t\t\t\t\t - Removes Lumetra associated USB devices.\n"
              "  show\t\t\t\t\t\t\t\t\t\t\t\t - Shows Lumetra associated USB devices.\n"
              "  disableenhancedpowermanagement\t\t\t\t\t - Disables Windows Enhanced Power "
              "Management and Selective Suspend on Lumetra associated USB devices.\n"
              "  setopenxrruntime\t\t\t\t\t\t\t\t\t - Sets the runtime that this command is part "
              "of as the current OpenXR runtime.\n"
              "  setopenxrapilayerstate  {api layer name} {on/off} - Sets the openxr api layer "
              "state (on: enable layer, off: disable layer).\n"
              "  enableappcontainers\t\t\t\t\t\t\t\t - Sets permissions to allow app containers to "
              "use the runtime.\n");
    EXPECT_FALSE(std::filesystem::exists(ResultFile()));

    // Words are compared as written: this one is unknown, and does nothing.
    EXPECT_EQ(Run({"Show"}).nExitCode, 0);
    EXPECT_EQ(ReadFile(ResultFile()), "0");

    // The result file says what the exit code cannot: a negative result.
    EXPECT_EQ(Run({"setopenxrapilayerstate", "layer"}).nExitCode, 255);
    // The state word is missing here, which gives -1. An exit status keeps only the low eight
    // bits, so the caller sees 255 while the file holds the number itself.
    EXPECT_EQ(ReadFile(ResultFile()), "-1");

    // The result goes to the log folder, never into the runtime folder nor beside a link.
    EXPECT_FALSE(std::filesystem::exists(Program() + ".log"));
    const std::string sLink = TempPath("scrub");
    std::filesystem::create_symlink(Program(), sLink);
    // Started directly because Run() always puts the real program's path first. The file still
    // holds -1 from the run before, so reading 0 below proves that the linked run wrote it.
    CChildProcess linked = StartProgram({sLink, "Show"});
    ASSERT_EQ(linked.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(sLink + ".log"));
    EXPECT_EQ(ReadFile(ResultFile()), "0");
}

TEST_F(UsbScrub, FindsAndRemovesOnlyTheSystemsDevices) {
    // Vendor and product must match as a pair. The first three devices do; 1-4 fails by its
    // vendor, and 1-5 has the vendor of the first two but a product that is not known. That makes
    // the three expected below.
    AddUsbDevice("1-1", 0x2432, 0x2000);
    AddUsbDevice("1-2", 0x2432, 0x2101);
    AddUsbDevice("1-3", 0x0BB4, 0x2C87);
    AddUsbDevice("1-4", 0x1234, 0x2C87); // Another maker's product id alone is not enough.
    AddUsbDevice("1-5", 0x2432, 0x9999);

    const ToolRun_t shown = Run({"show"});
    // For this command the exit code is the number of devices found, not a sign of failure.
    EXPECT_EQ(shown.nExitCode, 3);
    EXPECT_THAT(shown.sOutput, HasSubstr("Found device entry: USB\\VID_0BB4&PID_2C87\\1-3\n"));
    EXPECT_THAT(shown.sOutput, HasSubstr("Found 3 devices.\n"));

    // The command is also taken with a leading dash. It still finds three, since showing the
    // devices changed nothing, and it removes one by writing 0 to its authorized file.
    EXPECT_EQ(Run({"-remove"}).nExitCode, 3);
    for (const char* pchAddress : {"1-1", "1-2", "1-3"})
        EXPECT_EQ(DeviceFile(pchAddress, "authorized"), "0") << pchAddress;
    for (const char* pchAddress : {"1-4", "1-5"})
        EXPECT_EQ(DeviceFile(pchAddress, "authorized"), "1\n") << pchAddress;
}

TEST_F(UsbScrub, KeepsTheSystemsDevicesAwake) {
    AddUsbDevice("2-1", 0x2432, 0x2000);
    AddUsbDevice("2-2", 0x2432, 0x1000); // Ours, but not of the headset.
    // This device has its ids but no power files, and the expected count of one endpoint leaves it
    // out.
    WriteFile(TempPath("root/sys/bus/usb/devices/2-3/idVendor"), "2432\n");
    WriteFile(TempPath("root/sys/bus/usb/devices/2-3/idProduct"), "2100\n");

    const ToolRun_t run = Run({"disableenhancedpowermanagement"});
    // Unlike show and remove, this command returns 0 on success and gives its counts in the text
    // only.
    EXPECT_EQ(run.nExitCode, 0);
    EXPECT_THAT(run.sOutput, HasSubstr("Found 1 Lumetra endpoints, 0 already have enhanced power "
                                       "management disabled.  Disabled 1.\n"));
    // In Linux, "on" keeps a device from being suspended at run time, and a negative delay
    // prevents autosuspend as well.
    EXPECT_EQ(DeviceFile("2-1", "power/control"), "on");
    EXPECT_EQ(DeviceFile("2-1", "power/autosuspend_delay_ms"), "-1");
    EXPECT_EQ(DeviceFile("2-2", "power/control"), "auto\n");

    // The short form of the command on the same devices: the endpoint changed above now counts as
    // already done, which shows that the tool reads the state back before it writes.
    EXPECT_THAT(Run({"-disableepm"}).sOutput,
                HasSubstr("Found 1 Lumetra endpoints, 1 already have selective suspend "
                          "disabled.\n"));
}

TEST_F(UsbScrub, SwitchesALayerWhereItIsFound) {
    // One layer lies in a machine-wide data folder and the other in the user's configuration
    // folder, so both places have to be searched.
    const std::string sMachineLayer = AddLayer(TempPath("machine/data"), "XR_APILAYER_test");
    const std::string sUserLayer = AddLayer(ConfigPath("xdg"), "XR_APILAYER_user");
    SetVariable("XDG_CONFIG_HOME", ConfigPath("xdg"));
    // Where a layer goes when it is switched off: .../implicit.d/a.json becomes
    // .../implicit.d.disabled/a.json, a sibling folder with the file's name kept.
    const auto disabled = [](const std::string& sPath) {
        return std::filesystem::path(sPath).parent_path().string() + ".disabled/" +
               std::filesystem::path(sPath).filename().string();
    };

    // The surplus word at the end is ignored and does not make the command fail.
    const ToolRun_t off = Run({"setopenxrapilayerstate", "XR_APILAYER_test", "off", "extra"});
    EXPECT_EQ(off.nExitCode, 0);
    EXPECT_THAT(off.sOutput, HasSubstr("openxr api layer XR_APILAYER_test : off\n"));
    EXPECT_FALSE(std::filesystem::exists(sMachineLayer));
    EXPECT_TRUE(std::filesystem::exists(disabled(sMachineLayer)));
    // To switch the layer on again, the tool has to find it in the disabled folder and move it
    // back.
    EXPECT_EQ(Run({"setopenxrapilayerstate", "XR_APILAYER_test", "on"}).nExitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(sMachineLayer));

    EXPECT_EQ(Run({"setopenxrapilayerstate", "XR_APILAYER_user", "off"}).nExitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(disabled(sUserLayer)));

    const ToolRun_t unknown = Run({"setopenxrapilayerstate", "XR_APILAYER_none", "off"});
    EXPECT_EQ(unknown.nExitCode, 255);
    EXPECT_THAT(unknown.sOutput, HasSubstr("Unable to update openxr api layer state."));
    // The state is compared as written, so "On" is refused and the manifest must stay where it
    // was.
    EXPECT_THAT(Run({"setopenxrapilayerstate", "XR_APILAYER_test", "On"}).sOutput,
                HasSubstr("Use 'on' or 'off'."));
    EXPECT_TRUE(std::filesystem::exists(sMachineLayer));
}

TEST_F(UsbScrub, MakesThisRuntimeTheActiveOne) {
    SetVariable("XDG_CONFIG_HOME", ConfigPath("xdg"));
    const ToolRun_t first = Run({"setopenxrruntime"});
    EXPECT_EQ(first.nExitCode, 0);
    EXPECT_THAT(first.sOutput, HasSubstr("Set Lumetra as the active OpenXR runtime.\n"));
    EXPECT_EQ(ReadFile(ResultFile()), "0");
    EXPECT_THAT(ReadFile(ConfigPath("xdg/openxr/1/active_runtime.json")),
                HasSubstr("\"name\": \"Lumetra\""));

    // Repeating the command is told apart from the first success: both the exit code and the
    // result file say 1.
    EXPECT_EQ(Run({"setopenxrruntime"}).nExitCode, 1);
    EXPECT_EQ(ReadFile(ResultFile()), "1");
}

TEST_F(UsbScrub, FixesTheLinkDongleSettingThatTheStreamingDriverFindsWrong) {
    // With no adapter in the registry yet, there is nothing to repair, and that counts as success.
    EXPECT_THAT(Run({"fixtethradriverregistry"}).sOutput, EndsWith("No keys to update."));
    EXPECT_EQ(ReadFile(ResultFile()), "0");

    const std::string sClass = k_pchNetworkClassKey;
    struct Adapter_t {
        const char* pchSubkey;
        const char* pchComponentId;
        // A JSON value rather than text, so that a row can also store a number, as the third one
        // does.
        Json::Value setting;
        const char* pchAfter;
    };
    const Adapter_t adapters[] = {
        {"0001", "USB\\VID_2432&PID_2432", "1", "0"},
        {"0002", "USB\\VID_2432&PID_2432", "0", "0"},
        {"0003", "USB\\VID_2432&PID_2432", 1, "0"}, // not text: rewritten
        {"0004", "PCI\\VEN_8086", "1", "1"},        // another adapter is left alone
    };
    for (const Adapter_t& adapter : adapters) {
        const std::string sKey = sClass + "\\" + adapter.pchSubkey;
        ASSERT_TRUE(RegistrySetValue(sKey, "ComponentId", adapter.pchComponentId));
        ASSERT_TRUE(RegistrySetValue(sKey, k_pchCoreAmsduValue, adapter.setting));
    }
    // The finder is asked in this process first, to show that the setup is right before the tool
    // runs. 0002 already holds "0" and 0004 is another component, which leaves 0001 and 0003.
    ASSERT_THAT(FindNetworkDriverKeysToFix(), ElementsAre(sClass + "\\0001", sClass + "\\0003"));

    const ToolRun_t fixed = Run({"fixtethradriverregistry"});
    EXPECT_EQ(fixed.nExitCode, 0);
    // One line for each of the two keys found above.
    EXPECT_THAT(fixed.sOutput, HasSubstr("Fixed a key.\nFixed a key.\n"));
    EXPECT_EQ(ReadFile(ResultFile()), "0");
    EXPECT_THAT(FindNetworkDriverKeysToFix(), IsEmpty());
    for (const Adapter_t& adapter : adapters) {
        EXPECT_EQ(RegistryGetString(sClass + "\\" + adapter.pchSubkey, k_pchCoreAmsduValue),
                  adapter.pchAfter)
            << adapter.pchSubkey;
    }
}

// After its script, sh takes the next words as $0, $1 and $2: here the registry's folder, the tool
// and the command. Binding the folder onto itself makes it a mount of its own, which can then be
// made read-only inside the new mount namespace without touching the rest. The exec puts the tool
// in the shell's place, so the exit code is the tool's.
TEST_F(UsbScrub, ARegistryValueThatCannotBeWrittenFailsTheRepairAndKeepsTheFile) {
    const std::string sKey = std::string(k_pchNetworkClassKey) + "\\0001";
    ASSERT_TRUE(RegistrySetValue(sKey, "ComponentId", "USB\\VID_2432&PID_2432"));
    ASSERT_TRUE(RegistrySetValue(sKey, k_pchCoreAmsduValue, "1"));
    // Kept to show afterwards that the failed repair left the file the same to the byte.
    const std::string sRegistry = ReadFile(GetRegistryFilePath());

    // The tool runs where the registry's folder is mounted read-only, which stops its owner and
    // root alike; the result file beside the tool stays writable.
    CChildProcess tool = StartProgram(
        {"unshare", "--mount", "--map-root-user", "sh", "-c",
         R"(mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$1" "$2")",
         StripFilename(GetRegistryFilePath()), Program(), "fixtethradriverregistry"});
    const std::string sOutput = tool.ReadAll();
    // Checked before the exit code, since a failed mount also ends with an error and would
    // otherwise pass for the tool's own failure.
    ASSERT_THAT(sOutput, Not(AnyOf(HasSubstr("unshare:"), HasSubstr("mount:"))))
        << "the read-only folder could not be made";
    EXPECT_EQ(tool.Wait(), 1);
    EXPECT_THAT(sOutput, EndsWith("Failed to set a tethra device registry key.\n"));
    EXPECT_EQ(ReadFile(ResultFile()), "1");
    EXPECT_EQ(ReadFile(GetRegistryFilePath()), sRegistry);
    // The key is still reported as wrong, so a later run can repair it.
    EXPECT_THAT(FindNetworkDriverKeysToFix(), ElementsAre(sKey));
}

} // namespace
