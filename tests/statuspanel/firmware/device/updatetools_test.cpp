// The update steps' command lines on the update tools' stand-ins, separate processes that change
// the simulated devices: what the wizard passes must be what the tools take.

#include "statuspanel/firmware/device/tooloutput.h"

#include "simdevices/cableprotocol.h"
#include "simdevices/simdevice.h"
#include "statuspanel/hid/hiddevice.h"
#include "support/privatefolders.h"
#include "support/usbcontroller.h"
#include "support/waitfor.h"
#include "vrcore/encoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>

#include <array>
#include <fstream>
#include <map>

namespace {

using namespace support;

// What one run of a tool left behind. nExitCode stays empty when the tool did not start or did not
// end in time, so a comparison with any expected code then fails.
struct ToolRun_t {
    std::optional<int> nExitCode;
    QProcess::ExitStatus eStatus = QProcess::NormalExit;
    int nErrorSignals = 0;
    int nFinishedSignals = 0;
    QString sOutput;
};

// Each test saves a simulated device, runs a tool on it as a real process and loads the device
// again to see what changed. The processes share nothing with the test but files and environment
// variables.
class UpdateTools : public ::testing::Test {
protected:
    // The variables are set before any tool starts, because a QProcess without an environment of
    // its own hands on this process's variables as they are at the start.
    UpdateTools() {
        m_folders.SetVariable("LUMETRA_SYSTEM_ROOT", m_folders.TempPath("root"));
        m_folders.SetVariable("LUMETRA_SENTREL_UPDATE_LOG", m_folders.TempPath("sentrel.log"));
        WriteImage("controller_vrc", 1637);
    }

    /// The file that the steps write: a simulated device's image of that name and version.
    void WriteImage(const std::string& sName, uint64_t ulVersion) const {
        // The stream is a temporary, so the file is closed at the end of the statement and
        // complete before a tool opens it. An earlier image is overwritten, as all steps share the
        // one path.
        std::ofstream(m_sFile.toStdString())
            << "LUMETRA-FIRMWARE " << sName << " " << ulVersion << "\nfirmware\n";
    }

    static ToolRun_t Run(const QString& sRelativeTool, const QStringList& arguments) {
        const QString sTool = FindFirmwareTool(sRelativeTool);
        // This has to be an EXPECT: an ASSERT returns without a value, which a function with a
        // result does not allow.
        EXPECT_FALSE(sTool.isEmpty()) << "below the tests' tools folder";
        ToolRun_t run;
        QProcess process;
        // Both handlers are connected before the start, so that a failure to start is counted too.
        // They write to run by reference, which is declared before process and so outlives it.
        QObject::connect(&process, &QProcess::errorOccurred, [&] { ++run.nErrorSignals; });
        QObject::connect(&process, &QProcess::finished, [&] { ++run.nFinishedSignals; });
        // Merging the channels puts what a tool writes to its error output into sOutput as well,
        // where the tests look for the reason of a refusal.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(sTool, arguments);
        // A tool that is still running after 30 seconds leaves nExitCode empty, and the destructor
        // of process then kills it.
        if (process.waitForFinished(30000)) {
            run.nExitCode = process.exitCode();
            run.eStatus = process.exitStatus();
        }
        run.sOutput = QString::fromLocal8Bit(process.readAll());
        return run;
    }
    static ToolRun_t RunSentrel(const QStringList& arguments) {
        return Run(QStringLiteral("farspire\\bin\\win32\\farspire_sentrel_update.exe"), arguments);
    }

    /// The controller LHR-1 on its cable, whose bootloader takes the images that the tool sends.
    void PlugInTheController() {
        // A fatal failure in a called function ends only that function. The macro passes it on by
        // returning here too, and the tests wrap their call of this method in the same way.
        ASSERT_NO_FATAL_FAILURE(
            PlugInControllerOverUsb(m_controllerUsb, BuildPath("testbin/headsetradio"), "LHR-1"));
    }

