// What a report of an installation holds when no runtime answers: the sections that need none,
// and the logs of the log folder by the report's rules.

#include "statuspanel/diagnostics/bugreporter.h"
#include "statuspanel/diagnostics/systemreportworker.h"

#include "support/privatefolders.h"
#include "vrcore/files.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <ctime>
#include <fstream>
#include <utime.h>

namespace {

using support::CPrivateFolders;

// Creates or overwrites a file and sets its access and modification times nAgeSeconds into the
// past; a negative age puts them in the future. The temporary stream is closed at the end of its
// statement, before utime, so no late flush can reset the time.
void Write(const std::string& sPath, const std::string& sText, int64_t nAgeSeconds = 0) {
    std::ofstream(sPath, std::ios::binary) << sText;
    const time_t nTime = std::time(nullptr) - nAgeSeconds;
    const utimbuf times{nTime, nTime};
    utime(sPath.c_str(), &times);
}

class ReportWriter : public ::testing::Test {
protected:
    // Relies on SIG_AcquiringDone being delivered during DoAcquireData: the text is returned
    // straight afterwards, with no event loop in between.
    QString Report() {
        QString sReport;
        QObject::connect(&m_worker, &CQSystemReportWorker::SIG_AcquiringDone,
                         [&](const QString& sText) { sReport = sText; });
        m_worker.DoAcquireData();
        return sReport;
    }

