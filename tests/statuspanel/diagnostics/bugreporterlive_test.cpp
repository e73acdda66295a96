// A bug report from the status app on a running system: the report announces itself to the
// system's clients, carries the devices against the firmware manifest, and lands in the drop.

#include "statuspanel/diagnostics/bugreportdrop.h"
#include "statuspanel/diagnostics/bugreporter.h"
#include "statuspanel/kit/vrmessagebox.h"
#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "support/basestations/stationsimulator.h"
#include "support/childprocess.h"
#include "tandril/tandril_api.h"
#include "vrcommon/resources/firmwaremanifest.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/timer.h"
#include "vrcore/version.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <filesystem>

namespace {

using namespace support;

// The drop's config.json, written before anything is submitted. The exact check of bug.txt depends
// on it: the Lumetra area comes out as LUM-42 in both the Area and the Level line, while the
// priority appears as the name Minor and not as its number 3.
constexpr const char* k_pchConfig = R"({
    "Names": {"Tess Tester": "tester", "triage*": "triage"},
    "Priority": {"Minor": 3, "Major": 2},
    "Area": {"Lumetra": "LUM-42"}
})";

class LiveBugReport : public StatusPanelSystem {
protected:
    // The order matters: the driver settings, the user name and the drop's config.json are in
    // place before StartSystem, and the drop location is stored after Application(), because a
    // default-constructed QSettings takes its organisation and application names from the
    // application.
    void SetUp() override {
        m_stations.emplace(std::vector{k_nearStation}, TempPath("room"), TempPath("stations"));
        SetSetting("driver_null", "baseStations", TempPath("room"));
        SetSetting("driver_null", "farspireTracking", true);
        SetVariable("USERNAME", "Tester");
        CreateDirectoryRecursive(m_sDrop);
        WriteStringToFile(JoinPath(m_sDrop, "config.json"), k_pchConfig);
        StartSystem();
        Application();
        QSettings().setValue("bugreporter/dropLocation", QString::fromStdString(m_sDrop));
        ASSERT_TRUE(CQVRController::Instance()->Start({"statuspanel"}));
        GetFirmwareManifest()->Load(vr::VRDriverManager(), vr::VRResources());
        // The station's firmware is older than the manifest's, so the status app marks it.
        CQVRStatusController* pStatus = CQVRStatusController::Instance();
        // Each poll asks for a fresh status check before it looks through the device indices 1 to
        // 63. The wait ends at the first tracking reference, so a test body starts with the
        // station already known to the status app.
        ASSERT_TRUE(WaitWithEvents([&] {
            pStatus->OnCheckStatusNow();
            for (int nIndex = 1; nIndex < 64; ++nIndex) {
                if (pStatus->GetDeviceClass(nIndex) == vr::TrackedDeviceClass_TrackingReference)
                    return true;
            }
            return false;
        }));
        // The texts of the message boxes pile up in m_boxTexts over the whole test; the test body
        // counts them to notice a failed submission and prints them when a wait runs out.
        AnswerMessageBoxes(m_boxTexts);
    }

    // GoogleTest calls this even when an assertion in SetUp fails and the test body is skipped.
    void TearDown() override { CQVRController::Instance()->Shutdown(true); }

    /// Opens the reporter and waits for its fresh system report.
    CQVRBugReporter& OpenReporter() {
        CQVRBugReporter& reporter = *CQVRBugReporter::Instance();
        reporter.ShowBugReporter();
        EXPECT_TRUE(reporter.isVisible());
        // An enabled form alone is not enough, since the report must be ready before it can be
        // attached. These checks are EXPECT and not ASSERT because GoogleTest's fatal assertions
        // need a function that returns void.
        EXPECT_TRUE(
            WaitWithEvents([&] { return reporter.isEnabled() && reporter.IsSystemReportReady(); }));
        return reporter;
    }

    static void Fill(CQVRBugReporter& reporter, const QString& sSubject,
                     const QString& sDescription) {
        // The widgets are looked up by class and object name, so a change to either in the form
        // has to be made here as well.
        reporter.findChild<QLineEdit*>("SubjectEdit")->setText(sSubject);
        reporter.findChild<QPlainTextEdit*>("DescriptionEdit")->setPlainText(sDescription);
        auto* pOwner = reporter.findChild<QComboBox*>("OwnerComboBox");
        // Unassigned is a real choice in the box, and with it the expected bug.txt has no owner
        // line.
        pOwner->setCurrentIndex(pOwner->findText(CBugReportDrop::k_pchUnassignedOwner));
    }

