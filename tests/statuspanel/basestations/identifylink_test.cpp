// A "statuspanel://identifybasestation" link makes the tracked station of that device index
// blink, through the base-station controller that the app has set up.

#include "stationroomapp.h"

#include "statuspanel/core/statuspanelurlhandler.h"
#include "statuspanel/runtime/vrcontroller.h"

#include <gtest/gtest.h>

namespace {

using namespace support;

class IdentifyLink : public StatusAppInAStationRoom {
protected:
    void TearDown() override {
        if (m_pStations && m_pStations->IsInitialized())
            m_pStations->Shutdown(true);
        CQVRController::Instance()->Shutdown(true);
    }

    int IdentifyCount() {
        return m_simulator->GetStation(k_nearStation.sName)["identify_count"].asInt();
    }
};

TEST_F(IdentifyLink, OnlyTheStationOfTheLinksIndexBlinks) {
    ASSERT_NO_FATAL_FAILURE(StartStatusApp(k_nearStation));
    const QString strName = QString::fromStdString(k_nearStation.sName);
    int nDeviceIndex = -1;
    ASSERT_TRUE(WaitWithEvents([&] {
        nDeviceIndex = m_pStations->FindBaseStation(strName)->nDeviceIndex;
        return nDeviceIndex >= 0;
    }));
    QObject controller;
    CQStatusPanelURLHandler handler(&controller);

    handler.OnStatusPanelURL(
        QUrl(QStringLiteral("statuspanel://identifybasestation?index=%1").arg(nDeviceIndex + 7)));
    handler.OnStatusPanelURL(
        QUrl(QStringLiteral("statuspanel://identifybasestation?index=%1").arg(nDeviceIndex)));
    EXPECT_TRUE(WaitWithEvents([&] { return IdentifyCount() == 1; }));
}

} // namespace
