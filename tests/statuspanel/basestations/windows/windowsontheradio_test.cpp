// The channel and power-management windows against the stations themselves: the status app's own
// controller and worker, the radio library stand-in, and the station simulator in its process.

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/windows/basestationconfigurationwindow.h"
#include "statuspanel/basestations/windows/basestationpowermanagementwindow.h"
#include "statuspanel/diagnostics/diagnosticslinklabel.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/vrmessagebox.h"
#include "statuspanel/kit/vrtranslator.h"
#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/dismissablewarnings.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "support/basestations/stationsimulator.h"
#include "vrcore/json.h"
#include "windowpictures.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <optional>

namespace {

using namespace support;

// Brings up the whole chain for each test. The constructor only prepares settings and the
// simulator, so a test can still add its own settings before it calls StartServer() and then
// StartApplication().
class WindowsOnTheRadio : public StatusPanelSystem {
protected:
    WindowsOnTheRadio() {
        // Both settings are written before the simulator is built and before any test starts the
        // server, so they are in place when either one starts.
        SetSetting("driver_farspire", "BaseStationRadioOverride", "external");
        SetSetting("driver_farspire", "enableBluetooth", true);
        m_simulator.emplace(std::vector{k_nearStation, k_farStation}, ConfigPath(),
                            TempPath("stations"));
    }

    // The controllers are process-wide instances that outlast the fixture, so each test has to
    // leave them shut down. The order is the reverse of the one in which the tests start them.
    void TearDown() override {
        CQBaseStationController::Instance()->Shutdown(true);
        CQVRStatusController::Instance()->Shutdown();
        CQVRController::Instance()->Shutdown(true);
    }

    /// The application with the status app's icons, looks and English texts.
    void StartApplication() {
        QApplication& application = Application();
        const QString sContent = QString::fromStdString(RuntimePath("content/statuspanel/"));
        // Each prefix is also the folder's name below the content path. The search paths must
        // exist before the token files are loaded, because those are opened as "translations:"
        // plus the file name.
        for (const char* pchPrefix : {"icons", "translations", "stylesheets"})
            QDir::addSearchPath(QString::fromLatin1(pchPrefix), sContent + pchPrefix);
        for (const char* pchFile :
             {"statuspanel_english.txt", "statuspanel_basestations_english.txt"})
            m_translator.LoadFallbackTokens(QStringLiteral("translations:") + pchFile);
        QCoreApplication::installTranslator(&m_translator);
        application.setStyleSheet(GetDesktopStylesheet(true));
        RegisterBaseStationMetaTypes();
    }

    // Asks the simulator, not the window, so a test sees what really reached the station. A
    // station without a channel gives -1, which fails the range check in the test.
    int SimulatedChannel(const char* pchName) {
        return JsonGetInt32(m_simulator->GetStation(pchName), "channel", -1);
    }