    /// The report folders in the drop, oldest first.
    std::vector<std::string> ReportFolders() const {
        std::vector<std::string> folders;
        for (const auto& entry : std::filesystem::directory_iterator(m_sDrop)) {
            // Skips config.json, which lies in the drop beside the report folders.
            if (entry.is_directory())
                folders.push_back(entry.path().string());
        }
        // A directory iterator gives no particular order, so the age order rests on the folder
        // names sorting by time. The test relies on it when it takes folders[1] as the second
        // report.
        std::sort(folders.begin(), folders.end());
        return folders;
    }

    static std::vector<std::string> FileNames(const std::string& sFolder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(sFolder))
            names.push_back(entry.path().filename().string());
        // Sorted because the callers compare the names by position.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Optional because it is built in SetUp; as a member it keeps the simulated station there
    // until the test is over.
    std::optional<CStationSimulator> m_stations;
    const std::string m_sDrop = TempPath("drop");
    QStringList m_boxTexts;
};

TEST_F(LiveBugReport, ReportsTheSystemToTheDropAndAttachesWhatTheUserLeftTicked) {
    // The event monitor has to be listening before the reporter opens, or it could miss the start
    // event; its first line tells that it is ready.
    CChildProcess monitor = StartProgram({RuntimePath("bin/linux64/hubctl"), "--showevents"});
    ASSERT_TRUE(monitor.WaitForLine("Showing events"));
    // With any earlier file gone, finding properties.json later proves that it was written for
    // this report.
    std::filesystem::remove(LogPath("properties.json"));

    CQVRBugReporter& reporter = OpenReporter();
    EXPECT_TRUE(monitor.WaitForLine("VREvent_SystemReport_Started"));
    EXPECT_TRUE(FileExists(LogPath("properties.json"))) << "the server wrote the device data";
    // The station's pairing code goes into no report.
    const std::string sProperties = ReadTextFile(LogPath("properties.json"));
    // Finding the station's name shows that its data is in the file; without this, the check for
    // the missing nonce would also pass on an empty file.
    EXPECT_NE(sProperties.find(k_nearStation.sName), std::string::npos);
    EXPECT_EQ(sProperties.find("Prop_Nonce_Int32"), std::string::npos);

    // The text is picked to upset formatting: %1 would be replaced if it went through
    // QString::arg, the line break and straight quotes need escaping in bug.txt, and the other
    // letters and curly quotes must survive as UTF-8.
    const QString sSubject = QStringLiteral("Größe “%1” 表示 fails");
    const QString sDescription = QStringLiteral("It shows %1\nthen \"%2\"");
    Fill(reporter, sSubject, sDescription);
    reporter.OnSubmit();
    ASSERT_TRUE(WaitWithEvents([&] { return !reporter.isVisible(); }))
        << m_boxTexts.join('|').toStdString();
    std::vector<std::string> folders = ReportFolders();
    ASSERT_EQ(folders.size(), 1u);
    // Upper case sorts first.
    const std::vector<std::string> files = FileNames(folders[0]);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_TRUE(files[0].starts_with("Lumetra-Jira-")) << files[0];
    EXPECT_EQ(files[1], "bug.txt");
    EXPECT_EQ(files[2], "bugreport.zip");

    const std::string sReport = ReadTextFile(JoinPath(folders[0], files[0]));
    EXPECT_NE(sReport.find("Device 1 - "), std::string::npos);
    // The station's own version comes first and the manifest's second; 3001 is below 3005, hence
    // the update note.
    EXPECT_NE(sReport.find("Firmware Version: \t3001 / 3005  (Update necessary)"),
              std::string::npos);
    // The simulated headset runs under the tracking system whose versions are build dates.
    const std::string sHeadsetFirmware =
        "Sentrel Firmware: \t1447390112 / 0 (" + FormatDate(1447390112) + ") \n";
    EXPECT_NE(sReport.find(sHeadsetFirmware), std::string::npos) << sReport.substr(0, 4000);
    // With -t, unzip checks the CRC of each entry and names it, so one run shows both that the
    // archive is intact and what it holds.
    CChildProcess unzip = StartProgram({"/usr/bin/unzip", "-t", JoinPath(folders[0], files[2])});
    const std::string sUnzip = unzip.ReadAll();
    EXPECT_EQ(unzip.Wait(), 0) << sUnzip;
    EXPECT_NE(sUnzip.find("header.txt"), std::string::npos) << sUnzip;
    EXPECT_NE(sUnzip.find("trackhub.txt"), std::string::npos) << sUnzip;

    std::string sVersion;
    int32_t nBuild = 0;
    GetRuntimeVersionWithBuild(sVersion, &nBuild);
    // Product name and build number are asked from the running code, so the expected text does not
    // change with each build.
    const std::string sProduct =
        CQVRController::Instance()->BuildStatusMenuButtonText().toStdString();
    // The whole file is compared, so an extra or reordered line fails too. In the description a
    // line break becomes a backslash and an n, and a straight quote gets a backslash; the title's
    // curly quotes stay as they are.
    EXPECT_EQ(ReadTextFile(JoinPath(folders[0], "bug.txt")),
              "Title=\"Größe “%1” 表示 fails\"\n"
              "Submitter=\"tester\"\n"
              "Priority=\"Minor\"\n"
              "Area=\"LUM-42\"\n"
              "Level=\"LUM-42\"\n"
              "Description=\"" +
                  sProduct + " v" + std::to_string(nBuild) +
                  "\\n\\nIt shows %1\\nthen \\\"%2\\\"\"\n");

    // A submission that fails keeps the form; unticking the report then sends none.
    CQVRBugReporter& again = OpenReporter();
    Fill(again, sSubject, sDescription);
    // Moving the drop away makes the submission fail but keeps the first report for the later
    // count.
    std::filesystem::rename(m_sDrop, m_sDrop + ".away");
    again.OnSubmit();
    // The count covers the whole test, not just this submission. The form must also be enabled
    // again, or the retry below could not use it.
    ASSERT_TRUE(WaitWithEvents([&] { return m_boxTexts.size() == 2 && again.isEnabled(); }));
    EXPECT_TRUE(again.isVisible());
    std::filesystem::rename(m_sDrop + ".away", m_sDrop);
    again.findChild<QCheckBox*>("IncludeReportCheckBox")->setChecked(false);
    // The form is not filled again before this retry, so the subject and description found in
    // header.txt further down also prove that the failure kept them.
    again.OnSubmit();
    ASSERT_TRUE(WaitWithEvents([&] { return !again.isVisible(); }));
    folders = ReportFolders();
    // The first report and the retried one; the failed attempt adds no folder.
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(FileNames(folders[1]), (std::vector<std::string>{"bug.txt", "bugreport.zip"}));
    CChildProcess list =
        StartProgram({"/usr/bin/unzip", "-l", JoinPath(folders[1], "bugreport.zip")});
    const std::string sList = list.ReadAll();
    EXPECT_EQ(list.Wait(), 0);
    EXPECT_NE(sList.find("header.txt"), std::string::npos);
    EXPECT_EQ(sList.find("Lumetra-Jira-"), std::string::npos) << sList;
    EXPECT_EQ(sList.find("trackhub.txt"), std::string::npos) << sList;
    // With -p, unzip prints only the entry's contents, so the output can be checked from its first
    // character.
    CChildProcess header =
        StartProgram({"/usr/bin/unzip", "-p", JoinPath(folders[1], "bugreport.zip"), "header.txt"});
    const std::string sHeader = header.ReadAll();
    EXPECT_EQ(header.Wait(), 0);
    EXPECT_TRUE(sHeader.starts_with(std::string(98, '=') + "\nBug Report\n")) << sHeader;
    // The leading line breaks pin each heading to the start of a line. Here the text stands
    // unescaped, unlike in bug.txt.
    for (const char* pchLine : {"\nSubject:\n--------\nGröße “%1” 表示 fails\n",
                                "\nDescription:\n------------\nIt shows %1\nthen \"%2\"\n",
                                "No System Report or Logs Attached!\n",
                                "No Additional Logs Attached!\n", "No Crash Dumps Attached!\n"})
        EXPECT_NE(sHeader.find(pchLine), std::string::npos) << pchLine << "\n" << sHeader;
}

} // namespace
