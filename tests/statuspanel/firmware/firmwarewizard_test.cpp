// The firmware wizard on a running system with the simulated driver and a second-generation
// station on the radio, on a virtual desktop with a window manager: its pages, the pause around
// an update, its closing paths, and the plans it builds against the simulated driver's manifest.

#include "firmwarewizardfixture.h"

#include "statuspanel/firmware/firmwarelinklabel.h"

namespace {

using namespace firmwarewizardtests;

/// Takes the "statuspanel" links that the process hands to the desktop, and counts them.
class CLinkCounter final : public QObject {
    Q_OBJECT
public:
    // Qt stores the receiver and the method name and calls the method by that name through the
    // meta-object, so Open has to stay a slot with this exact name and a QUrl parameter. While the
    // handler is set, QDesktopServices::openUrl for this scheme ends up here and not at the
    // platform.
    CLinkCounter() { QDesktopServices::setUrlHandler(QStringLiteral("statuspanel"), this, "Open"); }
    // The handler table belongs to the whole process and outlives a test, so the entry is taken
    // out before the object it points to is gone.
    ~CLinkCounter() override { QDesktopServices::unsetUrlHandler(QStringLiteral("statuspanel")); }

    // Kept as a list in order of arrival, so a link opened twice shows up twice.
    QStringList opened;

public slots:
    void Open(const QUrl& url) { opened << url.toString(); }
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
// The length is pinned at compile time, so a slot added to or dropped from the list needs this
// number changed with it.
static_assert(std::size(k_apchSlots) == 74);

// Walks the list once and checks three things of each slot: that its name resolves, that its index
// is higher than the one before, and that its parameter types are known to the meta-type system.
// Only the relative order counts, so a slot that is declared but not listed does not fail the
// test.
TEST_F(FirmwareWizard, EverySlotIsReachedByNameAndItsQueuedArgumentsAreRegistered) {
    const QMetaObject* pMeta = Wizard().metaObject();
    int nPrevious = -1;
    for (const char* pchSlot : k_apchSlots) {
        // The lookup compares signatures as text, so the name is first brought into the normalized
        // form that the meta-object stores. An unknown slot gives -1.
        const int nIndex = pMeta->indexOfSlot(QMetaObject::normalizedSignature(pchSlot));
        // A missing slot ends the test here, as its index of -1 cannot be used to fetch the method
        // below. A wrong order is only noted and the walk goes on.
        ASSERT_GE(nIndex, 0) << pchSlot;
        EXPECT_GT(nIndex, nPrevious) << pchSlot << " is out of order";
        nPrevious = nIndex;
        // indexOfSlot counts the inherited methods too, and method() expects that same absolute
        // index, so no offset is applied.
        const QMetaMethod slot = pMeta->method(nIndex);
        // A queued call copies its arguments into an event, which Qt can do only for types it
        // knows. An unknown type would lose the call at run time, not fail the build. Slots
        // without parameters skip the loop.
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
    // The SIGNAL and SLOT form is matched at run time: a signature that does not fit still
    // compiles and gives an invalid connection, which converts to false here.
    EXPECT_TRUE(QObject::connect(
        m_pStations, SIGNAL(SIG_BaseStationFirmwareUpdateProgress(EDFUProgress_t, int)), m_pWizard,
        SLOT(OnWirelessFirmwareUpdateProgress(EDFUProgress_t, int)), Qt::QueuedConnection));
}

// Follows one recovery from end to end: the question page, the click on Yes, the pause, the tool's
// failure and Cancel. Each stage relies on the state left by the one before, so the steps cannot
// be reordered.
TEST_F(FirmwareWizard, ARecoveryAsksToPauseTheSystemAndStartsOnceItIsPaused) {
    Wizard().StartFirmwareUpdate(0, FirmwareRecovery_Controller);
    ASSERT_TRUE(WaitForState(FirmwareWizard_State_ShutdownVRApps));
    // The state alone is not enough: the window manager's close and the drawing check below need a
    // window that is really shown.
    ASSERT_TRUE(WaitWithEvents([&] { return m_pWizard->isVisible(); }));
    // The controller's recovery: both components, then the bootloader left, as the manifest lets
    // the tool keep the controller in its bootloader between them.
    const FirmwareDeviceRecord* pTarget = m_pWizard->GetTarget();
    ASSERT_TRUE(pTarget);
    // Stops here on any other length, because the entries are read by index right after.
    ASSERT_EQ(pTarget->plan.size(), 3);
    EXPECT_EQ(pTarget->plan[0].type, FirmwareWizard_UpdateType_VRCUpdate);
    EXPECT_EQ(pTarget->plan[1].type, FirmwareWizard_UpdateType_SentrelFPGAUpdate);
    EXPECT_EQ(pTarget->plan[2].type, FirmwareWizard_UpdateType_ExitBootloaderMode);
    EXPECT_TRUE(pTarget->multiUpdateController);
    // The question has a text of its own for a recovery, so this also shows that the recovery type
    // passed to StartFirmwareUpdate reached the page.
    EXPECT_EQ(Text("TextContent_Recovery"),
              QCoreApplication::translate("CQVRFirmwareWizard",
                                          "FirmwareWizard_ShutdownForRecovery_TextContent"));
    ExpectEveryTextTranslated();
    // The number is a floor and not an exact count, so a change of font or wording does not break
    // the check.
    EXPECT_GT(CountDrawnPixels("firmware_shutdown_question"), 2000u);

    // The window manager's close does nothing: the wizard closes only by its own buttons.
    SendWindowManagerClose(*m_pWizard);
    // Nothing signals that a close was ignored, so the event loop gets a bounded chance to deliver
    // it, 20 turns of up to 10 ms each, before the test looks at the result.
    for (int nTurn = 0; nTurn < 20; ++nTurn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The pointer is checked before it is used, as it would be null had the close destroyed the
    // wizard.
    ASSERT_TRUE(m_pWizard);
    EXPECT_TRUE(m_pWizard->isVisible());

    // Searched for in the current page only, so a button of the same name on another page cannot
    // be clicked by mistake.
    auto* pYes = m_pWizard->GetCurrentPage()->findChild<QPushButton*>("YesButton");
    ASSERT_TRUE(pYes);
    pYes->click();
    // No events run between the click and this line, so the pause has to be requested from within
    // the click itself. What follows the request needs the event loop and is waited for.
    EXPECT_EQ(m_host.nPauseRequests, 1);
    ASSERT_TRUE(WaitWithEvents([&] { return m_host.nZombieSweeps == 1; }));
    EXPECT_EQ(m_host.GetSystemState(), LumetraSystemState_Paused_FirmwareUpdate);

    // Paused now, it runs the update tool on the controller, which is not on the simulated USB:
    // the tool fails, is tried once more, and the failure page names the controller and offers
    // Retry.
    ASSERT_TRUE(WaitForState(FirmwareWizard_State_Controller_Fail));
    // The lists are compared in order, so this fixes Retry before Cancel as well as the absence of
    // further buttons.
    EXPECT_EQ(
        VisibleButtons(),
        (QStringList{QCoreApplication::translate("CQVRFirmwareWizard", "MessageBox_Retry"),
                     QCoreApplication::translate("CQVRFirmwareWizard", "MessageBox_Cancel")}));
    // A property that was not set reads as an invalid QVariant, which does not equal true, so a
    // forgotten property fails here too.
    EXPECT_EQ(m_pWizard->GetCurrentPage()->findChild<QLabel*>("UpperText")->property("Failure"),
              true);
    // The index in the link is the 0 passed to StartFirmwareUpdate at the top of the test.
    EXPECT_TRUE(Text("UpperText").contains("statuspanel://identifycontroller/?index=0"));
    ExpectEveryTextTranslated();
    EXPECT_GT(CountDrawnPixels("firmware_controller_fail"), 2000u);

    Button("MessageBox_Cancel")->click();
    ASSERT_TRUE(WaitUntilClosed());
    // Closed in the pause, it restarts the system; the next use builds a new wizard.
    EXPECT_EQ(m_host.nRestarts, 1);
    // Restart and headset reboot are alternatives on closing: a plan with controller steps alone
    // takes the restart.
    EXPECT_EQ(m_host.nHeadsetReboots, 0);
}

// Runs a recovery that is started by hardware id and serial and not by device index. It goes
// directly to the update, so no question page is awaited, and both possible failure pages, with
// and without Retry, are accepted as long as they are consistent.
TEST_F(FirmwareWizard, AStationPickedForRecoveryNeverAsksAndItsFailureCloses) {
    ASSERT_TRUE(Wizard().StartBaseStationRecovery(k_station.ulHardwareId, "C0FFEE000012"));
    const FirmwareDeviceRecord* pTarget = m_pWizard->GetTarget();
    ASSERT_TRUE(pTarget);
    // The station is not taken from the running system's devices, so the record holds the "no
    // index" marker and must not be used to look a device up.
    EXPECT_EQ(pTarget->index, FirmwareDeviceRecord::k_unNoIndex);
    ASSERT_EQ(pTarget->plan.size(), 1);
    EXPECT_EQ(pTarget->plan[0].type, FirmwareWizard_UpdateType_BaseStationWirelessMCUUpdate);
    EXPECT_EQ(pTarget->plan[0].requiredVersion, 3005u);

    ASSERT_TRUE(WaitForState(FirmwareWizard_State_BaseStation_WirelessFail));
    // Leaving out the question does not leave out the pause: it is still requested, and once only.
    EXPECT_EQ(m_host.nPauseRequests, 1);
    // Where the station said why, the user cannot put it right here: only Cancel is offered.
    const EFirmwareFailure eFailure = m_pWizard->GetFailure();
    // The expected page is worked out from the reason the wizard reports. A new reason that should
    // hide Retry has to be added to this list, otherwise two buttons are expected for it.
    const bool bRetryOffered = eFailure != FirmwareWizard_Failure_WirelessUpdateNonceRejected &&
                               eFailure != FirmwareWizard_Failure_WirelessUpdatePairingLockout &&
                               eFailure != FirmwareWizard_Failure_WirelessUpdateVersionRejected &&
                               eFailure != FirmwareWizard_Failure_WirelessUpdateBaseStuckInDFU;
    EXPECT_EQ(VisibleButtons().size(), bRetryOffered ? 2 : 1) << int(eFailure);
    // Button gives null for a button the page does not offer, so the comparison covers both cases.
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
        // Checked before any events run. If the click left the old failure state in place, the
        // wait below would be met at once by the first failure and prove nothing about a second
        // run.
        EXPECT_NE(m_pWizard->GetState(), FirmwareWizard_State_BaseStation_WirelessFail);
        // The wizard pointer is tested first because the condition is evaluated again and again
        // while events run. The button is part of the condition so that the page is ready for the
        // click that follows.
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

// Covers the path on which nothing is updated: the system is not paused, so closing has nothing to
// restart.
TEST_F(FirmwareWizard, TheOverviewListsTheDevicesAndDoneClosesWithoutARestart) {
    Wizard().StartFirmwareUpdate(CQVRFirmwareWizard::k_nAllDevices, FirmwareRecovery_None);
    ASSERT_TRUE(WaitForState(FirmwareWizard_State_DeviceOverview));
    ASSERT_TRUE(WaitWithEvents([&] { return m_pWizard->isVisible(); }));
    // One row for each device of the simulated driver: the headset, two controllers and the
    // station, each with its name and what can be done.
    QWidget* pPage = m_pWizard->GetCurrentPage();
    // All rows use the same object names for their labels, so one search by name collects a label
    // from each row.
    const QList<QLabel*> names = pPage->findChildren<QLabel*>("DeviceLabel");
    const QList<QLabel*> actions = pPage->findChildren<QLabel*>("ActionLabel");
    // The counts are asserted, not just expected, because the loop below compares every width with
    // the first entry.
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
    // Three classes stand for four rows, since the two controllers share one. The check asks only
    // whether each class name appears, not in which row or how often.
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

// Checks how a component name and a device record lead to a file: first with the hardware id known
// from the start, then with an id that arrives only after the plan was built.
TEST_F(FirmwareWizard, EachComponentResolvesItsOwnFile) {
    CQVRFirmwareWizard& wizard = Wizard();
    const QString sFolder = QString::fromStdString(RuntimePath("drivers/null/resources/firmware/"));
    FirmwareDeviceRecord headset;
    headset.deviceClass = 1;
    headset.hardwareId = 0x80020000;
    // The step that runs is the display's; the camera's two files are still each their own.
    headset.currentEntry.binPath = sFolder + "headset_display_2097429.bin";
    // pchFile is null where no file is expected, and the path is then not compared.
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
        // Declared inside the loop, so a path found for one component cannot pass for the result
        // of the next.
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
    // The plan is built while the record has no hardware id. It still gets its one entry, with an
    // empty path, and the file is looked up later.
    ASSERT_TRUE(wizard.BuildRecoveryPlan(sentrel, wizard.GetRootPath()));
    ASSERT_EQ(sentrel.pending.size(), 1);
    EXPECT_TRUE(sentrel.pending[0].binPath.isEmpty());
    // Stands for the bootloader's answer. It has to be set after the plan is built and before the
    // file check, which is the order this part is about.
    sentrel.hardwareId = 0x22143109;
    QString sPath;
    EXPECT_EQ(wizard.CheckFirmwareFile(sentrel, "Sentrel", &sPath), FirmwareWizard_Failure_None);
    EXPECT_EQ(sPath, sFolder + "headset2_sentrel_1636.bin");
}

TEST_F(FirmwareWizard, AClickOnAPagesOrARowsLinkOpensItOnce) {
    // The update link of the overview's rows, and a link of a state page's text.
    const CLinkCounter counter;
    // The row and the label are created on the stack without a parent widget, so nothing else
    // deletes them.
    CQFirmwareDeviceWidget row(&Wizard(), 3, nullptr);
    // The row's labels are looked up only once the layout is built.
    row.BuildLayout();
    auto* pRowLink = row.findChild<QLabel*>(QStringLiteral("ActionLabel"));
    ASSERT_NE(pRowLink, nullptr);
    CQFirmwareLinkLabel text(&Wizard(), nullptr);
    // The signal is emitted directly, which needs neither a shown window nor a mouse position.
    for (QLabel* pLabel : {pRowLink, static_cast<QLabel*>(&text)})
        emit pLabel->linkActivated(QStringLiteral("statuspanel://firmwareupdate/?index=3"));
    // Two labels with one activation each must give exactly two entries. A third would mean that a
    // link was opened both by the label itself and by a connected handler.
    EXPECT_EQ(counter.opened, QStringList({"statuspanel://firmwareupdate/?index=3",
                                           "statuspanel://firmwareupdate/?index=3"}));
}

TEST_F(FirmwareWizard, PruningKeepsOnlyTheUpdatesAStationCanTake) {
    CQVRFirmwareWizard& wizard = Wizard();
    // The versions are passed as existing, then required: (230, 210) is a step back. The path is
    // the same for every entry, so only type and versions tell them apart.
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
    // For the first generation, 230 to 210 crosses 220 downwards and is dropped, 240 to 225 stays
    // above it and is kept, and 200 to 436 is kept because it goes forward. The second generation
    // loses even the small step from 3009 to 3005. An id that is not recognized keeps nothing,
    // although the same 200 to 436 is fine for a known station.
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
        // Works on the record in place, so the result is read back from the same pending list.
        wizard.PrunePlan(station);
        std::vector<EFirmwareUpdateType> kept;
        for (const FirmwareUpdateEntry& update : station.pending)
            kept.push_back(update.type);
        // Comparing whole vectors checks the number and the order of the entries kept, not just
        // their presence.
        EXPECT_EQ(kept, test.kept) << test.pchName;
    }
}

// Runs once for each radio in the suite's list below and follows a real transfer to the simulated
// station, from the question page to the restart.
TEST_P(FirmwareWizardOverTheAir, TheStationTakesTheManifestsFirmwareAndComesBackWithIt) {
    if (m_bRanElsewhere)
        return;
    const int nStation = StationDeviceIndex();
    // A negative index means that the station was not found, and it must not go on to
    // StartFirmwareUpdate.
    ASSERT_GE(nStation, 0);
    ASSERT_TRUE(WaitUntilTheStationIsReachable());
    Wizard().StartFirmwareUpdate(nStation, FirmwareRecovery_None);
    // An update asks first to stop the running applications, then goes straight to the radio.
    ASSERT_TRUE(WaitForState(FirmwareWizard_State_ShutdownVRApps));
    m_pWizard->GetCurrentPage()->findChild<QPushButton*>("YesButton")->click();
    // This wait ends on failure as well as on success, so the state is asserted separately, with
    // the failure code in the message.
    ASSERT_TRUE(WaitForTheUpdatesEnd());
    ASSERT_EQ(m_pWizard->GetState(), FirmwareWizard_State_BaseStation_WirelessSuccess)
        << "failure " << int(m_pWizard->GetFailure());
    ExpectEveryTextTranslated();
    EXPECT_GT(CountDrawnPixels(std::string("firmware_wireless_success_") + GetParam()), 2000u);
    // Read from the simulator and not from the wizard, so the version is the one the station
    // holds, whatever the page claims.
    const Json::Value station = m_simulator->GetStation(k_station.sName);
    EXPECT_EQ(JsonGetUint32(station, "firmware_version"), 3005u);
    EXPECT_FALSE(JsonGetBool(station, "update_mode")) << "back under its own address";

    Button("MessageBox_Done")->click();
    ASSERT_TRUE(WaitUntilClosed());
    EXPECT_EQ(m_host.nRestarts, 1);
}

// The values are C strings, so a test that branches on them has to compare their content, not the
// pointers. The value is also part of the picture's name, which keeps the two radios' results
// apart.
INSTANTIATE_TEST_SUITE_P(Radios, FirmwareWizardOverTheAir,
                         ::testing::Values("external", "linkbox"));

// Runs the same recovery four times within one fixture. Log, failure count and device are set anew
// for each case, while the host's state and its counters carry over and are checked after the
// loop.
TEST_F(FirmwareWizardWithTools, TheTrackingRecoveryAsksTheBootloaderForItsHardwareFirst) {
    struct Case_t {
        const char* pchName;
        uint32_t unHardwareId;
        const char* pchFailures;
        size_t unQueries;
        bool bFlashed;
    };
    // The query gets one run and up to three retries. With 3 failures the fourth run answers and
    // the flash follows; with 4 the fourth fails too and there is no fifth. For 0x1234 the first
    // query succeeds, but no file belongs to the id, so nothing is flashed.
    for (const Case_t& test : {
             Case_t{"a known id", 0x2214310A, "0", 1, true},
             Case_t{"three retries of the query", 0x2214310A, "3", 4, true},
             Case_t{"the query failing a fourth time", 0x2214310A, "4", 4, false},
             Case_t{"an id the manifest does not know", 0x1234, "0", 1, false},
         }) {
        SCOPED_TRACE(test.pchName);
        // ToolRuns is compared with the whole expected list, so runs logged by the previous case
        // have to go. Removing a file that does not exist is not an error.
        std::filesystem::remove(m_sToolLog);
        // Holds how many runs of the tool fail before it starts to succeed. It must be set before
        // the wizard starts the tool.
        SetVariable("LUMETRA_SENTREL_UPDATE_FAIL", test.pchFailures);
        // Saved under the same serial each time, so every case begins with its own hardware id and
        // a device in its bootloader.
        ASSERT_TRUE(simdevices::SaveDevice({.sSerial = "LHR-BOOT",
                                            .usProductId = 0x2000,
                                            .unHardwareId = test.unHardwareId,
                                            .bInBootloader = true}));
        Wizard().StartFirmwareUpdate(0, FirmwareRecovery_Sentrel);
        // The system can still be paused from the case before, as these cases end without a
        // restart. The wizard then does not ask again, and waiting for the question page would
        // time out.
        if (m_host.GetSystemState() != LumetraSystemState_Paused_FirmwareUpdate) {
            ASSERT_TRUE(WaitForState(FirmwareWizard_State_ShutdownVRApps));
            m_pWizard->GetCurrentPage()->findChild<QPushButton*>("YesButton")->click();
        }
        const EFirmwareWizardState eEnd = test.bFlashed ? FirmwareWizard_State_Headset_Success
                                                        : FirmwareWizard_State_Headset_Fail;
        ASSERT_TRUE(WaitForStateInFastTime(eEnd)) << "failure " << int(m_pWizard->GetFailure());
        // One "-a" for each query, then the flash as the last entry if the id was resolved. For
        // three failures that makes four queries and one flash, five runs in all.
        std::vector<std::string> expected(test.unQueries, "-a");
        if (test.bFlashed)
            expected.push_back("-V -U " + FirmwareFile("headset2_sentrel_1636.bin"));
        EXPECT_EQ(ToolRuns(), expected);
        if (test.bFlashed) {
            // The test passed no hardware id to the wizard, so the value in the record can only
            // come from the tool's answer.
            EXPECT_EQ(m_pWizard->GetTarget()->hardwareId, test.unHardwareId);
            EXPECT_EQ(simdevices::LoadDevice("LHR-BOOT")->firmware.count("Sentrel"), 1u);
        } else {
            // A query that keeps failing and an id without a file end with the same reason. Only
            // the log tells them apart, which is why it is read below.
            EXPECT_EQ(m_pWizard->GetFailure(), FirmwareWizard_Failure_UpdateStepFailed);
        }
        // 0x1234 is 4096 + 512 + 48 + 4 = 4660. An id read as decimal would appear in the log as
        // 1234.
        if (test.unHardwareId == 0x1234) {
            // Read as hexadecimal: 0x1234, logged in decimal.
            EXPECT_NE(ReadFile(LogPath("firmware_update.txt"))
                          .find("Unknown sentrel hardware ID detected: 4660."),
                      std::string::npos);
        }
        // The success page is left by Done and the failure page by Cancel. The wizard must be
        // closed before the next round, which starts with a new one.
        Button(test.bFlashed ? "MessageBox_Done" : "MessageBox_Cancel")->click();
        ASSERT_TRUE(WaitUntilClosed());
    }
    // A headset step ran: each close in the pause reboots the headset in place of a restart.
    EXPECT_EQ(m_host.nHeadsetReboots, 4);
    EXPECT_EQ(m_host.nRestarts, 0);
}

// Needs no fixture, as the check is a static function that depends on the link's text alone.
TEST(FirmwareLinks, OnlyWebPagesAndTheStatusAppsOwnCommandsGoToTheDesktop) {
    struct Case_t {
        const char* pchLink;
        bool bOpenable;
    };
    // Web links and the status app's own scheme pass. Other schemes are refused, and so is a plain
    // path, which has no scheme.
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
