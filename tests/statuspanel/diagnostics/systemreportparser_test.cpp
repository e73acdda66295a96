/*
 * Feeds made-up report texts to the system report worker and checks the record it fills, for the
 * tagged layout with its angle-bracket sections, the older layout with plain headings, and
 * incomplete input. The fixture keeps a single worker and resets its record before each parse, so
 * one test can parse several texts in turn. The last tests call the splitting, formatting and USB
 * writing helpers directly, without a whole report.
 */
#include "statuspanel/diagnostics/systemreportworker.h"
#include "vrcommon/hostsystem/usbtopology.h"

#include "support/reports/systemreports.h"

#include <gtest/gtest.h>

namespace {

using support::ReportFacts_t;
using Data = SystemReportData_t;

QString Q(const char* pch) {
    return QString::fromUtf8(pch);
}

/// Parses a text as the report window has the worker do it: a fresh record, then the parse.
class ReportParser : public ::testing::Test {
protected:
    // The result refers to the worker's own record, which the next call resets, so copy whatever
    // must outlive it.
    const Data& Parse(const std::string& sText) {
        m_worker.ResetData();
        m_worker.DoParseString(QString::fromStdString(sText));
        return m_worker.Data();
    }

    CQSystemReportWorker m_worker;
};

struct Field_t {
    QString Data::*pField;
    const char* pchExpected;
};

void ExpectFields(const Data& data, const std::vector<Field_t>& fields) {
    for (const Field_t& field : fields)
        EXPECT_EQ(data.*field.pField, Q(field.pchExpected)) << field.pchExpected;
}

TEST_F(ReportParser, TaggedReportFillsEveryTab) {
    // The 3 asks for three start banners in the embedded log. The runs count from 0, so the last
    // entry holds "run 2".
    const Data& data = Parse(support::TaggedReport(3));
    ExpectFields(data, {
                           {&Data::sRuntimeVersion, ReportFacts_t::k_pchRuntimeVersion},
                           {&Data::sStoreClientVersion, ReportFacts_t::k_pchStoreVersion},
                           {&Data::sStoreClientBranch, ""},
                           {&Data::sOperatingSystemName, ReportFacts_t::k_pchOperatingSystem},
                           {&Data::sOperatingSystemVersion, "6.1.0-18-amd64"},
                           {&Data::sGraphics, "Mesa (22.3)"},
                           {&Data::sAsyncReprojection, "On"},
                           {&Data::sUserIpd, ReportFacts_t::k_pchUserIpd},
                           {&Data::sCurrentUniverseId, "1234567"},
                           {&Data::sRuntimeDirectory, ReportFacts_t::k_pchRuntimeDirectory},
                           {&Data::sConfigFile, "\n{\"dashboard\": {}}\n"},
                           {&Data::sPlayAreaSize, "3.00 x 2.50"},
                           {&Data::sPlayAreaFile, "\n{\"version\": 5}\n"},
                           {&Data::sTrackingDatabase, "\ndb 1234567\n"},
                       });
    EXPECT_TRUE(data.bDirectMode);
    EXPECT_EQ(data.drivers, QStringList({"null", "kontra"}));
    EXPECT_TRUE(data.sUsb.contains(u"[HostController] xHCI"));

    ASSERT_EQ(data.displays.size(), 1u);
    EXPECT_TRUE(data.displays[0]->bDirect);
    EXPECT_EQ(data.displays[0]->sRect, u"1920x1080 @ (0, 0)");
    ASSERT_EQ(data.displays[0]->monitors.size(), 1u);
    EXPECT_EQ(data.displays[0]->monitors[0]->sDeviceString, u"Desk");

    ASSERT_EQ(data.devices.size(), 1u);
    const SystemReportDevice_t& headset = *data.devices[0];
    EXPECT_EQ(headset.sSerial, Q(ReportFacts_t::k_pchHeadsetSerial));
    EXPECT_EQ(headset.unType, SystemReportDevice_Headset);
    // A key can hold several values. A second Firmware line taken from the additional block would
    // appear in this list, so a single element proves it was left out.
    EXPECT_EQ(headset.values.values(u"Firmware:"_qs), QStringList({"1500000000"}))
        << "the additional block's lines are no values of the device";

    ASSERT_EQ(data.logFiles.size(), 1u);
    EXPECT_EQ(data.logFiles[0]->sFileName, Q(ReportFacts_t::k_pchLogFile));
    ASSERT_EQ(data.logFiles[0]->entries.size(), 3u) << "one entry for each start banner";
    EXPECT_TRUE(data.logFiles[0]->entries[2]->sText.contains(u"run 2"));
    EXPECT_TRUE(data.logFiles[0]->entries[2]->bHasDate);
}

TEST_F(ReportParser, OlderLayoutsHeadingInsideAnEmbeddedLogKeepsTheTaggedLayout) {
    std::string sReport = support::TaggedReport(1);
    // The first "=== " opens the embedded log. Were it missing, the search for the newline would
    // fail as well, and adding 1 to npos wraps to 0, which would insert the text at the start of
    // the report.
    const size_t unBanner = sReport.find("=== ");
    ASSERT_NE(unBanner, std::string::npos);
    // Puts the older layout's heading on the line after the log's opening line. A parser that
    // chose the layout by finding this heading anywhere would read "another" as the system's name
    // and lose the tagged sections.
    sReport.insert(sReport.find('\n', unBanner) + 1, "Operating System\n\nOS:\tanother\n");
    const Data& data = Parse(sReport);
    EXPECT_EQ(data.sRuntimeVersion, Q(ReportFacts_t::k_pchRuntimeVersion));
    EXPECT_EQ(data.sOperatingSystemName, Q(ReportFacts_t::k_pchOperatingSystem));
    EXPECT_EQ(data.devices.size(), 1u);
    EXPECT_EQ(data.logFiles.size(), 1u);
}

TEST_F(ReportParser, LargeLegacyReportFillsItsFields) {
    struct Size_t {
        const char* pchName;
        size_t unBytes;
    };
    // The second size is 20971520 bytes. Both texts must yield the same fields, and the second
    // pass also shows that nothing of the first stays behind, since lists such as the two displays
    // would grow.
    for (const Size_t size : {Size_t{"small", 0}, Size_t{"20 MB", 20u << 20}}) {
        const std::string sText = support::LegacyReport(4, size.unBytes);
        ASSERT_GE(sText.size(), size.unBytes);
        const Data& data = Parse(sText);
        SCOPED_TRACE(size.pchName);
        ExpectFields(data, {
                               {&Data::sOperatingSystemName, ReportFacts_t::k_pchOperatingSystem},
                               {&Data::sOperatingSystemVersion, "6.1.0-18-amd64"},
                               {&Data::sGraphics, "llvmpipe (Mesa 22.3.6)"},
                               {&Data::sAdministrator, "No"},
                               {&Data::sStoreClientVersion, ReportFacts_t::k_pchStoreVersion},
                               {&Data::sStoreClientBranch, "beta"},
                               {&Data::sTracking, "null"},
                               {&Data::sLegacyCompositor, "scenemixer"},
                               {&Data::sLegacyRenderTargetSize, "3024x1680"},
                               {&Data::sPlayAreaSize, "3.00 x 2.50"},
                               {&Data::sCollisionBounds, "4 walls"},
                               {&Data::sPlayAreaFile, "{\"universes\": [{\"id\": \"1234567\"}],\n"
                                                      "\"version\": 5}\n\n"},
                               {&Data::sRuntimeVersion, ReportFacts_t::k_pchRuntimeVersion},
                               {&Data::sRuntimeDirectory, ReportFacts_t::k_pchRuntimeDirectory},
                               {&Data::sConfigDirectory, "/home/user/.config/lumetra"},
                               {&Data::sLegacyStoreEnableNativeController, "1"},
                               {&Data::sLegacyOverride, "(not set)"},
                               {&Data::sLegacySingleFrameDrops, "12"},
                               {&Data::sLegacyTwoFrameDrops, "3"},
                               {&Data::sLegacyThreeFrameDrops, "1"},
                               {&Data::sLegacyFourOrMoreFrameDrops, "0"},
                               {&Data::sLegacyDroppedFrames, "19"},
                               {&Data::sLegacyTotalFrames, "54000"},
                               {&Data::sUserIpd, ReportFacts_t::k_pchUserIpd},
                               {&Data::sTrackingDatabase, "\ndb 1234567\n"},
                           });
        EXPECT_TRUE(data.sConfigFile.startsWith(u"{\"dashboard\""));
        EXPECT_TRUE(data.sUsb.startsWith(u"Root hub\n"));
        EXPECT_TRUE(data.bDirectMode);
        ASSERT_EQ(data.displays.size(), 2u);
        EXPECT_TRUE(data.displays[0]->bLegacyIsHeadset);
        EXPECT_EQ(data.displays[1]->sLegacyRefreshRate, u"60 Hz");
        EXPECT_FALSE(data.displays[1]->bLegacyIsHeadset);
        ASSERT_EQ(data.logFiles.size(), 1u);
        EXPECT_EQ(data.logFiles[0]->entries.size(), 4u);
        ASSERT_EQ(data.devices.size(), 1u);
        EXPECT_EQ(data.devices[0]->sSerial, Q(ReportFacts_t::k_pchHeadsetSerial));
    }
}

TEST_F(ReportParser, LongLegacyRunsOfLinesAreReadWhole) {
    std::string sConfig;
    for (int nLine = 0; nLine < 100000; ++nLine)
        sConfig += "\"key" + std::to_string(nLine) + "\": " + (nLine % 7 ? "1,\n" : "1,\n\n");
    const Data& data = Parse("Operating System\n\nConfig Files\n\n" + sConfig +
                             "\n\nDevices\n\nDevice 1 - SER Tracker\nFirmware:\t7\nx\n");
    // The last line, 99999, leaves 4 when divided by 7, so it ends in one newline, and two more
    // follow before the Devices heading. Of those three the field keeps two, which is sConfig plus
    // one newline.
    EXPECT_EQ(data.sConfigFile, QString::fromStdString(sConfig + "\n"));
    ASSERT_EQ(data.devices.size(), 1u);
    EXPECT_EQ(data.devices[0]->values.value(u"Firmware:"_qs), u"7");
}

TEST_F(ReportParser, HugeMonitorCountTakesOnlyTheMonitorLinesPresent) {
    // The count fits an int but is far beyond the lines that follow, so the parser must create
    // monitors from the lines it finds and not from the count. A single line, whichever property
    // it names, is enough for a monitor.
    const Data& data = Parse("Lumetra System Report created now\n\n<Displays>\n"
                             "DeviceName:\t:0.0\nDeviceMonitorCount:\t2000000000\n"
                             "Monitor 0 DeviceName:\tfirst\nMonitor 1 DeviceString:\tsecond\n"
                             "</Displays>\n");
    ASSERT_EQ(data.displays.size(), 1u);
    EXPECT_EQ(data.displays[0]->nMonitorCount, 2000000000);
    ASSERT_EQ(data.displays[0]->monitors.size(), 2u);
    EXPECT_EQ(data.displays[0]->monitors[0]->sDeviceName, u"first");
    EXPECT_EQ(data.displays[0]->monitors[1]->sDeviceString, u"second");
}

TEST_F(ReportParser, SectionsThatAreMissingOrIncompleteAddNothing) {
    const std::string sHeader = "Lumetra System Report created now\n\n";
    // Several rules are broken at once: the display has a single line, Driver0 is empty ahead of a
    // named Driver1, open.txt has no closing "---" line, and Chaperone closes before it opens. The
    // device is well formed but repeats a key.
    const Data& data = Parse(
        sHeader +
        "<Displays>\nDeviceName:\tonly one line\n</Displays>\n"
        "<Devices>\nDevice 1 - SER_1 Controller left\nFirmware:\t1\nFirmware:\t2\n</Devices>\n"
        "<Configuration>\nDriver0:\t\nDriver1:\tnull\n</Configuration>\n"
        "<Logs>\nx\n</Logs>\n=== open.txt - /logs\nline\n\n=== DezeDozu.txt - /l\n"
        "a - //==\n--- DezeDozu.txt - /l\n</Chaperone>\n<Chaperone>\n");
    EXPECT_TRUE(data.displays.empty()) << "a display needs two lines";
    ASSERT_EQ(data.devices.size(), 1u);
    EXPECT_EQ(data.devices[0]->unType, SystemReportDevice_Controller);
    // Both lines of the repeated key are kept, the later one first.
    EXPECT_EQ(data.devices[0]->values.values(u"Firmware:"_qs), QStringList({"2", "1"}));
    EXPECT_TRUE(data.drivers.isEmpty());
    EXPECT_TRUE(data.logFiles.empty()) << "no closing line, or the ignored file";
    EXPECT_TRUE(CQSystemReportWorker::GetSection(u"</Chaperone>\n<Chaperone>\n"_qs, u"Chaperone"_qs)
                    .isEmpty());

    int nDone = 0;
    // A lambda connected without a context object is called directly, so nDone is final when Parse
    // returns. Text of neither layout must still raise the signal, and just once.
    QObject::connect(&m_worker, &CQSystemReportWorker::SIG_ParsingDone, [&] { ++nDone; });
    const Data& plain = Parse("just some text");
    EXPECT_EQ(nDone, 1);
    EXPECT_EQ(plain.sStoreAppId, u"0");
    EXPECT_EQ(plain.sUserIpd, u"Not yet implemented");
}

TEST(ReportLogFile, EntriesStartAtDatedLines) {
    struct Case_t {
        const char* pchLog;
        std::vector<const char*> dates;
        std::vector<const char*> texts;
    };
    // Text ahead of the first dated line is dropped, as "before" is, and the newline in front of
    // the next date belongs to neither entry. In the second row "Tue - " starts an entry with
    // nothing after the dash. A log without dates becomes one entry with a placeholder date.
    const Case_t cases[] = {
        {"before\nMon - //==\na\nTue - //\nb", {"Mon", "Tue"}, {"Mon - //==\na", "Tue - //\nb"}},
        {"Mon - ===\na\nTue - \nb", {"Mon", "Tue"}, {"Mon - ===\na", "Tue - \nb"}},
        {"no dates here", {"No date information available"}, {"no dates here"}},
    };
    for (const Case_t& c : cases) {
        SystemReportLogFile_t log;
        log.SplitEntries(u"a.txt"_qs, Q(c.pchLog));
        ASSERT_EQ(log.entries.size(), c.dates.size()) << c.pchLog;
        for (size_t n = 0; n < c.dates.size(); ++n) {
            EXPECT_EQ(log.entries[n]->sDate, Q(c.dates[n]));
            EXPECT_EQ(log.entries[n]->sText, Q(c.texts[n]));
            // Comparing the count works because the undated row is the one with a single entry; a
            // row with one dated entry would need its own expectation.
            EXPECT_EQ(log.entries[n]->bHasDate, c.dates.size() > 1);
        }
    }
}

TEST(ReportHelpers, DonglesRectanglesAndVersions) {
    // Semicolons part the dongles and commas their fields: serial, firmware, hardware, flag. The
    // empty pieces at the end add no dongle, "x" is no number and gives firmware 0, and a flag of
    // 2 counts as set.
    const std::vector<DongleDescription_t> dongles =
        ParseDongleDescriptions(u"A1,12,3,2;B2,x,1,0;;"_qs);
    ASSERT_EQ(dongles.size(), 2u);
    EXPECT_EQ(dongles[0].sSerial, u"A1");
    EXPECT_EQ(dongles[0].ulFirmwareVersion, 12u);
    EXPECT_EQ(dongles[0].unHardwareVersion, 3u);
    EXPECT_TRUE(dongles[0].bFlag);
    EXPECT_EQ(dongles[1].ulFirmwareVersion, 0u);
    EXPECT_EQ(dongles[1].unHardwareVersion, 1u);
    EXPECT_FALSE(dongles[1].bFlag);

    EXPECT_EQ(FormatRect({0, 0, 2880, 1600}), "2880x1600 @ (0, 0)");
    // The rectangle holds its edges as left, top, right and bottom, so the width is 0 - (-1920) =
    // 1920 and the height 1090 - 10 = 1080.
    EXPECT_EQ(FormatRect({-1920, 10, 0, 1090}), "1920x1080 @ (-1920, 10)");
    // The serial is matched without regard to case, and the version is the second field of its
    // entry.
    EXPECT_EQ(CQSystemReportWorker::GetDongleVersion(u"b2"_qs, u"A1,12;B2,7,1"_qs), u"7");
    EXPECT_EQ(CQSystemReportWorker::GetDongleVersion(u"C3"_qs, u"A1,12"_qs), u"Unknown Version");
    EXPECT_EQ(CQSystemReportWorker::DriverSpecificTag().size(), 12);
}

TEST(ReportHelpers, UsbTreeIsWrittenDepthFirst) {
    UsbNode_t root;
    // The references first and hub point into vectors. Adding to root.children may move its
    // elements, so the second controller is pushed only after the last use of both.
    UsbNode_t& first = root.children.emplace_back(UsbNode_t{
        .eType = EUsbNodeType::HostController, .sName = "xHCI", .sManufacturer = "Linux xhci_hcd"});
    // Ids are written as four upper-case hex digits, so 0xa becomes 000A.
    UsbNode_t& hub = first.children.emplace_back(UsbNode_t{
        .eType = EUsbNodeType::Hub, .sName = "Hub", .unVendorId = 0x1d6b, .unProductId = 0xa});
    hub.children.push_back(UsbNode_t{.eType = EUsbNodeType::Device});
    hub.children.push_back(UsbNode_t{.eType = EUsbNodeType::Device,
                                     .sName = "Receiver",
                                     .sManufacturer = "Simulated",
                                     .sSerial = "R1"});
    root.children.push_back(
        UsbNode_t{.eType = EUsbNodeType::HostController, .sName = "EHCI", .sManufacturer = ""});
    QString sText;
    // The root itself has to write nothing, since the expected text opens with the first
    // controller. Its children start at depth 0, and each level below adds four spaces.
    CQSystemReportWorker::WriteUsbNodeLine(root, 0, sText);
    for (const UsbNode_t& controller : root.children)
        CQSystemReportWorker::WriteUsbSubtree(controller, 0, sText);
    // Controllers apart by one empty line, the first without; the driver line keeps the
    // controller's indentation.
    EXPECT_EQ(sText, u"[HostController] xHCI\nManufacturer: Linux xhci_hcd\n"
                     u"    Hub (VID:1D6B PID:000A)\n        [Unknown]\n"
                     u"        Receiver, Simulated, R1\n\n[HostController] EHCI\n");
}

} // namespace
