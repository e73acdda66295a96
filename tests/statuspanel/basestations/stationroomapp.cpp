/*
 * Brings up the status app inside the test process against one simulated station, in the order its
 * parts depend on each other. The constructor writes the driver settings, then StartStatusApp
 * starts the simulator, the system and the runtime connection, and prepares settings, texts and
 * style sheet. PrepareStatusApp runs after that and before the controllers, so a derived fixture
 * can still plant stored state for them to find. The method returns once the base-station
 * controller is connected and has read the station's identity.
 */
#include "statuspanel/basestations/stationroomapp.h"

#include "statuspanel/kit/appearance.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "vrcore/processlog.h"

#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

namespace support {
namespace {

constexpr const char* k_apchTokenFiles[] = {"statuspanel_english.txt",
                                            "statuspanel_firmware_english.txt",
                                            "statuspanel_basestations_english.txt"};

} // namespace

StatusAppInAStationRoom::StatusAppInAStationRoom() {
    SetSetting("driver_farspire", "BaseStationRadioOverride", "external");
    // The same room folder is handed to the simulator in StartStatusApp, which is how the driver
    // and the simulator share one room.
    SetSetting("driver_null", "baseStations", TempPath("room"));
}

void StatusAppInAStationRoom::StartStatusApp(const basestations::StationConfiguration_t& station) {
    m_simulator.emplace(std::vector{station}, TempPath("room"), TempPath("stations"));
    StartSystem();
    Application();
    ASSERT_TRUE(CQVRController::Instance()->Start({"statuspanel", "-nocompositor"}));
    // The base-station log goes beside the process log, as in the status app.
    GetProcessLog()->Open(LogPath(), "statuspanel", false, 0);
    // A default-constructed QSettings takes its file from these names and the path below, so all
    // three are set before anything reads or writes settings; the path keeps them in the test's
    // own folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrum"));
    QCoreApplication::setApplicationName(QStringLiteral("statuspanel"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(ConfigPath("qt")));
    const QString strContent = QString::fromStdString(RuntimePath("content/statuspanel/"));
    for (const char* pchPrefix : {"icons", "translations", "stylesheets"})
        QDir::addSearchPath(QString::fromLatin1(pchPrefix), strContent + pchPrefix);
    // The "translations:" prefix resolves through the search paths added just above.
    for (const char* pchFile : k_apchTokenFiles)
        m_translator.LoadFallbackTokens(QStringLiteral("translations:") + pchFile);
    QCoreApplication::installTranslator(&m_translator);
    qApp->setStyleSheet(GetDesktopStylesheet(true));
    PrepareStatusApp();

    CQVRStatusController::Instance()->Init();
    CQVRStatusController::Instance()->StartStatusChecks();
    m_pStations = CQBaseStationController::Instance();
    m_pStations->Init();
    ASSERT_TRUE(m_pStations->SetActive(true));
    ASSERT_TRUE(WaitWithEvents(
        [&] { return m_pStations->GetStatus() == BluetoothControllerStatus_Connected; }));
    const QString strName = QString::fromStdString(station.sName);
    // The record can be missing at first, and its hardware id and nonce arrive later, so all three
    // are awaited; a nonce of zero counts as not yet read.
    ASSERT_TRUE(WaitWithEvents([&] {
        const BaseStationRecord_t* pRecord = m_pStations->FindBaseStation(strName);
        return pRecord && pRecord->nHardwareId == station.ulHardwareId && pRecord->nNonce;
    }));
}

} // namespace support
