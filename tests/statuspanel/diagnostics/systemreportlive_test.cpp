#include "statuspanel/diagnostics/systemreportwindow.h"
#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "tandril/tandril_api.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>

#include <fstream>

namespace {

using namespace support;

class LiveReport : public StatusPanelSystem {
protected:
    void TearDown() override { CQVRController::Instance()->Disconnect(true); }

    /// The Devices tab of a window once its report is parsed.
    QString DevicesOf(CQVRSystemReportWindow& window) {
        EXPECT_TRUE(WaitWithEvents([&] { return window.IsDataReady(); }));
        auto* pTabs = window.findChild<QTabWidget*>();
        pTabs->setCurrentIndex(1);
        return static_cast<QTextEdit*>(pTabs->widget(1))->toPlainText();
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

    CQVRSystemReportWindow live(nullptr, {}, QString(), false);
    const QString sDevices = DevicesOf(live);
    EXPECT_TRUE(sDevices.contains(QString::fromLatin1(serial))) << sDevices.toStdString();
    QStringList logs;
    live.GetLogFileNames(logs);
    EXPECT_TRUE(logs.contains(u"extra.txt")) << logs.join(u',').toStdString();
    EXPECT_TRUE(live.RawText().contains(u"Runtime Directory:\t"));

    CQVRSystemReportWindow loaded(nullptr, {}, live.RawText(), false);
    EXPECT_EQ(DevicesOf(loaded), sDevices);
}

} // namespace
