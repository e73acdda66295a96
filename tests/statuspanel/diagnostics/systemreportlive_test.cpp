#include "reportwindowdriver.h"

#include "statuspanel/diagnostics/systemreportwindow.h"
#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "support/system/recordinghttpserver.h"
#include "tandril/tandril_api.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <fstream>

namespace {

using namespace support;

class LiveReport : public StatusPanelSystem {
protected:
    void TearDown() override { CQVRController::Instance()->Disconnect(true); }

    /// The tabs of the report that arrives next.
    Tabs_t TabsOfNextReport(CQVRSystemReportWindow& window, const QString& sArriving = {}) {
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
        return vr::VRSystem()->GetStringTrackedDeviceProperty(vr::k_unTrackedDeviceIndex_Hmd,
                                                              vr::Prop_SerialNumber_String, serial,
                                                              sizeof(serial)) > 1;
    }));
    std::ofstream(LogPath("extra.txt")) << "Wed - //====\nfirst\nThu - //====\nsecond\n";

    CQVRSystemReportWindow window(nullptr, {}, QString(), false);
    window.show();
    const Tabs_t live = TabsOfNextReport(window);
    EXPECT_TRUE(live.sDevices.contains(QString::fromLatin1(serial))) << live.sDevices.toStdString();
    EXPECT_TRUE(live.logFiles.contains(u"extra.txt")) << live.logFiles.join(u',').toStdString();
    const QString sReport = window.RawText();
    EXPECT_TRUE(sReport.contains(u"Runtime Directory:\t"));

    // Saved, then brought back as a dropped file and as a dropped link.
    const std::string sSaved = TempPath("live.txt");
    std::ofstream(sSaved) << sReport.toStdString();
    DropOn(window,
           MimeOf("text/uri-list", QUrl::fromLocalFile(QString::fromStdString(sSaved)).toString()));
    EXPECT_EQ(TabsOfNextReport(window, sReport), live) << "dropped as a file";
    const CRecordingHttpServer server(sReport.toStdString());
    ASSERT_TRUE(DropLink(window, QString::fromStdString(server.Origin() + "/live.txt")));
    EXPECT_EQ(TabsOfNextReport(window, sReport), live) << "dropped as a link";
}

} // namespace