    // The order of these members matters: m_sFile is built from m_folders, and the controller's
    // process, declared last, is destroyed before the folders are.
    CPrivateFolders m_folders;
    QString m_sFile = QString::fromStdString(m_folders.TempPath("vrc.bin"));
    std::optional<CChildProcess> m_controllerUsb;
};

TEST_F(UpdateTools, EveryStepsCommandLineIsTakenAndChangesTheDevice) {
    struct Case_t {
        bool bMultiUpdate;
        bool bRecovery;
        const char* pchTemplate;
        const char* pchComponent;
        const char* pchImage;
    };
    // The template selects the component that the tool writes, pchComponent is its key in the
    // device's maps, and pchImage is the name in the image's header. All three must agree: "-rnt"
    // with controller_radio has to end up under "Radio".
    const Case_t cases[] = {
        {false, false, "-Mn", "VRC", "controller_vrc"},
        {true, false, "-rnt", "Radio", "controller_radio"},
        {false, false, "-fw", "SentrelFPGA", "controller_sentrelfpga"},
        {false, false, "--target=peripheral", "PeripheralApplication", "controller_peripheral"},
        {true, true, "-Mnt", "VRC", "controller_vrc"},
        {false, true, "-U", "Sentrel", "controller_sentrel"},
        {false, false, "-V --via-bootloader --target=application", "Application",
         "controller_application"},
    };
    ASSERT_NO_FATAL_FAILURE(PlugInTheController());
    for (const Case_t& c : cases) {
        WriteImage(c.pchImage, 1700);
        // Saving the device anew puts the fields not named here back to their defaults. Otherwise
        // the VRC entry from the first row could pass for the result of the fifth, which writes
        // VRC again.
        ASSERT_TRUE(simdevices::SaveDevice({.sSerial = "LHR-1",
                                            .usProductId = 0x2012,
                                            .unHardwareId = 0x81010500,
                                            .bInBootloader = c.bRecovery}));
        const QStringList arguments =
            BuildSentrelArguments(c.bMultiUpdate, c.bRecovery, "LHR-1", c.pchTemplate, m_sFile);
        const ToolRun_t run = RunSentrel(arguments);
        EXPECT_EQ(run.nExitCode, 0) << qPrintable(arguments.join(' ') + "\n" + run.sOutput);
        const auto device = simdevices::LoadDevice("LHR-1");
        // The result is dereferenced below, so a device that cannot be loaded has to end the test
        // here.
        ASSERT_TRUE(device);
        EXPECT_EQ(device->firmware.count(c.pchComponent), 1u) << c.pchTemplate;
        EXPECT_EQ(device->versions.at(c.pchComponent), 1700u) << "the version that it runs now";
        // Only bMultiUpdate decides where the device ends up. The row with bRecovery alone starts
        // in the bootloader and must have left it afterwards.
        EXPECT_EQ(device->bInBootloader, c.bMultiUpdate) << "-x keeps it in its bootloader";
    }
    // The order is fixed here as well: -x first, then the serial, then the template's parts, and
    // the file last.
    EXPECT_EQ(BuildSentrelArguments(true, false, "LHR-1", "-Mn", "f.bin"),
              (QStringList{"-x", "-s", "LHR-1", "-Mn", "f.bin"}));
}

TEST_F(UpdateTools, ToolsRefuseCommandLinesTheyDoNotKnow) {
    ASSERT_TRUE(simdevices::SaveDevice({.sSerial = "LHR-1", .usProductId = 0x2012}));
    // In turn: no component switch, two of them, an unknown one, no serial, and -a together with
    // -x. All end with 2, whereas a well-formed command line for a serial that no device has ends
    // with 3.
    const QStringList refused[] = {
        {"-s", "LHR-1", m_sFile},
        {"-s", "LHR-1", "-Mn", "-rn", m_sFile},
        {"-s", "LHR-1", "-Zz", m_sFile},
        {"-Mn", m_sFile},
        {"-a", "-x"},
    };
    for (const QStringList& arguments : refused)
        EXPECT_EQ(RunSentrel(arguments).nExitCode, 2) << qPrintable(arguments.join(' '));
    EXPECT_EQ(RunSentrel({"-s", "NO-SUCH", "-Mn", m_sFile}).nExitCode, 3);
}

TEST_F(UpdateTools, TheBootloaderRefusesAnImageOfAnotherComponentOrDeviceAndKeepsItsFirmware) {
    struct Case_t {
        const char* pchImage;
        const char* pchReason;
    };
    // A header needs a version, and 0 does not count as one. The last two rows have a whole
    // header, so they get as far as the comparison with the VRC component that -Mn selects and
    // with the kind of device.
    const Case_t cases[] = {
        {"", "the image has no firmware header"},
        {"LUMETRA-FIRMWARE controller_vrc", "the image has no firmware header"},
        {"LUMETRA-FIRMWARE controller_vrc 0", "the image has no firmware header"},
        {"LUMETRA-FIRMWARE controller_radio 1532",
         "the image holds radio firmware, not vrc firmware"},
        {"LUMETRA-FIRMWARE tracker_vrc 1637", "the image is for a tracker, not for a controller"},
    };
    ASSERT_NO_FATAL_FAILURE(PlugInTheController());
    for (const Case_t& c : cases) {
        // The device starts with version 1500 and no firmware, so any trace of the refused image
        // would show in the comparisons below.
        ASSERT_TRUE(simdevices::SaveDevice(
            {.sSerial = "LHR-1", .usProductId = 0x2012, .versions = {{"VRC", 1500}}}));
        std::ofstream(m_sFile.toStdString()) << c.pchImage << "\nfirmware\n";
        // With -x a successful update would leave the device in its bootloader. That it is out of
        // it afterwards therefore comes from the refusal.
        const ToolRun_t run = RunSentrel({"-x", "-s", "LHR-1", "-Mn", m_sFile});
        EXPECT_EQ(run.nExitCode, 4) << c.pchImage;
        EXPECT_TRUE(run.sOutput.contains(QString::fromLatin1(c.pchReason)))
            << c.pchImage << ": " << qPrintable(run.sOutput);
        const auto device = simdevices::LoadDevice("LHR-1");
        ASSERT_TRUE(device);
        EXPECT_EQ(device->versions, (std::map<std::string, uint64_t>{{"VRC", 1500}}));
        EXPECT_TRUE(device->firmware.empty());
        EXPECT_FALSE(device->bInBootloader) << "a refused image leaves the device as it was";
    }
}

// The controller's bootloader as its cable reaches it, sent commands that no good tool sends: each
// is refused with its reason, and what came of the image before it is dropped.
TEST_F(UpdateTools, TheControllersBootloaderRefusesEveryMalformedCommandOnItsCable) {
    ASSERT_NO_FATAL_FAILURE(PlugInTheController());
    ASSERT_TRUE(simdevices::SaveDevice({.sSerial = "LHR-1",
                                        .usProductId = 0x2012,
                                        .unHardwareId = 0x81010500,
                                        .bInBootloader = true}));
    tovask::CHidDevice bootloader;
    ASSERT_TRUE(WaitFor([&] {
        bootloader.SetDevice(0x2432, simdevices::k_usBootloaderProductId, "LHR-1", 0);
        return bootloader.Open(true);
    })) << "the controller is not listed in its bootloader";

    const std::string sImage = "LUMETRA-FIRMWARE controller_vrc 1637\nfirmware\n";
    // Numbers travel lowest byte first: the image's 46 bytes become 2E 00 00 00.
    const auto U32 = [](uint32_t unValue) {
        return std::vector<uint8_t>{uint8_t(unValue), uint8_t(unValue >> 8), uint8_t(unValue >> 16),
                                    uint8_t(unValue >> 24)};
    };
    const auto Join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> joined;
        for (const std::vector<uint8_t>& part : parts)
            joined.insert(joined.end(), part.begin(), part.end());
        return joined;
    };
    // A begin command is the command byte, the image's size, its CRC, and the component's name
    // behind a length byte: 1 + 4 + 4 + 4 = 13 bytes.
    const auto Begin = [&](uint32_t unCrc) {
        return Join({{simdevices::k_unBeginCommand},
                     U32(uint32_t(sImage.size())),
                     U32(unCrc),
                     {3, 'V', 'R', 'C'}});
    };
    // A data command is the command byte, the offset, a one-byte count, the bytes themselves and a
    // checksum over all before it. Half the image, 23 bytes, makes 6 + 23 + 1 = 30. Offset and
    // count must stay within sImage, as nothing here checks them, and nChecksumError = 1 spoils
    // just the checksum.
    const auto Data = [&](uint32_t unOffset, size_t unCount, int nChecksumError = 0) {
        std::vector<uint8_t> data =
            Join({{simdevices::k_unDataCommand}, U32(unOffset), {uint8_t(unCount)}});
        data.insert(data.end(), sImage.begin() + unOffset, sImage.begin() + unOffset + unCount);
        data.push_back(uint8_t(simdevices::TransferChecksum(data) + nChecksumError));
        return data;
    };
    const uint32_t unCrc = ComputeCRC32(0, sImage.data(), sImage.size());
    const std::vector<uint8_t> end{simdevices::k_unEndCommand};
    const size_t unHalf = sImage.size() / 2;

