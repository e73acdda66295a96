// The firmware wizard on a running system with the simulated driver and a second-generation
// station on the radio, on a virtual desktop with a window manager: its pages, the pause around
// an update, its closing paths, and the plans it builds against the simulated driver's manifest.

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/firmware/firmwarelinklabel.h"
#include "statuspanel/firmware/firmwarewizard.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/vrtranslator.h"
#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/statuspanelhost.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "support/basestations/stationsimulator.h"
#include "support/gpu/desktopsession.h"
#include "support/gpu/virtualdesktop.h"
#include "teststations.h"
#include "vrcore/processlog.h"
#include "windowpicture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMetaMethod>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using namespace support;

/// The status app's side of the wizard: it follows the system state as the controller would, and
/// counts what the wizard asks of it.
class CRecordingHost final : public QObject, public IStatusPanelHost {
    Q_OBJECT
public:
    QObject* GetSignalSource() override { return this; }
    LumetraSystemState_t GetSystemState() const override { return m_eState; }
    bool IsSystemPaused() const override {
        return m_eState >= LumetraSystemState_PauseRequested &&
               m_eState <= LumetraSystemState_UnpauseRequested;
    }
    void SetSystemState(LumetraSystemState_t eNewState) override {
        const LumetraSystemState_t eOld = std::exchange(m_eState, eNewState);
        emit SIG_LumetraSystemStateChanged(eOld, eNewState);
    }
    void RequestPause() override {
        ++nPauseRequests;
        SetSystemState(LumetraSystemState_PauseRequested);
        SetSystemState(LumetraSystemState_Paused);
    }
    void RestartSystem() override { ++nRestarts; }
    void RebootHeadsetUserCanCancel() override { ++nHeadsetReboots; }
    bool RequestSystemShutdownUserCanCancel() override { return ++nShutdownRequests, true; }
    void TerminateZombieProcesses() override { ++nZombieSweeps; }
    bool AllowsForcedFirmwareUpdates() const override { return false; }
    void SetPerfGraphVisible(bool, bool) override {}
    void SetHeadsetViewState(bool, int, int, bool) override {}
    bool IsHeadsetViewVisible() const override { return false; }
    int GetHeadsetViewDisplayMode() const override { return 0; }
    int GetHeadsetViewEyeMode() const override { return 0; }

    int nPauseRequests = 0;
    int nRestarts = 0;
    int nHeadsetReboots = 0;
    int nShutdownRequests = 0;
    int nZombieSweeps = 0;

signals:
    void SIG_LumetraSystemStateChanged(LumetraSystemState_t eOldState,
                                       LumetraSystemState_t eNewState);

private:
    LumetraSystemState_t m_eState = LumetraSystemState_Ready;
};

const basestations::StationConfiguration_t k_station = MakeWatchedStation(3001);

class FirmwareWizard : public StatusPanelSystem {
protected:
    FirmwareWizard() {
        SetSetting("driver_farspire", "BaseStationRadioOverride", "external");
        SetSetting("driver_null", "baseStations", TempPath("room"));
    }