    // Optional because it can be built only after the settings have been written in the
    // constructor's body.
    std::optional<CStationSimulator> m_simulator;
    // Installed in the application by pointer; the QTranslator destructor removes it again when
    // the fixture goes.
    CQVRTranslator m_translator;
    QStringList m_boxTexts;
};

TEST_F(WindowsOnTheRadio, AutomaticConfigurationMovesOnlyTheStrongerStationOnTheStations) {
    StartServer();
    StartApplication();
    ASSERT_TRUE(CQVRController::Instance()->Start({"statuspanel"}));
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    pStatus->Init();
    CQBaseStationController* pController = CQBaseStationController::Instance();
    pController->Init();
    pController->SetActive(true);
    // Requests are refused until the radio is up, so the window must not be opened earlier.
    ASSERT_TRUE(WaitWithEvents([&] {
        return pController->GetStatus() == BluetoothControllerStatus_Connected;
    })) << "status "
        << pController->GetStatus();

    QPointer window = new CQBaseStationConfigurationWindow(nullptr);
    window->ShowAndActivate();
    // Nothing is announced by hand here: the window scans and reads by itself. The size is checked
    // before the entries are indexed, and both stations must be on channel 5 for a conflict to
    // exist.
    ASSERT_TRUE(WaitWithEvents([&] {
        return window->GetState() == CQBaseStationConfigurationWindow::ConfigureState_Idle &&
               window->GetEntries().size() == 2 &&
               window->GetEntries()[0].properties.nChannel == 5 &&
               window->GetEntries()[1].properties.nChannel == 5;
    }));

    // Raised by hand, so that the end of the test can tell whether closing the window took it
    // away.
    pStatus->AddDismissableWarning(DismissableWarning_BasestationsSyncOnBeamChannelConflict, {});
    AnswerMessageBoxes(m_boxTexts);
    // Queued, so the slot runs inside the wait below rather than in this call. It is found by
    // name: if the name did not match, no box would appear and the wait would run out.
    QMetaObject::invokeMethod(window, "OnAutomaticConfiguration", Qt::QueuedConnection);
    ASSERT_TRUE(WaitWithEvents([&] { return m_boxTexts.size() == 2; }));
    EXPECT_EQ(m_boxTexts[0],
              m_translator.translate("", "BS20_ConfigureChannel_AutoConfigContinue").arg(1));
    EXPECT_EQ(m_boxTexts[1],
              m_translator.translate("", "BS20_ConfigureChannel_AutoConfig_SuccessfulCompletion"));

    const int nMoved = SimulatedChannel("FSX-1A2B3C4D");
    EXPECT_NE(nMoved, 5);
    EXPECT_GE(nMoved, 1);
    EXPECT_LE(nMoved, 16);
    EXPECT_EQ(SimulatedChannel("FSX-00C0FFEE"), 5) << "the weaker station keeps its channel";

    // Solving the conflict alone does not remove the warning; it goes when the window is finished
    // with Done.
    EXPECT_TRUE(pStatus->IsDismissableWarningActive(
        DismissableWarning_BasestationsSyncOnBeamChannelConflict));
    for (QPushButton* pButton : window->findChildren<QPushButton*>()) {
        if (pButton->isDefault())
            pButton->click();
    }
    // Both outcomes count, because no events are processed after the click and the deletion may
    // still be pending.
    EXPECT_TRUE(window.isNull() || !window->isVisible()) << "Done closes the window";
    EXPECT_FALSE(pStatus->IsDismissableWarningActive(
        DismissableWarning_BasestationsSyncOnBeamChannelConflict));
}

TEST_F(WindowsOnTheRadio, ARefusedRefreshLeavesTheStationManaged) {
    // Both stations are entered before the server starts, so the controller knows them without any
    // scan, as the check after Init() requires.
    SetSetting("driver_farspire", "PowerManagedBaseStations2",
               "FSX-1A2B3C4D:BS2:1,FSX-00C0FFEE:BS2:1");
    SetSetting("lumetra", "basestationPowerManagement", 2);
    StartServer();
    StartApplication();
    ASSERT_TRUE(CQVRController::Instance()->Start({"statuspanel"}));
    CQVRStatusController::Instance()->Init();
    CQBaseStationController* pController = CQBaseStationController::Instance();
    // Not made active: the radio is down and every request is refused.
    pController->Init();
    ASSERT_NE(pController->FindBaseStation("FSX-1A2B3C4D"), nullptr);

    QPointer window = new CQBaseStationPowerManagementWindow(nullptr);
    window->ShowAndActivate();
    // The row is looked up in lower case although the setting has capitals, so the search must
    // ignore case.
    ASSERT_GE(window->FindRowBySerial("fsx-1a2b3c4d"), 0);
    const Picture_t picture = Screenshot(window, "basestations_power_management_managed");
    EXPECT_GT(CountPixels(picture, {0x81, 0xb8, 0x18, 255}), 20u) << "the managed stations' checks";
    ExpectNoTokenShown(window);
    CQDiagnosticsLinkLabel* pRefresh = nullptr;
    for (CQDiagnosticsLinkLabel* pLink : window->findChildren<CQDiagnosticsLinkLabel*>()) {
        if (pLink->text().contains(QStringLiteral("FSX-1A2B3C4D")))
            pRefresh = pLink;
    }
    ASSERT_NE(pRefresh, nullptr);
    emit pRefresh->linkActivated(QStringLiteral("FSX-1A2B3C4D"));
    // Looked up again after the click, so the checks see the record as the refused request left
    // it: still managed, and with no request left pending.
    const BaseStationRecord_t* pRecord = pController->FindBaseStation("FSX-1A2B3C4D");
    EXPECT_TRUE(pRecord->bPowerManaged);
    EXPECT_FALSE(pRecord->bPowerRequestPending);
    window->close();
}

} // namespace