    struct Case_t {
        std::vector<std::vector<uint8_t>> commands;
        const char* pchReason;
    };
    // In each row only the last command is wrong, and those before it must be accepted. The CRC
    // row shows when that check is made: a wrong CRC passes in the begin command and is refused at
    // the end command, once all 46 bytes are there. Reasons such as "data at offset" are only the
    // start of a longer text, so they are searched for and not compared.
    const Case_t cases[] = {
        {{{0x55}}, "an unknown command"},
        {{Data(0, 8)}, "data before a begin command"},
        {{Begin(unCrc), Data(0, unHalf, 1)}, "a data command with a bad checksum"},
        {{Begin(unCrc), Data(unHalf, sImage.size() - unHalf)}, "data at offset"},
        {{Begin(unCrc), Join({Data(0, unHalf), {0}})}, "a data command of the wrong length"},
        {{Join({Begin(unCrc), {'X'}})}, "a begin command of the wrong length"},
        {{Begin(unCrc), Data(0, unHalf), end}, "bytes where"},
        {{Begin(unCrc + 1), Data(0, unHalf), Data(unHalf, sImage.size() - unHalf), end},
         "its CRC differs"},
    };
    for (const Case_t& c : cases) {
        int nRefused = 0;
        for (const std::vector<uint8_t>& command : c.commands) {
            if (bootloader.SendFeatureReport(simdevices::k_unTransferReportId, command.data(),
                                             command.size(), 1) != 0)
                ++nRefused;
        }
        EXPECT_EQ(nRefused, 1) << c.pchReason << ": the last command alone";
        std::array<uint8_t, 64> answer{};
        const int nRead = bootloader.GetFeatureReport(simdevices::k_unTransferReportId,
                                                      answer.data(), answer.size(), 1);
        // The text starts at byte 2 and the last byte read is left out, so its length is nRead -
        // 3. A smaller nRead would make that zero or negative, and a negative length would turn
        // into a huge one.
        ASSERT_GT(nRead, 3);
        EXPECT_EQ(answer[1], 1u);
        EXPECT_THAT(std::string(reinterpret_cast<const char*>(answer.data()) + 2, nRead - 3),
                    testing::HasSubstr(c.pchReason));
        EXPECT_TRUE(simdevices::LoadDevice("LHR-1")->versions.empty()) << c.pchReason;
    }

