// The firmware wizard on a running system with the simulated driver and a second-generation
// station on the radio, on a virtual desktop with a window manager: its pages, the pause around
// an update, its closing paths, and the plans it builds against the simulated driver's manifest.

#include "os/timerclock.h"
#include "simdevices/simdevice.h"
#include "statuspanel/basestations/stationroomapp.h"
#include "statuspanel/firmware/firmwaredeviceoverview.h"
#include "statuspanel/firmware/firmwarelinklabel.h"
#include "statuspanel/firmware/firmwarewizard.h"
#include "statuspanel/window/statuspanelhost.h"
#include "support/gpu/desktopsession.h"
#include "support/gpu/virtualdesktop.h"
#include "support/owntools.h"
#include "support/usbcontroller.h"
#include "tandril/tandril_api.h"
#include "teststations.h"
#include "vrcore/json.h"
#include "windowpicture.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMetaMethod>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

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
        states.push_back(eNewState);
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
    /// Every state that it was set to, in order.
    std::vector<LumetraSystemState_t> states;

signals:
    void SIG_LumetraSystemStateChanged(LumetraSystemState_t eOldState,
                                       LumetraSystemState_t eNewState);

private:
    LumetraSystemState_t m_eState = LumetraSystemState_Ready;
};

const basestations::StationConfiguration_t k_station = MakeWatchedStation(3001);

/// Takes the "statuspanel" links that the process hands to the desktop, and counts them.
class CLinkCounter final : public QObject {
    Q_OBJECT
public:
    CLinkCounter() { QDesktopServices::setUrlHandler(QStringLiteral("statuspanel"), this, "Open"); }
    ~CLinkCounter() override { QDesktopServices::unsetUrlHandler(QStringLiteral("statuspanel")); }

    QStringList opened;

public slots:
    void Open(const QUrl& url) { opened << url.toString(); }
};

class FirmwareWizard : public StatusAppInAStationRoom {
protected:
    void SetUp() override {
        SKIP_FOR(
            CDesktopSession::FindMissingProgram(CDesktopSession::EPrograms::WindowManagerOnly));
        m_desktop.emplace(static_cast<CPrivateFolders&>(*this));
        m_session.emplace(*m_desktop, CDesktopSession::EPrograms::WindowManagerOnly);
        SetVariable("QT_QPA_PLATFORM", "xcb");
        ASSERT_NO_FATAL_FAILURE(StartStatusApp(k_station));
    }

    void PrepareStatusApp() override { IStatusPanelHost::Set(&m_host); }

