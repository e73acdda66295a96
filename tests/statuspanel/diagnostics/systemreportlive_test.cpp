/*
 * Takes the report of a running system through a full round trip. The window gathers and parses a
 * report by itself, and the test keeps its raw text and what its tabs show. The same text then
 * comes back as a dropped file and as a dropped link, and the tabs must read the same both times.
 * The system has to run and its devices be known before the window is built.
 */
#include "reportwindowdriver.h"

#include "statuspanel/diagnostics/systemreportwindow.h"
#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "support/system/recordinghttpserver.h"
#include "tandril/tandril_api.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <fstream>

namespace {

using namespace support;

class LiveReport : public StatusPanelSystem {
protected:
    void TearDown() override { CQVRController::Instance()->Shutdown(true); }

    /// The tabs of the report that arrives next.
    Tabs_t TabsOfNextReport(CQVRSystemReportWindow& window, const QString& sArriving = {}) {
        // This is an EXPECT, so after a timeout the tabs are still read and the caller's checks
        // show what they held.
        EXPECT_TRUE(WaitWithEvents([&] { return ShowsReport(window, sArriving); }));
        return TabsOf(window);
    }
};

TEST_F(LiveReport, WritesTheRunningSystemsDevicesAndLogsAndReadsThemBack) {
    StartServer();
    Application();
    ASSERT_TRUE(CQVRController::Instance()->Start({"statuspanel"}));
    char serial[64] = {};
    ASSERT_TRUE(WaitWithEvents([&] {
        // The returned length counts the terminating null, so more than 1 means a serial that is
        // not empty.
        return vr::VRSystem()->GetStringTrackedDeviceProperty(vr::k_unTrackedDeviceIndex_Hmd,
                                                              vr::Prop_SerialNumber_String, serial,
                                                              sizeof(serial)) > 1;
    }));
    // The status app knows the devices from its status checks.
    CQVRStatusController::Instance()->OnCheckStatusNow();
    ASSERT_TRUE(CQVRStatusController::Instance()->HasTrackedObject(vr::k_unTrackedDeviceIndex_Hmd));
    // Both files must exist before the window gathers its report, which takes up the first name
    // and leaves out the second.
    std::ofstream(LogPath("menushell.txt")) << "Wed - //====\nfirst\nThu - //====\nsecond\n";
    std::ofstream(LogPath("unlisted.txt")) << "not a log of the system\n";

    CQVRSystemReportWindow window(nullptr, {}, QString(), false);
    window.show();
    const Tabs_t live = TabsOfNextReport(window);
    EXPECT_TRUE(live.sDevices.contains(QString::fromLatin1(serial))) << live.sDevices.toStdString();
    EXPECT_TRUE(live.logFiles.contains(u"menushell.txt")) << live.logFiles.join(u',').toStdString();
    EXPECT_FALSE(live.logFiles.contains(u"unlisted.txt"));
    const QString sReport = window.RawText();
    EXPECT_TRUE(sReport.contains(u"Device 1 - "));
    EXPECT_TRUE(sReport.contains(u"Runtime Directory:\t"));
    EXPECT_TRUE(sReport.contains(u"Tracking:\tnull\n")) << "the connection's tracking system";

    // Saved, then brought back as a dropped file and as a dropped link.
    const std::string sSaved = TempPath("live.txt");
    // The temporary stream closes at the end of the statement, so the file is complete when it is
    // dropped.
    std::ofstream(sSaved) << sReport.toStdString();
    DropOn(window,
           MimeOf("text/uri-list", QUrl::fromLocalFile(QString::fromStdString(sSaved)).toString()));
    EXPECT_EQ(TabsOfNextReport(window, sReport), live) << "dropped as a file";
    const CRecordingHttpServer server(sReport.toStdString());
    ASSERT_TRUE(DropLink(window, QString::fromStdString(server.Origin() + "/live.txt")));
    EXPECT_EQ(TabsOfNextReport(window, sReport), live) << "dropped as a link";
}

} // namespace