    // The same image, sent whole and in order, is taken.
    for (const std::vector<uint8_t>& command :
         {Begin(unCrc), Data(0, unHalf), Data(unHalf, sImage.size() - unHalf), end}) {
        // This goes over the same open device right after the eight refusals, so it also shows
        // that none of them blocks a later transfer. The version 1637 checked below comes from the
        // header inside the image.
        EXPECT_EQ(bootloader.SendFeatureReport(simdevices::k_unTransferReportId, command.data(),
                                               command.size(), 1),
                  0);
    }
    EXPECT_EQ(simdevices::LoadDevice("LHR-1")->versions,
              (std::map<std::string, uint64_t>{{"VRC", 1637}}));
}

TEST_F(UpdateTools, TheBootloaderNamesItsHardwareInHexadecimal) {
    // The first id has only decimal digits and would also parse, wrongly, as the number 1234; the
    // second has a letter among its digits.
    for (const uint32_t unId : {0x1234u, 0x2214310Au}) {
        ASSERT_TRUE(simdevices::SaveDevice({.sSerial = "LHR-1",
                                            .usProductId = 0x2000,
                                            .unHardwareId = unId,
                                            .bInBootloader = true}));
        const ToolRun_t run = RunSentrel({"-a"});
        EXPECT_EQ(run.nExitCode, 0);
        EXPECT_EQ(ParseSentrelHardwareRevision(run.sOutput), unId) << qPrintable(run.sOutput);
    }
}