    void SetUp() override {
        if (!CDesktopSession::IsAvailable(CDesktopSession::EPrograms::WindowManagerOnly))
            GTEST_SKIP() << "no window manager";
        m_desktop.emplace(static_cast<CPrivateFolders&>(*this));
        m_session.emplace(*m_desktop, CDesktopSession::EPrograms::WindowManagerOnly);
        SetVariable("QT_QPA_PLATFORM", "xcb");
        m_simulator.emplace(std::vector{k_station}, TempPath("room"), TempPath("stations"));
        StartSystem();
        Application();
        ASSERT_TRUE(CQVRController::Instance()->Start({"statuspanel", "-nocompositor"}));
        GetProcessLog()->Open(LogPath(), "statuspanel", false, 0);
        QCoreApplication::setOrganizationName(QStringLiteral("Kestrum"));
        QCoreApplication::setApplicationName(QStringLiteral("statuspanel"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(ConfigPath("qt")));
        const QString strContent = QString::fromStdString(RuntimePath("content/statuspanel/"));
        for (const char* pchPrefix : {"icons", "translations", "stylesheets"})
            QDir::addSearchPath(QString::fromLatin1(pchPrefix), strContent + pchPrefix);
        for (const char* pchFile : {"statuspanel_english.txt", "statuspanel_firmware_english.txt",
                                    "statuspanel_basestations_english.txt"})
            m_translator.LoadFallbackTokens(QStringLiteral("translations:") + pchFile);
        QCoreApplication::installTranslator(&m_translator);
        qApp->setStyleSheet(GetDesktopStylesheet(true));
        IStatusPanelHost::Set(&m_host);
        CQVRStatusController::Instance()->Init();
        CQVRStatusController::Instance()->StartStatusChecks();
        m_pStations = CQBaseStationController::Instance();
        m_pStations->Init();
        ASSERT_TRUE(m_pStations->SetActive(true));
        ASSERT_TRUE(WaitWithEvents(
            [&] { return m_pStations->GetStatus() == BluetoothControllerStatus_Connected; }));
        ASSERT_TRUE(WaitWithEvents([&] {
            const BaseStationRecord_t* pRecord = m_pStations->FindBaseStation("FSX-1A2B3C4D");
            return pRecord && pRecord->nHardwareId == k_station.ulHardwareId;
        }));
    }

    void TearDown() override {
        if (m_pWizard) {
            m_pWizard->OnUpdateDeviceDone();
            EXPECT_TRUE(WaitUntilClosed());
        }
        IStatusPanelHost::Set(nullptr);
    }

    CQVRFirmwareWizard& Wizard() {
        m_pWizard = CQVRFirmwareWizard::Instance();
        return *m_pWizard;
    }

    /// A closed wizard deletes itself later, as the event loop comes round.
    bool WaitUntilClosed() {
        return WaitWithEvents([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return m_pWizard.isNull();
        });
    }

    bool WaitForState(EFirmwareWizardState eState) {
        return WaitWithEvents([&] { return m_pWizard && m_pWizard->GetState() == eState; });
    }

    /// The page's visible texts and buttons: none may be a raw token.
    void ExpectEveryTextTranslated() {
        static const QRegularExpression k_token(
            QStringLiteral("^[A-Z][A-Za-z0-9]*_[A-Za-z0-9_]+$"));
        QWidget* pPage = m_pWizard->GetCurrentPage();
        for (QLabel* pLabel : pPage->findChildren<QLabel*>()) {
            if (pLabel->isVisibleTo(m_pWizard)) {
                EXPECT_FALSE(k_token.match(pLabel->text()).hasMatch())
                    << pLabel->objectName().toStdString() << ": " << pLabel->text().toStdString();
            }
        }
        for (QAbstractButton* pButton : pPage->findChildren<QAbstractButton*>()) {
            if (pButton->isVisibleTo(m_pWizard)) {
                EXPECT_FALSE(k_token.match(pButton->text()).hasMatch())
                    << pButton->text().toStdString();
            }
        }
    }

    QStringList VisibleButtons() {
        QStringList texts;
        for (QPushButton* pButton : m_pWizard->GetCurrentPage()->findChildren<QPushButton*>())
            if (pButton->isVisibleTo(m_pWizard))
                texts.push_back(pButton->text());
        return texts;
    }

    QPushButton* Button(const char* pchToken) {
        const QString sText = QCoreApplication::translate("CQVRFirmwareWizard", pchToken);
        for (QPushButton* pButton : m_pWizard->GetCurrentPage()->findChildren<QPushButton*>())
            if (pButton->isVisibleTo(m_pWizard) && pButton->text() == sText)
                return pButton;
        return nullptr;
    }

    QString Text(const char* pchObjectName) {
        auto* pLabel = m_pWizard->GetCurrentPage()->findChild<QLabel*>(pchObjectName);
        return pLabel && pLabel->isVisibleTo(m_pWizard) ? pLabel->text() : QString();
    }

    /// Pixels that differ from the window's background by more than a little: a picture or text
    /// was drawn.
    size_t CountDrawnPixels(const std::string& sName) {
        EXPECT_TRUE(SaveWindowPicture(*m_pWizard, sName));
        const QImage image = m_pWizard->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb background = image.pixel(image.width() - 4, image.height() / 2);
        size_t unDrawn = 0;
        for (int nY = 0; nY < image.height(); ++nY)
            for (int nX = 0; nX < image.width(); ++nX) {
                const QRgb pixel = image.pixel(nX, nY);
                unDrawn += std::abs(qRed(pixel) - qRed(background)) +
                               std::abs(qGreen(pixel) - qGreen(background)) +
                               std::abs(qBlue(pixel) - qBlue(background)) >
                           60;
            }
        return unDrawn;
    }

    /// As the window manager asks when the user clicks the frame's close button.
    void SendWindowManagerClose(QWidget& window) {
        xcb_connection_t* pConnection = xcb_connect(nullptr, nullptr);
        const auto intern = [&](const char* pchName) {
            xcb_intern_atom_reply_t* pReply = xcb_intern_atom_reply(
                pConnection, xcb_intern_atom(pConnection, 0, std::strlen(pchName), pchName),
                nullptr);
            const xcb_atom_t atom = pReply->atom;
            std::free(pReply);
            return atom;
        };
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xcb_window_t(window.winId());
        event.type = intern("WM_PROTOCOLS");
        event.data.data32[0] = intern("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(pConnection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(pConnection);
        xcb_disconnect(pConnection);
    }

    std::optional<CVirtualDesktop> m_desktop;
    std::optional<CDesktopSession> m_session;
    std::optional<CStationSimulator> m_simulator;
    CQVRTranslator m_translator;
    CRecordingHost m_host;
    CQBaseStationController* m_pStations = nullptr;
    QPointer<CQVRFirmwareWizard> m_pWizard;
};

/// The wizard's slots in the order of its meta-object, as the base-station controller's queued
/// signals and the state table reach them by name.
constexpr const char* k_apchSlots[] = {
    "OnShutdownVRAppsYesClicked()",
    "OnShutdownVRAppsCancelClicked()",
    "OnDeviceOverviewDoneClicked()",
    "OnUpdateMoreFirmware()",
    "OnUpdateDeviceDone()",
    "OnStartCheckForControllerWithSerialNumberTarget()",
    "OnRestartCheckForControllerWithSerialNumberTarget()",
    "OnProbeForControllerWithSerialNumberTarget()",
    "OnCancelControllerUpdate()",
    "OnStartUpdateControllerWithSerialNumberTarget()",
    "OnStartControllerVRCUpdate()",
    "OnStartControllerSentrelFPGAUpdate()",
    "OnStartControllerRadioUpdate()",
    "OnControllerEnterBootloaderMode()",
    "OnControllerExitBootloaderMode()",
    "OnProcessErrorControllerWithTransition(QProcess::ProcessError)",
    "OnProcessFinishedControllerUpdate(int,QProcess::ExitStatus)",
    "OnStartControllerSentrelV3PeripheralUpdate()",
    "OnStartCheckForGenericTrackerWithSerialNumberTarget()",
    "OnRestartCheckForGenericTrackerWithSerialNumberTarget()",
    "OnProbeForGenericTrackerWithSerialNumberTarget()",
    "OnCancelGenericTrackerUpdate()",
    "OnStartUpdateGenericTrackerWithSerialNumberTarget()",
    "OnStartGenericTrackerVRCUpdate()",
    "OnStartGenericTrackerSentrelFPGAUpdate()",
    "OnStartGenericTrackerRadioUpdate()",
    "OnGenericTrackerEnterBootloaderMode()",
    "OnGenericTrackerExitBootloaderMode()",
    "OnProcessErrorGenericTrackerWithTransition(QProcess::ProcessError)",
    "OnProcessFinishedGenericTrackerUpdate(int,QProcess::ExitStatus)",
    "OnStartCheckForHeadsetWithSerialNumberTarget()",
    "OnRestartCheckForHeadsetWithSerialNumberTarget()",
    "OnProbeForHeadsetWithSerialNumberTarget()",
    "OnCancelHeadsetUpdate()",
    "OnStartUpdateHeadsetWithSerialNumberTarget()",
    "OnStartHeadsetSentrelUpdate()",
    "OnStartHeadsetSentrelFPGAUpdate()",
    "OnStartHeadsetSentrelRecovery()",
    "OnStartHeadsetCameraUpdate()",
    "OnStartHeadsetCameraRecovery()",
    "OnStartHeadsetDisplayUpdate()",
    "OnStartHeadsetDisplayFPGAUpdate()",
    "OnStartHeadsetAudioUpdate()",
    "OnStartHeadsetDongleUpdate()",
    "OnStartHeadsetDongleV2Update()",
    "OnStartHeadsetAudioBridgeUpdate()",
    "OnStartHeadsetImageBridgeUpdate()",
    "OnStartHeadsetSentrelV3Recovery()",
    "OnProcessErrorHeadsetWithTransition(QProcess::ProcessError)",
    "OnProcessFinishedHeadsetUpdate(int,QProcess::ExitStatus)",
    "OnProcessFinishedGetSentrelHardwareId(int,QProcess::ExitStatus)",
    "OnStartBaseStationWiredUpdate()",
    "OnStartCheckForBaseStationDisk()",
    "OnRestartCheckForBaseStationDisk()",
    "OnRestartWirelessBaseStationUpdate()",
    "OnCancelBaseStationUpdate()",
    "OnProbeForBaseStationDrives()",
    "OnStartUpdateBaseStationWithDriveTarget()",
    "OnStartBaseStationWirelessUpdate()",
    "OnContinueBaseStationWirelessUpdate()",
    "OnNextBaseStationWirelessUpdate()",
    "OnBaseStationWirelessUpdate_Bootloader()",
    "OnBaseStationWirelessUpdate_Radio()",
    "OnBaseStationWirelessUpdate_MCU()",
    "OnBaseStationWiredUpdate_MCU()",
    "OnReadyReadStandardOutput()",
    "OnReadyReadStandardError()",
    "OnDeleteProcess()",
    "OnShortcutActivated()",
    "OnWirelessFirmwareUpdateFinished(QString,EBaseStationComponent_t,EBaseStationWirelessError_t)",
    "OnWirelessFirmwareUpdateProgress(EDFUProgress_t,int)",
    "OnBaseStationWiredUpdateFinished(bool)",
    "OnLumetraSystemStateChanged(LumetraSystemState_t,LumetraSystemState_t)",
    "OnLumetraStoppedForFirmwareUpdate()",
};
static_assert(std::size(k_apchSlots) == 74);

TEST_F(FirmwareWizard, EverySlotIsReachedByNameAndItsQueuedArgumentsAreRegistered) {
    const QMetaObject* pMeta = Wizard().metaObject();
    int nPrevious = -1;
    for (const char* pchSlot : k_apchSlots) {
        const int nIndex = pMeta->indexOfSlot(QMetaObject::normalizedSignature(pchSlot));
        ASSERT_GE(nIndex, 0) << pchSlot;
        EXPECT_GT(nIndex, nPrevious) << pchSlot << " is out of order";
        nPrevious = nIndex;
        const QMetaMethod slot = pMeta->method(nIndex);
        for (int nParameter = 0; nParameter < slot.parameterCount(); ++nParameter)
            EXPECT_TRUE(slot.parameterMetaType(nParameter).isValid())
                << pchSlot << " argument " << nParameter;
    }
    // The station controller's signals reach the wizard queued.
    EXPECT_TRUE(
        QObject::connect(m_pStations,
                         SIGNAL(SIG_BaseStationFirmwareUpdateDone(QString, EBaseStationComponent_t,
                                                                  EBaseStationWirelessError_t)),
                         m_pWizard,
                         SLOT(OnWirelessFirmwareUpdateFinished(QString, EBaseStationComponent_t,
                                                               EBaseStationWirelessError_t)),
                         Qt::QueuedConnection));
    EXPECT_TRUE(QObject::connect(
        m_pStations, SIGNAL(SIG_BaseStationFirmwareUpdateProgress(EDFUProgress_t, int)), m_pWizard,
        SLOT(OnWirelessFirmwareUpdateProgress(EDFUProgress_t, int)), Qt::QueuedConnection));
}

TEST_F(FirmwareWizard, ARecoveryAsksToPauseTheSystemAndStartsOnceItIsPaused) {
    Wizard().StartFirmwareUpdate(0, FirmwareRecovery_Controller);
    ASSERT_TRUE(WaitForState(FirmwareWizard_State_ShutdownVRApps));
    ASSERT_TRUE(WaitWithEvents([&] { return m_pWizard->isVisible(); }));
    // The controller's recovery: both components, then the bootloader left, as the manifest lets
    // the tool keep the controller in its bootloader between them.
    const FirmwareDeviceRecord* pTarget = m_pWizard->GetTarget();
    ASSERT_TRUE(pTarget);
    ASSERT_EQ(pTarget->plan.size(), 3);
    EXPECT_EQ(pTarget->plan[0].type, FirmwareWizard_UpdateType_VRCUpdate);
    EXPECT_EQ(pTarget->plan[1].type, FirmwareWizard_UpdateType_SentrelFPGAUpdate);
    EXPECT_EQ(pTarget->plan[2].type, FirmwareWizard_UpdateType_ExitBootloaderMode);
    EXPECT_TRUE(pTarget->multiUpdateController);
    EXPECT_EQ(Text("TextContent_Recovery"),
              QCoreApplication::translate("CQVRFirmwareWizard",
                                          "FirmwareWizard_ShutdownForRecovery_TextContent"));
    ExpectEveryTextTranslated();
    EXPECT_GT(CountDrawnPixels("firmware_shutdown_question"), 2000u);

    // The window manager's close does nothing: the wizard closes only by its own buttons.
    SendWindowManagerClose(*m_pWizard);
    for (int nTurn = 0; nTurn < 20; ++nTurn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(m_pWizard);
    EXPECT_TRUE(m_pWizard->isVisible());

    auto* pYes = m_pWizard->GetCurrentPage()->findChild<QPushButton*>("YesButton");
    ASSERT_TRUE(pYes);
    pYes->click();
    EXPECT_EQ(m_host.nPauseRequests, 1);
    ASSERT_TRUE(WaitWithEvents([&] { return m_host.nZombieSweeps == 1; }));
    EXPECT_EQ(m_host.GetSystemState(), LumetraSystemState_Paused_FirmwareUpdate);

    // Paused now, it goes on with the controller: without the device steps in this build the
    // step fails, and the failure page names the controller and offers Retry.
    ASSERT_TRUE(WaitForState(FirmwareWizard_State_Controller_Fail));
    EXPECT_EQ(
        VisibleButtons(),
        (QStringList{QCoreApplication::translate("CQVRFirmwareWizard", "MessageBox_Retry"),
                     QCoreApplication::translate("CQVRFirmwareWizard", "MessageBox_Cancel")}));
    EXPECT_EQ(m_pWizard->GetCurrentPage()->findChild<QLabel*>("UpperText")->property("Failure"),
              true);
    EXPECT_TRUE(Text("UpperText").contains("statuspanel://identifycontroller/?index=0"));
    ExpectEveryTextTranslated();
    EXPECT_GT(CountDrawnPixels("firmware_controller_fail"), 2000u);

    Button("MessageBox_Cancel")->click();
    ASSERT_TRUE(WaitUntilClosed());
    // Closed in the pause, it restarts the system; the next use builds a new wizard.
    EXPECT_EQ(m_host.nRestarts, 1);
    EXPECT_EQ(m_host.nHeadsetReboots, 0);
}

TEST_F(FirmwareWizard, AStationPickedForRecoveryNeverAsksAndItsFailureCloses) {
    ASSERT_TRUE(Wizard().StartBaseStationRecovery(k_station.ulHardwareId, "C0FFEE000012"));
    const FirmwareDeviceRecord* pTarget = m_pWizard->GetTarget();
    ASSERT_TRUE(pTarget);
    EXPECT_EQ(pTarget->index, FirmwareDeviceRecord::k_unNoIndex);
    ASSERT_EQ(pTarget->plan.size(), 1);
    EXPECT_EQ(pTarget->plan[0].type, FirmwareWizard_UpdateType_BaseStationWirelessMCUUpdate);
    EXPECT_EQ(pTarget->plan[0].requiredVersion, 3005u);

    ASSERT_TRUE(WaitForState(FirmwareWizard_State_BaseStation_WirelessFail));
    EXPECT_EQ(m_host.nPauseRequests, 1);
    // Where the station said why, the user cannot put it right here: only Cancel is offered.
    const EFirmwareFailure eFailure = m_pWizard->GetFailure();
    const bool bRetryOffered = eFailure != FirmwareWizard_Failure_WirelessUpdateNonceRejected &&
                               eFailure != FirmwareWizard_Failure_WirelessUpdatePairingLockout &&
                               eFailure != FirmwareWizard_Failure_WirelessUpdateVersionRejected &&
                               eFailure != FirmwareWizard_Failure_WirelessUpdateBaseStuckInDFU;
    EXPECT_EQ(VisibleButtons().size(), bRetryOffered ? 2 : 1) << int(eFailure);
    EXPECT_EQ(Button("MessageBox_Retry") != nullptr, bRetryOffered);
    ASSERT_TRUE(Button("MessageBox_Cancel"));
    EXPECT_EQ(Text("LowerText"),
              QCoreApplication::translate(
                  "CQVRFirmwareWizard",
                  bRetryOffered ? "FirmwareWizard_UpdateBasestationWireless_Fail_ClickRetry"
                                : "FirmwareWizard_UpdateBasestationWireless_Fail_ClickCancel"));
    ExpectEveryTextTranslated();
    EXPECT_GT(CountDrawnPixels("firmware_basestation_wireless_fail"), 2000u);

    if (bRetryOffered) {
        // Retry runs the update again from the start of the base-station path.
        Button("MessageBox_Retry")->click();
        EXPECT_NE(m_pWizard->GetState(), FirmwareWizard_State_BaseStation_WirelessFail);
        ASSERT_TRUE(WaitWithEvents([&] {
            return m_pWizard &&
                   m_pWizard->GetState() == FirmwareWizard_State_BaseStation_WirelessFail &&
                   Button("MessageBox_Cancel");
        }));
    }
    // Cancel on a station picked for recovery closes in place of showing the overview.
    Button("MessageBox_Cancel")->click();
    ASSERT_TRUE(WaitUntilClosed());
    EXPECT_EQ(m_host.nRestarts, 1);
}

TEST_F(FirmwareWizard, TheOverviewListsTheDevicesAndDoneClosesWithoutARestart) {
    Wizard().StartFirmwareUpdate(CQVRFirmwareWizard::k_nAllDevices, FirmwareRecovery_None);
    ASSERT_TRUE(WaitForState(FirmwareWizard_State_DeviceOverview));
    ASSERT_TRUE(WaitWithEvents([&] { return m_pWizard->isVisible(); }));
    // One row for each device of the simulated driver: the headset, two controllers and the
    // station, each with its name and what can be done.
    QWidget* pPage = m_pWizard->GetCurrentPage();
    const QList<QLabel*> names = pPage->findChildren<QLabel*>("DeviceLabel");
    const QList<QLabel*> actions = pPage->findChildren<QLabel*>("ActionLabel");
    ASSERT_EQ(names.size(), 4);
    ASSERT_EQ(actions.size(), 4);
    QStringList shown;
    for (QLabel* pName : names)
        shown.push_back(pName->text());
    for (const char* pchClass : {"TrackedDeviceClass_HMD", "TrackedDeviceClass_Controller",
                                 "TrackedDeviceClass_TrackingReference"})
        EXPECT_TRUE(shown.contains(QCoreApplication::translate("CQFirmwareDeviceWidget", pchClass)))
            << pchClass;
    for (QLabel* pAction : actions)
        EXPECT_FALSE(pAction->text().isEmpty());
    ExpectEveryTextTranslated();
    EXPECT_GT(CountDrawnPixels("firmware_device_overview"), 2000u);

    pPage->findChild<QPushButton*>("DoneButton")->click();
    ASSERT_TRUE(WaitUntilClosed());
    EXPECT_EQ(m_host.nRestarts, 0);
}

TEST_F(FirmwareWizard, EachComponentResolvesItsOwnFile) {
    CQVRFirmwareWizard& wizard = Wizard();
    const QString sFolder = QString::fromStdString(RuntimePath("drivers/null/resources/firmware/"));
    FirmwareDeviceRecord headset;
    headset.deviceClass = 1;
    headset.hardwareId = 0x80020000;
    // The step that runs is the display's; the camera's two files are still each their own.
    headset.currentEntry.binPath = sFolder + "headset_display_2097429.bin";
    struct Case_t {
        const char* pchComponent;
        EFirmwareFailure eFailure;
        const char* pchFile;
    };
    for (const Case_t& test : {
             Case_t{"CameraRecovery1", FirmwareWizard_Failure_None, "headset_camera_boot.bin"},
             Case_t{"CameraRecovery2", FirmwareWizard_Failure_None,
                    "headset_camera_8590262295.bin"},
             Case_t{"Display", FirmwareWizard_Failure_None, "headset_display_2097429.bin"},
             Case_t{"ImageBridge", FirmwareWizard_Failure_BinNotInManifest, nullptr},
         }) {
        QString sPath;
        EXPECT_EQ(wizard.CheckFirmwareFile(headset, test.pchComponent, &sPath), test.eFailure)
            << test.pchComponent;
        if (test.pchFile) {
            EXPECT_EQ(sPath, sFolder + test.pchFile) << test.pchComponent;
        }
    }

    // The tracking firmware's recovery learns its hardware id from the bootloader first; then
    // the file of that id is found.
    FirmwareDeviceRecord sentrel;
    sentrel.index = 0;
    sentrel.deviceClass = 1;
    sentrel.recoveryType = FirmwareRecovery_Sentrel;
    ASSERT_TRUE(wizard.BuildRecoveryPlan(sentrel, wizard.GetRootPath()));
    ASSERT_EQ(sentrel.pending.size(), 1);
    EXPECT_TRUE(sentrel.pending[0].binPath.isEmpty());
    sentrel.hardwareId = 0x22143109;
    QString sPath;
    EXPECT_EQ(wizard.CheckFirmwareFile(sentrel, "Sentrel", &sPath), FirmwareWizard_Failure_None);
    EXPECT_EQ(sPath, sFolder + "headset2_sentrel_1636.bin");
}

TEST_F(FirmwareWizard, PruningKeepsOnlyTheUpdatesAStationCanTake) {
    CQVRFirmwareWizard& wizard = Wizard();
    const auto entry = [](EFirmwareUpdateType eType, uint64_t ulExisting, uint64_t ulRequired) {
        FirmwareUpdateEntry update;
        update.type = eType;
        update.existingVersion = ulExisting;
        update.requiredVersion = ulRequired;
        update.binPath = QStringLiteral("/firmware.bin");
        return update;
    };
    struct Case_t {
        const char* pchName;
        uint64_t ulHardwareId;
        QList<FirmwareUpdateEntry> pending;
        std::vector<EFirmwareUpdateType> kept;
    };
    const std::vector<Case_t> cases{
        {"first generation back across 220",
         0x9000004,
         {entry(FirmwareWizard_UpdateType_BaseStationWiredMCUUpdate, 230, 210)},
         {}},
        {"first generation back above 220",
         0x9000004,
         {entry(FirmwareWizard_UpdateType_BaseStationWiredMCUUpdate, 240, 225)},
         {FirmwareWizard_UpdateType_BaseStationWiredMCUUpdate}},
        {"first generation forward",
         0x9000004,
         {entry(FirmwareWizard_UpdateType_BaseStationWiredMCUUpdate, 200, 436)},
         {FirmwareWizard_UpdateType_BaseStationWiredMCUUpdate}},
        {"second generation main firmware drops the radio after it",
         0x900000F,
         {entry(FirmwareWizard_UpdateType_BaseStationWirelessMCUUpdate, 3001, 3005),
          entry(FirmwareWizard_UpdateType_BaseStationWirelessRadioUpdate, 1000, 1005)},
         {FirmwareWizard_UpdateType_BaseStationWirelessMCUUpdate}},
        {"second generation downgrade",
         0x900000F,
         {entry(FirmwareWizard_UpdateType_BaseStationWirelessMCUUpdate, 3009, 3005)},
         {}},
        {"unknown station",
         0x1234,
         {entry(FirmwareWizard_UpdateType_BaseStationWiredMCUUpdate, 200, 436)},
         {}},
    };
    for (const Case_t& test : cases) {
        FirmwareDeviceRecord station;
        station.deviceClass = 4;
        station.hardwareId = test.ulHardwareId;
        station.pending = test.pending;
        wizard.PrunePlan(station);
        std::vector<EFirmwareUpdateType> kept;
        for (const FirmwareUpdateEntry& update : station.pending)
            kept.push_back(update.type);
        EXPECT_EQ(kept, test.kept) << test.pchName;
    }
}

TEST(FirmwareLinks, OnlyWebPagesAndTheStatusAppsOwnCommandsGoToTheDesktop) {
    struct Case_t {
        const char* pchLink;
        bool bOpenable;
    };
    for (const Case_t& test : {
             Case_t{"https://example.org/update?device=1", true},
             Case_t{"http://example.org/", true},
             Case_t{"statuspanel://firmwareupdate/?index=3", true},
             Case_t{"file:///etc/passwd", false},
             Case_t{"javascript:alert(1)", false},
             Case_t{"/usr/bin/xterm", false},
             Case_t{"", false},
         }) {
        EXPECT_EQ(CQFirmwareLinkLabel::IsOpenableLink(QString::fromLatin1(test.pchLink)),
                  test.bOpenable)
            << test.pchLink;
    }
}

} // namespace

#include "firmwarewizard_test.moc"