    void TearDown() override {
        if (m_pWizard) {
            m_pWizard->OnUpdateDeviceDone();
            EXPECT_TRUE(WaitUntilClosed());
        }
        IStatusPanelHost::Set(nullptr);
        CloseApplication();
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
    CRecordingHost m_host;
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

    // Paused now, it runs the update tool on the controller, which is not on the simulated USB:
    // the tool fails, is tried once more, and the failure page names the controller and offers
    // Retry.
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
    for (QLabel* pName : names) {
        shown.push_back(pName->text());
        // No name is cut, and the rows' columns line up.
        EXPECT_LE(pName->fontMetrics().horizontalAdvance(pName->text()), pName->width())
            << pName->text().toStdString();
        EXPECT_EQ(pName->width(), names.front()->width());
    }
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

TEST(FirmwareFiles, AFileIsSentOnlyWhenItIsThereAndHoldsSomething) {
    CPrivateFolders folders;
    const std::string sEmpty = folders.TempPath("empty.bin");
    const std::string sFirmware = folders.TempPath("firmware.bin");
    WriteFile(sEmpty, "");
    WriteFile(sFirmware, "\x01");
    struct Case_t {
        std::string sPath;
        EFirmwareFailure eFailure;
    };
    for (const Case_t& test :
         {Case_t{sFirmware, FirmwareWizard_Failure_None},
          Case_t{sEmpty, FirmwareWizard_Failure_BinEmpty},
          Case_t{folders.TempPath("gone.bin"), FirmwareWizard_Failure_BinNotOnDisk},
          Case_t{folders.TempPath(), FirmwareWizard_Failure_BinNotOnDisk},
          Case_t{"", FirmwareWizard_Failure_BinNotOnDisk}}) {
        EXPECT_EQ(CQVRFirmwareWizard::CheckFirmwareFileContents(QString::fromStdString(test.sPath)),
                  test.eFailure)
            << test.sPath;
    }
}

TEST_F(FirmwareWizard, AClickOnAPagesOrARowsLinkOpensItOnce) {
    // The update link of the overview's rows, and a link of a state page's text.
    const CLinkCounter counter;
    CQFirmwareDeviceWidget row(&Wizard(), 3, nullptr);
    row.BuildLayout();
    auto* pRowLink = row.findChild<QLabel*>(QStringLiteral("ActionLabel"));
    ASSERT_NE(pRowLink, nullptr);
    CQFirmwareLinkLabel text(&Wizard(), nullptr);
    for (QLabel* pLabel : {pRowLink, static_cast<QLabel*>(&text)})
        emit pLabel->linkActivated(QStringLiteral("statuspanel://firmwareupdate/?index=3"));
    EXPECT_EQ(counter.opened, QStringList({"statuspanel://firmwareupdate/?index=3",
                                           "statuspanel://firmwareupdate/?index=3"}));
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

/// The same wizard over each of the two radios that reach a station: the headset's radio and the
/// link box, which take the one file that the manifest names.
class FirmwareWizardOverTheAir : public FirmwareWizard,
                                 public ::testing::WithParamInterface<const char*> {
protected:
    FirmwareWizardOverTheAir() {
        SetSetting("driver_farspire", "BaseStationRadioOverride", GetParam());
    }

    // The link box's radio library and link program write their files in the tools folder, so
    // that test runs from a folder of its own.
    void SetUp() override {
        m_bRanElsewhere = std::string_view(GetParam()) == "linkbox" &&
                          !RunBesideOwnTools(*this, {"pylonradio.so"});
        if (!m_bRanElsewhere)
            FirmwareWizard::SetUp();
    }

    void TearDown() override {
        if (!m_bRanElsewhere)
            FirmwareWizard::TearDown();
    }

    /// The station's tracked device index, as the status window's row hands it to the wizard.
    static int StationDeviceIndex() {
        for (uint32_t unDevice = 0; unDevice < vr::k_unMaxTrackedDeviceCount; ++unDevice)
            if (vr::VRSystem()->GetTrackedDeviceClass(unDevice) ==
                vr::TrackedDeviceClass_TrackingReference)
                return int(unDevice);
        return -1;
    }

    /// Once the radio's query of the station's properties has given its address, which makes it
    /// reachable.
    bool WaitUntilTheStationIsReachable() {
        return WaitWithEvents([&] {
            const BaseStationRecord_t* pRecord =
                m_pStations->FindBaseStation(QString::fromStdString(k_station.sName));
            return pRecord && !pRecord->sAddress.empty();
        });
    }

    /// Once the station's update has ended, one way or the other.
    bool WaitForTheUpdatesEnd() {
        return WaitWithEvents(
            [&] {
                return m_pWizard &&
                       (m_pWizard->GetState() == FirmwareWizard_State_BaseStation_WirelessSuccess ||
                        m_pWizard->GetState() == FirmwareWizard_State_BaseStation_WirelessFail);
            },
            std::chrono::seconds(120));
    }

    bool m_bRanElsewhere = false;
};

TEST_P(FirmwareWizardOverTheAir, TheStationTakesTheManifestsFirmwareAndComesBackWithIt) {
    if (m_bRanElsewhere)
        return;
    const int nStation = StationDeviceIndex();
    ASSERT_GE(nStation, 0);
    ASSERT_TRUE(WaitUntilTheStationIsReachable());
    Wizard().StartFirmwareUpdate(nStation, FirmwareRecovery_None);
    // An update asks first to stop the running applications, then goes straight to the radio.
    ASSERT_TRUE(WaitForState(FirmwareWizard_State_ShutdownVRApps));
    m_pWizard->GetCurrentPage()->findChild<QPushButton*>("YesButton")->click();
    ASSERT_TRUE(WaitForTheUpdatesEnd());
    ASSERT_EQ(m_pWizard->GetState(), FirmwareWizard_State_BaseStation_WirelessSuccess)
        << "failure " << int(m_pWizard->GetFailure());
    ExpectEveryTextTranslated();
    EXPECT_GT(CountDrawnPixels(std::string("firmware_wireless_success_") + GetParam()), 2000u);
    const Json::Value station = m_simulator->GetStation(k_station.sName);
    EXPECT_EQ(JsonGetUint32(station, "firmware_version"), 3005u);
    EXPECT_FALSE(JsonGetBool(station, "update_mode")) << "back under its own address";

    Button("MessageBox_Done")->click();
    ASSERT_TRUE(WaitUntilClosed());
    EXPECT_EQ(m_host.nRestarts, 1);
}

INSTANTIATE_TEST_SUITE_P(Radios, FirmwareWizardOverTheAir,
                         ::testing::Values("external", "linkbox"));

/// The wizard on the devices of the simulated USB: the controllers report old firmware and their
/// serials as programming targets, the right one is on USB through the HID stand-in, and the
/// update tool's stand-in writes what it is given into the simulated device, logging each run's
/// arguments.
TEST_P(FirmwareWizardOverTheAir, RetryAfterABrokenTransferSendsTheUpdateAgain) {
    if (m_bRanElsewhere)
        return;
    if (std::string_view(GetParam()) != "external")
        GTEST_SKIP() << "the station breaks off only the external radio's transfers";
    const int nStation = StationDeviceIndex();
    ASSERT_GE(nStation, 0);
    ASSERT_TRUE(WaitUntilTheStationIsReachable());
    // The station stops answering once, a part of the way through the image.
    Json::Value faults;
    faults["drop_transfer_after"] = 8192;
    m_simulator->SetFaults(faults);
    Wizard().StartFirmwareUpdate(nStation, FirmwareRecovery_None);
    ASSERT_TRUE(WaitForState(FirmwareWizard_State_ShutdownVRApps));
    m_pWizard->GetCurrentPage()->findChild<QPushButton*>("YesButton")->click();
    ASSERT_TRUE(WaitForTheUpdatesEnd());
    ASSERT_EQ(m_pWizard->GetState(), FirmwareWizard_State_BaseStation_WirelessFail);
    EXPECT_EQ(JsonGetUint32(m_simulator->GetStation(k_station.sName), "firmware_version"), 3001u);
    const size_t unTransfers =
        JsonGetArray(m_simulator->GetStation(k_station.sName), "update_begins").size();

    Button("MessageBox_Retry")->click();
    ASSERT_TRUE(WaitForTheUpdatesEnd());
    EXPECT_EQ(m_pWizard->GetState(), FirmwareWizard_State_BaseStation_WirelessSuccess)
        << "failure " << int(m_pWizard->GetFailure());
    const Json::Value station = m_simulator->GetStation(k_station.sName);
    EXPECT_GT(JsonGetArray(station, "update_begins").size(), unTransfers)
        << "Retry sent nothing to the station";
    EXPECT_EQ(JsonGetUint32(station, "firmware_version"), 3005u);
}

class FirmwareWizardWithTools : public FirmwareWizard {
protected:
    static constexpr const char* k_pchController = "NULL-RIGHT";

    FirmwareWizardWithTools() {
        SetSetting("driver_null", "controllerFirmwareVersion", 1500);
        SetVariable("LUMETRA_SYSTEM_ROOT", TempPath("root"));
        SetVariable("LUMETRA_SENTREL_UPDATE_LOG", m_sToolLog);
    }

    void SetUp() override {
        FirmwareWizard::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(support::PlugInControllerOverUsb(
            m_controllerUsb, RuntimePath("bin/linux64/headsetradio"), k_pchController));
    }

    /// The tracked device index of the controller with that serial; -1 when there is none.
    static int DeviceIndex(const char* pchSerial) {
        for (uint32_t unDevice = 0; unDevice < vr::k_unMaxTrackedDeviceCount; ++unDevice) {
            char rchSerial[64] = {};
            vr::VRSystem()->GetStringTrackedDeviceProperty(unDevice, vr::Prop_SerialNumber_String,
                                                           rchSerial, sizeof(rchSerial));
            if (std::strcmp(rchSerial, pchSerial) == 0)
                return int(unDevice);
        }
        return -1;
    }

    /// Each run of the update tool so far, or of the tool of that log, its arguments joined by
    /// blanks.
    std::vector<std::string> ToolRuns(const std::string& sLog = {}) const {
        std::vector<std::string> runs;
        std::ifstream log(sLog.empty() ? m_sToolLog : sLog);
        for (std::string sLine; std::getline(log, sLine);)
            runs.push_back(sLine);
        return runs;
    }

    /// Waits for the state while the waits of seconds that the wizard makes pass at once on the
    /// system's timer clock, as they pass on a user's in their own time.
    bool WaitForStateInFastTime(EFirmwareWizardState eState) {
        return WaitWithEvents([&] {
            os::AdvanceTimerClock(std::chrono::seconds(1));
            return m_pWizard && m_pWizard->GetState() == eState;
        });
    }

    /// The pause that the wizard asks for, as the host went through it: PauseRequested, Paused
    /// and the firmware update's pause.
    void ExpectPausedForTheUpdate() {
        EXPECT_EQ(m_host.states, (std::vector<LumetraSystemState_t>{
                                     LumetraSystemState_PauseRequested, LumetraSystemState_Paused,
                                     LumetraSystemState_Paused_FirmwareUpdate}));
    }

    std::string FirmwareFile(const char* pchName) const {
        return RuntimePath(std::string("drivers/null/resources/firmware/") + pchName);
    }

    std::string m_sToolLog = TempPath("sentrel_update.log");
    std::optional<CChildProcess> m_controllerUsb;
};

TEST_F(FirmwareWizardWithTools, AControllerStepIsRetriedOnceThenFailsAndRetryRunsItAgain) {
    // The first two runs of the tool end with exit code 1.
    SetVariable("LUMETRA_SENTREL_UPDATE_FAIL", "2");
    const int nController = DeviceIndex(k_pchController);
    ASSERT_GE(nController, 0);
    Wizard().StartFirmwareUpdate(nController, FirmwareRecovery_None);
    ASSERT_TRUE(WaitForState(FirmwareWizard_State_ShutdownVRApps));
    const FirmwareDeviceRecord* pTarget = m_pWizard->GetTarget();
    ASSERT_TRUE(pTarget);
    EXPECT_EQ(pTarget->programmingTarget, k_pchController);
    // Two components, so the manifest's "CanUpdateMultiple" keeps the controller in its
    // bootloader between them, and the plan ends by taking it in and out once more.
    EXPECT_TRUE(pTarget->multiUpdateController);
    m_pWizard->GetCurrentPage()->findChild<QPushButton*>("YesButton")->click();

    ASSERT_TRUE(WaitForStateInFastTime(FirmwareWizard_State_Controller_Fail));
    ExpectPausedForTheUpdate();
    EXPECT_EQ(m_pWizard->GetFailure(), FirmwareWizard_Failure_UpdateStepFailed);
    const std::string sVrc = "-x -s NULL-RIGHT -Mn " + FirmwareFile("controller_vrc_1637.bin");
    EXPECT_EQ(ToolRuns(), (std::vector<std::string>{sVrc, sVrc})) << "one run and one retry";
    const std::string sFirmwareLog = ReadFile(LogPath("firmware_update.txt"));
    EXPECT_NE(sFirmwareLog.find("Failed with exit code: 1. Attempting retry: 1"), std::string::npos)
        << sFirmwareLog;
    EXPECT_NE(sFirmwareLog.find("Delaying for 3000 milliseconds..."), std::string::npos);
    ExpectEveryTextTranslated();
    EXPECT_GT(CountDrawnPixels("firmware_controller_step_failed"), 2000u);

    // Retry runs the failed entry again, and the rest of the plan after it.
    Button("MessageBox_Retry")->click();
    ASSERT_TRUE(WaitForStateInFastTime(FirmwareWizard_State_Controller_Success))
        << "failure " << int(m_pWizard->GetFailure());
    EXPECT_EQ(ToolRuns(), (std::vector<std::string>{sVrc, sVrc, sVrc,
                                                    "-x -s NULL-RIGHT -rn " +
                                                        FirmwareFile("controller_radio_1532.bin"),
                                                    "-s NULL-RIGHT -bn", "-s NULL-RIGHT -Rn"}));
    const std::optional<simdevices::SimDevice_t> device = simdevices::LoadDevice(k_pchController);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->firmware.at("VRC"), FirmwareFile("controller_vrc_1637.bin"));
    EXPECT_EQ(device->firmware.at("Radio"), FirmwareFile("controller_radio_1532.bin"));
    EXPECT_FALSE(device->bInBootloader);
    ExpectEveryTextTranslated();
    EXPECT_GT(CountDrawnPixels("firmware_controller_success"), 2000u);

    // Done closes, and the paused system restarts.
    Button("MessageBox_Done")->click();
    ASSERT_TRUE(WaitUntilClosed());
    EXPECT_EQ(m_host.nRestarts, 1);
    EXPECT_EQ(m_host.nHeadsetReboots, 0);
}

TEST_F(FirmwareWizardWithTools, ACrashingToolFailsTheControllerAtOnce) {
    SetVariable("LUMETRA_SENTREL_UPDATE_CRASH", "1");
    Wizard().StartFirmwareUpdate(DeviceIndex(k_pchController), FirmwareRecovery_None);
    ASSERT_TRUE(WaitForState(FirmwareWizard_State_ShutdownVRApps));
    m_pWizard->GetCurrentPage()->findChild<QPushButton*>("YesButton")->click();
    ASSERT_TRUE(WaitForStateInFastTime(FirmwareWizard_State_Controller_Fail));
    // The crash reports an error and an end: one outcome, and no retry.
    EXPECT_EQ(m_pWizard->GetFailure(), FirmwareWizard_Failure_ProcessError);
    EXPECT_EQ(ToolRuns().size(), 1u);
}

TEST_F(FirmwareWizardWithTools, AHeadsetStepIsRetriedThreeTimesBeforeItFails) {
    const std::string sHeadsetToolLog = TempPath("headsettools.log");
    SetVariable("LUMETRA_HEADSETTOOLS_LOG", sHeadsetToolLog);
    SetVariable("LUMETRA_HEADSETTOOLS_FAIL", "100");
    ASSERT_TRUE(simdevices::SaveDevice({.sSerial = "LHR-HEADSET", .usProductId = 0x2000}));
    // The headset's recovery writes its display's two firmwares with the headset tool.
    Wizard().StartFirmwareUpdate(0, FirmwareRecovery_HMD);
    ASSERT_TRUE(WaitForState(FirmwareWizard_State_ShutdownVRApps));
    m_pWizard->GetCurrentPage()->findChild<QPushButton*>("YesButton")->click();
    ASSERT_TRUE(WaitForStateInFastTime(FirmwareWizard_State_Headset_Fail));
    EXPECT_EQ(m_pWizard->GetFailure(), FirmwareWizard_Failure_UpdateStepFailed);
    EXPECT_EQ(ToolRuns(sHeadsetToolLog),
              std::vector<std::string>(4, "app " + FirmwareFile("headset_display_2097429.bin")))
        << "one run and three retries, and nothing after the step that failed";
}

TEST_F(FirmwareWizardWithTools, TheTrackingRecoveryAsksTheBootloaderForItsHardwareFirst) {
    struct Case_t {
        const char* pchName;
        uint32_t unHardwareId;
        const char* pchFailures;
        size_t unQueries;
        bool bFlashed;
    };
    for (const Case_t& test : {
             Case_t{"a known id", 0x2214310A, "0", 1, true},
             Case_t{"three retries of the query", 0x2214310A, "3", 4, true},
             Case_t{"the query failing a fourth time", 0x2214310A, "4", 4, false},
             Case_t{"an id the manifest does not know", 0x1234, "0", 1, false},
         }) {
        SCOPED_TRACE(test.pchName);
        std::filesystem::remove(m_sToolLog);
        SetVariable("LUMETRA_SENTREL_UPDATE_FAIL", test.pchFailures);
        ASSERT_TRUE(simdevices::SaveDevice({.sSerial = "LHR-BOOT",
                                            .usProductId = 0x2000,
                                            .unHardwareId = test.unHardwareId,
                                            .bInBootloader = true}));
        Wizard().StartFirmwareUpdate(0, FirmwareRecovery_Sentrel);
        if (m_host.GetSystemState() != LumetraSystemState_Paused_FirmwareUpdate) {
            ASSERT_TRUE(WaitForState(FirmwareWizard_State_ShutdownVRApps));
            m_pWizard->GetCurrentPage()->findChild<QPushButton*>("YesButton")->click();
        }
        const EFirmwareWizardState eEnd = test.bFlashed ? FirmwareWizard_State_Headset_Success
                                                        : FirmwareWizard_State_Headset_Fail;
        ASSERT_TRUE(WaitForStateInFastTime(eEnd)) << "failure " << int(m_pWizard->GetFailure());
        std::vector<std::string> expected(test.unQueries, "-a");
        if (test.bFlashed)
            expected.push_back("-V -U " + FirmwareFile("headset2_sentrel_1636.bin"));
        EXPECT_EQ(ToolRuns(), expected);
        if (test.bFlashed) {
            EXPECT_EQ(m_pWizard->GetTarget()->hardwareId, test.unHardwareId);
            EXPECT_EQ(simdevices::LoadDevice("LHR-BOOT")->firmware.count("Sentrel"), 1u);
        } else {
            EXPECT_EQ(m_pWizard->GetFailure(), FirmwareWizard_Failure_UpdateStepFailed);
        }
        if (test.unHardwareId == 0x1234) {
            // Read as hexadecimal: 0x1234, logged in decimal.
            EXPECT_NE(ReadFile(LogPath("firmware_update.txt"))
                          .find("Unknown sentrel hardware ID detected: 4660."),
                      std::string::npos);
        }
        Button(test.bFlashed ? "MessageBox_Done" : "MessageBox_Cancel")->click();
        ASSERT_TRUE(WaitUntilClosed());
    }
    // A headset step ran: each close in the pause reboots the headset in place of a restart.
    EXPECT_EQ(m_host.nHeadsetReboots, 4);
    EXPECT_EQ(m_host.nRestarts, 0);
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