    // Declared before the worker, so the private folders are in place when the worker is
    // constructed and are removed only after it is gone.
    CPrivateFolders m_folders;
    CQSystemReportWorker m_worker;
};

TEST_F(ReportWriter, WithoutARuntimeTheFileSectionsStillComeInOrder) {
    const QString sReport = Report();
    EXPECT_TRUE(sReport.startsWith(u"Lumetra System Report created "))
        << sReport.left(80).toStdString();
    qsizetype nAt = 0;
    for (const char* pchTag : {"<Report>", "<Displays>", "<USB>", "<Logs>", "<Configuration>",
                               "<ConfigFile>", "<FarspireDB>"}) {
        // Each search starts where the previous tag was found, so a tag that comes too early is
        // not found, gives -1 and fails the check.
        const qsizetype nFound = sReport.indexOf(QString::fromLatin1(pchTag) + u'\n', nAt);
        EXPECT_GE(nFound, nAt) << pchTag;
        // Keeps the last good position when a tag is missing, so one failure does not disturb the
        // checks of the tags after it.
        nAt = std::max(nAt, nFound);
    }
    for (const char* pchAbsent :
         {"<Devices>", "<Chaperone>", "AsyncReprojection:", "Display Mode:"})
        EXPECT_FALSE(sReport.contains(QString::fromLatin1(pchAbsent))) << pchAbsent;
    EXPECT_TRUE(sReport.contains(u"</USB>\n\n"));
}

TEST_F(ReportWriter, LogsAreListedOnceAndClientLogsOnlyWhileRecent) {
    Write(m_folders.LogPath("trackhub.txt"), "no final line feed");
    Write(m_folders.LogPath("appcore_statuspanel.txt"), "client\r\nwindows lines\r\n");
    // 43,140 seconds, one minute inside the limit of 12 hours (43,200); the stale file on the next
    // line is 43,201 seconds old, one second outside it.
    Write(m_folders.LogPath("appcore_fresh.txt"), "fresh\n", 11 * 3600 + 59 * 60);
    Write(m_folders.LogPath("appcore_stale.txt"), "stale\n", 12 * 3600 + 1);
    Write(m_folders.LogPath("xrclient_app.txt"), "xr\n");
    Write(m_folders.LogPath("unlisted.txt"), "other\n");
    const QString sReport = Report();
    const QString sFolder = QString::fromStdString(m_folders.LogPath());
    EXPECT_TRUE(sReport.contains(QStringLiteral("no final line feed--- trackhub.txt - ") + sFolder))
        << "the marker follows the text directly";
    // The name is on the fixed list and also fits the pattern for client logs, yet the log may
    // appear only once.
    EXPECT_EQ(sReport.count(u"=== appcore_statuspanel.txt - "), 1) << "listed, and matched";
    // CR LF line ends come out as plain line feeds.
    EXPECT_TRUE(sReport.contains(u"client\nwindows lines\n--- appcore_statuspanel.txt"));
    EXPECT_LT(sReport.indexOf(u"=== appcore_statuspanel.txt"),
              sReport.indexOf(u"=== appcore_fresh"))
        << "at its place in the fixed list";
    EXPECT_TRUE(sReport.contains(u"=== appcore_fresh.txt"));
    EXPECT_TRUE(sReport.contains(u"=== xrclient_app.txt"));
    EXPECT_FALSE(sReport.contains(u"appcore_stale.txt"));
    EXPECT_FALSE(sReport.contains(u"unlisted.txt"));
    // A log of the fixed list that does not exist leaves a line saying so, while a file that fits
    // no rule, such as unlisted.txt, is passed over silently.
    EXPECT_TRUE(
        sReport.contains(sFolder + QStringLiteral("/scenemixer.txt is not available.\n\n")));
}

TEST_F(ReportWriter, UsbSectionShowsTheHostsTreeUnderItsControllers) {
    const std::string sDevices = m_folders.TempPath("root/sys/bus/usb/devices/");
    // Builds one device the way Linux sysfs shows it: a directory named after the address, with
    // one file per attribute and a line feed after its value.
    const auto device = [&](const std::string& sAddress,
                            std::initializer_list<std::pair<const char*, const char*>> values) {
        CreateDirectoryRecursive(sDevices + sAddress);
        for (const auto& [pchName, pchValue] : values)
            Write(sDevices + sAddress + "/" + pchName, std::string(pchValue) + "\n");
    };
    // The addresses alone carry the tree: usb1 is the root hub of bus 1, 1-1 the device at its
    // port 1, and 1-1.2 the device at port 2 of that hub.
    device("usb1", {{"bDeviceClass", "09"},
                    {"idVendor", "1d6b"},
                    {"idProduct", "0002"},
                    {"product", "xHCI Host Controller"},
                    {"manufacturer", "Linux xhci-hcd"},
                    {"serial", "0000:00:14.0"}});
    device("1-1", {{"bDeviceClass", "09"},
                   {"idVendor", "0424"},
                   {"idProduct", "2744"},
                   {"product", "Headset Hub"}});
    device("1-1.2", {{"idVendor", "0bb4"},
                     {"idProduct", "0306"},
                     {"product", "Camera"},
                     {"manufacturer", "Maker"},
                     {"serial", "CAM1"}});
    // Has ids but no product text, so it is expected as [Unknown].
    device("1-1.3", {{"idVendor", "0bb4"}, {"idProduct", "0307"}});
    // Without a manufacturer the controller's Manufacturer line is left out, and without children
    // only its own name follows.
    device(
        "usb2",
        {{"bDeviceClass", "09"}, {"product", "EHCI Host Controller"}, {"serial", "0000:00:1d.0"}});
    // Must be set before Report() runs, so that the section is read from the tree built here and
    // not from the machine running the test.
    m_folders.SetVariable("LUMETRA_SYSTEM_ROOT", m_folders.TempPath("root"));
    EXPECT_TRUE(Report().contains(QStringLiteral(
        "<USB>\n[HostController] xHCI Host Controller\nManufacturer: Linux xhci-hcd\n"
        "    xHCI Host Controller\n        Headset Hub (VID:0424 PID:2744)\n"
        "            Camera, Maker, CAM1\n            [Unknown]\n\n"
        "[HostController] EHCI Host Controller\n    EHCI Host Controller\n\n</USB>\n\n")));
}

TEST(BugReportFiles, LogsAndDumpsAreTakenByNameSizeAndAge) {
    // Files are born now, so the report's "now" lies ahead: the ages below are from there.
    CPrivateFolders folders;
    const int64_t nNow = std::time(nullptr) + 4 * 86400;
    const auto write = [&](const std::string& sPath, const std::string& sText, int64_t nAge) {
        // Write counts ages from the real present, so the four days are taken off again. An age of
        // 23 hours becomes -73 hours, a time 73 hours ahead, which is 23 hours before nNow.
        Write(sPath, sText, nAge - 4 * 86400);
    };
    const std::string sLogs = folders.LogPath();
    // Taken despite its 30 days, whereas the appcore log of two days is dropped and the one of 23
    // hours kept: age counts for client logs, not for this one.
    write(sLogs + "/trackhub.txt", "old server log", 30 * 86400);
    write(sLogs + "/appcore_old.txt", "x", 2 * 86400);
    write(sLogs + "/appcore_new.txt", "x", 23 * 3600);
    write(sLogs + "/empty.txt", "", 0);
    // Exactly 4 MiB is already too large, and one byte less is accepted; empty files are left out
    // as well.
    write(sLogs + "/big.txt", std::string(4 * 1024 * 1024, 'x'), 0);
    write(sLogs + "/nearly.txt", std::string(4 * 1024 * 1024 - 1, 'x'), 0);
    std::vector<std::string> names;
    for (const BugReportFile_t& file :
         CQVRBugReporter::CollectLogFiles(QString::fromStdString(sLogs), nNow))
        names.push_back(file.sName.toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"appcore_new.txt", "nearly.txt", "trackhub.txt"}));

    const std::string sDumps = folders.TempPath("dumps");
    CreateDirectoryRecursive(sDumps);
    // Of the two trackhub dumps only the newer one is expected, so a program that crashes
    // repeatedly adds a single file.
    write(sDumps + "/crash_trackhub.exe_1.dmp", "older", 7200);
    write(sDumps + "/crash_trackhub.exe_2.dmp", "newer", 60);
    // One minute past three days is too old, while the statuspanel dump of one day still counts.
    write(sDumps + "/crash_scenemixer.exe_1.dmp", "stale", 3 * 86400 + 60);
    write(sDumps + "/crash_menushell.exe_1.dmp", std::string(4 * 1024 * 1024, 'x'), 60);
    write(sDumps + "/crash_statuspanel.exe_9.dmp", "ok", 86400);
    names.clear();
    for (const BugReportFile_t& dump :
         CQVRBugReporter::CollectCrashDumps(QString::fromStdString(sDumps), nNow))
        names.push_back(dump.sName.toStdString());
    // The order is compared too: the dump of 60 seconds comes before the one of a day, which is
    // not the alphabetical order.
    EXPECT_EQ(names, (std::vector<std::string>{"crash_trackhub.exe_2.dmp",
                                               "crash_statuspanel.exe_9.dmp"}));
}

} // namespace