TEST_F(UpdateTools, FailingCrashingAndEnteringTheBootloader) {
    ASSERT_TRUE(simdevices::SaveDevice({.sSerial = "LHR-1", .usProductId = 0x2012}));
    EXPECT_EQ(RunSentrel({"-s", "LHR-1", "-bn"}).nExitCode, 0);
    EXPECT_TRUE(simdevices::LoadDevice("LHR-1")->bInBootloader);
    // While in the bootloader the device shows another product id than the 0x2012 it was saved
    // with.
    EXPECT_EQ(simdevices::LoadDevice("LHR-1")->ShownProductId(), 0x2301);
    EXPECT_EQ(RunSentrel({"-s", "LHR-1", "-Rn"}).nExitCode, 0);
    EXPECT_FALSE(simdevices::LoadDevice("LHR-1")->bInBootloader);

    m_folders.SetVariable("LUMETRA_SENTREL_UPDATE_FAIL", "100");
    EXPECT_EQ(RunSentrel({"-s", "LHR-1", "-Mn", m_sFile}).nExitCode, 1);
    // The variable is removed again, so that the run below depends on the crash variable alone.
    m_folders.SetVariable("LUMETRA_SENTREL_UPDATE_FAIL", std::nullopt);

    // A crash reports an error and an end, which the steps take as one outcome.
    m_folders.SetVariable("LUMETRA_SENTREL_UPDATE_CRASH", "1");
    const ToolRun_t crash = RunSentrel({"-s", "LHR-1", "-Mn", m_sFile});
    // The exit code is not compared, because QProcess gives it a meaning only for a normal exit.
    EXPECT_EQ(crash.eStatus, QProcess::CrashExit);
    EXPECT_EQ(crash.nErrorSignals, 1);
    EXPECT_EQ(crash.nFinishedSignals, 1);
}

TEST_F(UpdateTools, TheHeadsetToolAndTheDongleToolTakeTheirSteps) {
    ASSERT_TRUE(simdevices::SaveDevice({.sSerial = "LHR-HMD", .usProductId = 0x2000}));
    ASSERT_TRUE(simdevices::SaveDevice({.sSerial = "DONGLE-1", .usProductId = 0x2101}));
    const QString sHeadsetTool = QStringLiteral("farspire\\bin\\win64\\headsettools.exe");
    for (const char* pchCommand : {"app", "fpga", "audio", "abridge", "ibridge", "camera"})
        EXPECT_EQ(Run(sHeadsetTool, {pchCommand, m_sFile}).nExitCode, 0) << pchCommand;
    EXPECT_EQ(Run(sHeadsetTool, {"camboot", m_sFile, m_sFile}).nExitCode, 0);
    EXPECT_EQ(Run(sHeadsetTool, {"app"}).nExitCode, 2);
    // Six single commands and camboot make seven entries. The call of "app" without a file is
    // refused and adds none.
    EXPECT_EQ(simdevices::LoadDevice("LHR-HMD")->firmware.size(), 7u);

    // The template ends in -pkg, so the file has to come directly after it as its value, followed
    // by -p and the serial.
    const QString sDfuTool = QStringLiteral("farspire\\bin\\win32\\nrfutil.exe");
    const QStringList dfu = SplitToolArguments("-v -v -v dfu usb_serial -cd 1 -pkg") +
                            QStringList{m_sFile, "-p", "DONGLE-1"};
    EXPECT_EQ(Run(sDfuTool, dfu).nExitCode, 0);
    EXPECT_EQ(simdevices::LoadDevice("DONGLE-1")->firmware.count("DongleV2"), 1u);
    EXPECT_EQ(Run(sDfuTool, {"dfu", m_sFile}).nExitCode, 2);
}

} // namespace
