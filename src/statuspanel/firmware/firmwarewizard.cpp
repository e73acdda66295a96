/*
 * Runs the window that updates or recovers device firmware as a state machine. A start call picks
 * a target record and a first state, SetState() records the state, and EnterState() shows its page
 * and may queue a slot that leads to the next one. Start states need the system paused, so
 * SetState() diverts them to the shutdown page and takes them up again when the host reports the
 * pause. m_pTarget points into records the wizard owns, and m_bBusy keeps a second update from
 * starting. CloseWizard() ends the run, restarts a paused system and gives up the single instance.
 */
#include "statuspanel/firmware/firmwarewizard.h"

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/basestationtypes.h"
#include "statuspanel/firmware/device/basestationwiredupdatethread.h"
#include "statuspanel/firmware/device/tooloutput.h"
#include "statuspanel/firmware/firmwaredeviceoverview.h"
#include "statuspanel/firmware/firmwarelinklabel.h"
#include "statuspanel/firmware/firmwareshutdownpages.h"
#include "statuspanel/firmware/firmwarestatewidget.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/vrmessagebox.h"
#include "statuspanel/window/statuspanelhost.h"
#include "tandril/tandril_api.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <cmath>

// The wizard that Instance() hands out. CloseWizard() and the destructor clear it only if it still
// points to themselves, so an old wizard awaiting deletion can't wipe out its successor.
CQVRFirmwareWizard* CQVRFirmwareWizard::s_pInstance = nullptr;

namespace {

// The pause between showing a state's page and running the slot that does its work, so the event
// loop gets a chance to paint the page first.
constexpr int k_nFollowUpDelayMs = 50;
constexpr int64_t k_nLogSizeLimit = 262144;
constexpr int k_nWindowWidth = 500;
constexpr int k_nWindowHeight = 400;

/// The tools, below the runtime's "tools" folder, as written for Windows; the platform's name
/// map says what each is called here.
constexpr const char* k_pchSentrelUpdateTool = "farspire/bin/win32/farspire_sentrel_update.exe";
constexpr const char* k_pchHeadsetTool = "farspire/bin/win64/headsettools.exe";
constexpr const char* k_pchConsoleTool = "farspire/bin/win32/farspire_console.exe";
constexpr const char* k_pchDfuTool = "farspire/bin/win32/nrfutil.exe";

QString Tr(const char* pchToken) {
    return QCoreApplication::translate("CQVRFirmwareWizard", pchToken);
}

// Returns null for a number outside the token table. EnterState() relies on that null to ignore
// unknown states, so this must not fall back to some default text.
const char* StateToken(int nState) {
    return nState >= 0 && size_t(nState) < k_firmwareWizardStateTokens.size()
               ? k_firmwareWizardStateTokens[nState]
               : nullptr;
}

QString StateName(int nState) {
    const char* pchToken = StateToken(nState);
    return pchToken ? QString::fromLatin1(pchToken)
                    : QStringLiteral("Unknown State (%1)").arg(nState);
}

QString FailureName(int nFailure) {
    return nFailure >= 0 && size_t(nFailure) < k_firmwareFailureTokens.size()
               ? QString::fromLatin1(k_firmwareFailureTokens[nFailure])
               : QStringLiteral("Unknown Failure (%1)").arg(nFailure);
}

// The type is unsigned, so the upper bound is the one check needed, unlike the signed lookups
// above.
QString UpdateTypeName(uint32_t unType) {
    return unType < k_firmwareUpdateTypeTokens.size()
               ? QString::fromLatin1(k_firmwareUpdateTypeTokens[unType].pchNameToken)
               : QStringLiteral("Unknown Update (%1)").arg(unType);
}

// Indexed by the device class number, so the order must follow the runtime's enum values: 2 gives
// "TrackedDeviceClass_Controller", while -1 and 5 fall outside and give
// "TrackedDeviceClass_Unknown".
constexpr std::array<const char*, 5> k_deviceClassNames{
    "TrackedDeviceClass_Invalid", "TrackedDeviceClass_HMD", "TrackedDeviceClass_Controller",
    "TrackedDeviceClass_GenericTracker", "TrackedDeviceClass_TrackingReference"};

const char* DeviceClassName(int32_t nClass) {
    return nClass >= 0 && size_t(nClass) < k_deviceClassNames.size() ? k_deviceClassNames[nClass]
                                                                     : "TrackedDeviceClass_Unknown";
}

// The states that SetState() holds back until the system is paused. The wired and wireless start
// states of a base station are not among them, since they are reached through BaseStation_Start,
// which has already waited for the pause.
bool IsStartState(EFirmwareWizardState eState) {
    return eState == FirmwareWizard_State_Headset_Start ||
           eState == FirmwareWizard_State_Controller_Start ||
           eState == FirmwareWizard_State_BaseStation_Start ||
           eState == FirmwareWizard_State_GenericTracker_Start;
}

// Entering a state outside this list clears m_bBusy, so a new state during which a device is being
// written has to be added to k_firmwareProgressStates.
bool IsProgressState(EFirmwareWizardState eState) {
    return std::find(k_firmwareProgressStates.begin(), k_firmwareProgressStates.end(), eState) !=
           k_firmwareProgressStates.end();
}

// Both kinds of pause count: the plain one, and the one the wizard itself sets once it has taken
// over for the update.
bool IsPausedState(LumetraSystemState_t eState) {
    return eState == LumetraSystemState_Paused ||
           eState == LumetraSystemState_Paused_FirmwareUpdate;
}

// Without a host the system counts as off and therefore as not paused, so start states are
// diverted to the shutdown page.
LumetraSystemState_t HostSystemState() {
    IStatusPanelHost* pHost = IStatusPanelHost::Get();
    return pHost ? pHost->GetSystemState() : LumetraSystemState_Off;
}

// Queued signals, such as those between threads, need their argument types known to Qt by name.
// The static local makes the registration run once per process, however many wizards are created.
void RegisterQueuedTypes() {
    static const bool s_bRegistered = [] {
        qRegisterMetaType<EBaseStationComponent_t>("EBaseStationComponent_t");
        qRegisterMetaType<EBaseStationWirelessError_t>("EBaseStationWirelessError_t");
        qRegisterMetaType<EDFUProgress_t>("EDFUProgress_t");
        qRegisterMetaType<LumetraSystemState_t>("LumetraSystemState_t");
        return true;
    }();
    (void)s_bRegistered;
}

} // namespace

// Creates the wizard on first use. CloseWizard() clears the pointer at once but deletes the object
// later, so a call made after closing gets a new wizard, and callers should not keep the old
// pointer.
CQVRFirmwareWizard* CQVRFirmwareWizard::Instance() {
    if (!s_pInstance)
        s_pInstance = new CQVRFirmwareWizard();
    return s_pInstance;
}

CQVRFirmwareWizard::CQVRFirmwareWizard(QWidget* pParent) : CQVRWindow(pParent) {
    RegisterQueuedTypes();
    setObjectName(QStringLiteral("FirmwareWizard"));
    m_log.Init(false, "firmware_update", nullptr, false, k_nLogSizeLimit);
    ensurePolished();
    // With no close button and no Escape, the user leaves through the pages' own buttons, whose
    // slots go through CloseWizard() and its cleanup. closeEvent() turns down window system closes
    // for the same reason.
    SetCloseButtonVisible(false);
    SetEscapeClosesWindow(false);

    const QString sTools = FindFirmwareToolsFolder();
    m_sSentrelUpdateTool = FindFirmwareTool(QString::fromLatin1(k_pchSentrelUpdateTool));
    m_sHeadsetTool = FindFirmwareTool(QString::fromLatin1(k_pchHeadsetTool));
    m_sConsoleTool = FindFirmwareTool(QString::fromLatin1(k_pchConsoleTool));
    m_sDfuTool = FindFirmwareTool(QString::fromLatin1(k_pchDfuTool));
    // The root is the parent of the tools folder: "/x/runtime/tools" becomes
    // "/x/runtime/tools/..", which is cleaned to "/x/runtime". An empty folder stays empty, so
    // that no path is built from "/.." alone.
    m_sRootPath = sTools.isEmpty() ? QString() : QDir::cleanPath(sTools + QStringLiteral("/.."));
    if (sTools.isEmpty())
        m_log.Log("No tools folder above %s: the update tools are not found\n",
                  GetExecutablePath().c_str());

    auto* pLayout = new QVBoxLayout(ContentWidget());
    pLayout->setContentsMargins(0, 0, 0, 0);
    // The tab widget serves as a page stack. Its bar is hidden and takes no focus, so pages change
    // through ShowPage() and not by the user's hand.
    m_pPages = new QTabWidget(ContentWidget());
    m_pPages->tabBar()->hide();
    m_pPages->tabBar()->setFocusPolicy(Qt::NoFocus);
    m_pPages->setTabsClosable(false);
    m_pPages->setDocumentMode(true);
    pLayout->addWidget(m_pPages);

    m_pShutdownVRAppsPage = new CQFirmwareShutdownVRAppsWidget(this);
    m_pWaitingForShutdownPage = new CQFirmwareWaitingForVRShutdownWidget(this);
    m_pDeviceOverviewPage = new CQFirmwareDeviceOverviewWidget(this);
    m_pStatePage = new CQFirmwareStateWidget(this);
    m_pPages->addTab(m_pShutdownVRAppsPage, QStringLiteral("ShutdownVRApps"));
    m_pPages->addTab(m_pWaitingForShutdownPage, QStringLiteral("WaitingForShutdownVRApps"));
    m_pPages->addTab(m_pDeviceOverviewPage, QStringLiteral("DeviceOverview"));
    m_pPages->addTab(m_pStatePage, QStringLiteral("State"));
    // Pages start out disabled; ShowPage() enables just the one it brings up.
    for (int nTab = 0; nTab < m_pPages->count(); ++nTab)
        m_pPages->setTabEnabled(nTab, false);
    connect(m_pShutdownVRAppsPage, &CQFirmwareShutdownVRAppsWidget::SIG_YesClicked, this,
            &CQVRFirmwareWizard::OnShutdownVRAppsYesClicked);
    connect(m_pShutdownVRAppsPage, &CQFirmwareShutdownVRAppsWidget::SIG_CancelClicked, this,
            &CQVRFirmwareWizard::OnShutdownVRAppsCancelClicked);
    connect(m_pDeviceOverviewPage, &CQFirmwareDeviceOverviewWidget::SIG_DoneClicked, this,
            &CQVRFirmwareWizard::OnDeviceOverviewDoneClicked);
    SetStaysOnTop(true);

    // Both shortcuts share one slot, which tells them apart by sender().
    m_pForceAllShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Home), this);
    m_pForceFixShortcut = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F), this);
    for (QShortcut* pShortcut : {m_pForceAllShortcut, m_pForceFixShortcut}) {
        pShortcut->setContext(Qt::WindowShortcut);
        connect(pShortcut, &QShortcut::activated, this, &CQVRFirmwareWizard::OnShortcutActivated);
    }

    // The timers have no parent, so the destructor has to delete them. They are only created and
    // connected here, not started.
    m_pControllerProbeTimer = new QTimer;
    m_pTrackerProbeTimer = new QTimer;
    m_pHeadsetProbeTimer = new QTimer;
    m_pDriveProbeTimer = new QTimer;
    connect(m_pControllerProbeTimer, &QTimer::timeout, this,
            &CQVRFirmwareWizard::OnProbeForControllerWithSerialNumberTarget);
    connect(m_pTrackerProbeTimer, &QTimer::timeout, this,
            &CQVRFirmwareWizard::OnProbeForGenericTrackerWithSerialNumberTarget);
    connect(m_pHeadsetProbeTimer, &QTimer::timeout, this,
            &CQVRFirmwareWizard::OnProbeForHeadsetWithSerialNumberTarget);
    connect(m_pDriveProbeTimer, &QTimer::timeout, this,
            &CQVRFirmwareWizard::OnProbeForBaseStationDrives);

    // This connection is made by signature text and checked at run time, not by the compiler. If
    // the signal's or the slot's parameter types change, both strings must change too, or the
    // wizard no longer hears of the pause and stays on its waiting page.
    if (IStatusPanelHost* pHost = IStatusPanelHost::Get())
        connect(pHost->GetSignalSource(),
                SIGNAL(SIG_LumetraSystemStateChanged(LumetraSystemState_t, LumetraSystemState_t)),
                this,
                SLOT(OnLumetraSystemStateChanged(LumetraSystemState_t, LumetraSystemState_t)));

    // Scales the window to the screen: at a factor of 1.5 the 500 by 400 window becomes 750 by
    // 600.
    const double flScale = GetDpiScale();
    resize(int(std::lround(k_nWindowWidth * flScale)), int(std::lround(k_nWindowHeight * flScale)));
}

// Deleting the wizard directly frees its resources but does not restart a paused system; that
// belongs to CloseWizard(). The copy thread is waited for first, while the log and the other
// members still exist.
CQVRFirmwareWizard::~CQVRFirmwareWizard() {
    FinishWiredUpdateThread();
    for (QTimer* pTimer :
         {m_pControllerProbeTimer, m_pTrackerProbeTimer, m_pHeadsetProbeTimer, m_pDriveProbeTimer})
        delete pTimer;
    if (m_pProcess) {
        // Disconnecting before the kill keeps the process's finished and error signals from
        // calling slots on a half-destroyed wizard. The wait is limited to one second, so a tool
        // that won't die can't hold up the destructor for longer.
        m_pProcess->disconnect(this);
        m_pProcess->kill();
        m_pProcess->waitForFinished(1000);
        delete m_pProcess;
    }
    if (s_pInstance == this)
        s_pInstance = nullptr;
    m_log.Shutdown();
}

// Returns null for a negative index, for one past the end and for an empty slot, so callers need a
// single test. The record stays owned by m_devices and goes away when its slot is replaced or the
// wizard closes.
FirmwareDeviceRecord* CQVRFirmwareWizard::GetDeviceRecord(int nDeviceIndex) const {
    return nDeviceIndex >= 0 && size_t(nDeviceIndex) < m_devices.size()
               ? m_devices[nDeviceIndex].get()
               : nullptr;
}

QWidget* CQVRFirmwareWizard::GetCurrentPage() const {
    return m_pPages->currentWidget();
}

// Starting.

void CQVRFirmwareWizard::StartFirmwareUpdate(int nDeviceIndex,
                                             EFirmwareRecoveryType eRecoveryType) {
    // The headset view is hidden with its display and eye modes kept as they were, and the
    // performance graph is hidden as well. This comes before the busy test, so it also takes
    // effect when the start is then refused.
    if (IStatusPanelHost* pHost = IStatusPanelHost::Get()) {
        pHost->SetHeadsetViewState(false, pHost->GetHeadsetViewDisplayMode(),
                                   pHost->GetHeadsetViewEyeMode(), false);
        pHost->SetPerfGraphVisible(false, false);
    }
    // Refuses to start while an update runs, because what follows may replace the record that
    // m_pTarget points to.
    if (m_bBusy) {
        CQVRMessageBox::Show(this, Tr("FirmwareWizard_Information_Title"),
                             QStringLiteral("icons:messagebox_information.png"),
                             Tr("FirmwareWizard_WizardIsAlreadyBusy_Message"), {}, false,
                             Tr("MessageBox_Continue"));
        m_log.Log("Can not start firmware update at this time: there is already an update in "
                  "progress.\n");
        return;
    }
    m_log.Log("Start Firmware Update (Device Index:%d, Recovery:%d, ForceAll:%d, ForceFix:%d).\n",
              nDeviceIndex, int(eRecoveryType), int(m_bForceAll), int(m_bForceFix));
    // A step may learn its device's hardware only once the system is paused for the update.
    RememberDriverFirmwareFiles();

    bool bRefreshed = false;
    if (eRecoveryType != FirmwareRecovery_None) {
        if (vr::VRSystem() && nDeviceIndex >= 0 && size_t(nDeviceIndex) < m_devices.size()) {
            // The target may be the very record that is replaced below, so it is dropped before
            // that record is destroyed.
            m_pTarget = nullptr;
            auto pRecord = std::make_unique<FirmwareDeviceRecord>();
            pRecord->index = uint32_t(nDeviceIndex);
            pRecord->recoveryType = eRecoveryType;
            // The text is "0" rather than empty because the headset path fails with NoSerialNumber
            // when the target's serial number is empty.
            pRecord->serialNumber = QStringLiteral("0");
            switch (eRecoveryType) {
            case FirmwareRecovery_HMD:
            case FirmwareRecovery_Dongle:
                pRecord->hardwareId = 0x80020000;
                pRecord->deviceClass = vr::TrackedDeviceClass_HMD;
                break;
            // No hardware id is set for this recovery, unlike the others, so the record keeps its
            // default one.
            case FirmwareRecovery_Sentrel:
                pRecord->deviceClass = vr::TrackedDeviceClass_HMD;
                break;
            case FirmwareRecovery_Controller:
                pRecord->hardwareId = 0x81010500;
                pRecord->deviceClass = vr::TrackedDeviceClass_Controller;
                break;
            case FirmwareRecovery_GenericTracker:
                pRecord->hardwareId = 0x84010004;
                pRecord->deviceClass = vr::TrackedDeviceClass_GenericTracker;
                break;
            case FirmwareRecovery_DongleV2:
            case FirmwareRecovery_OnyxaCamera:
                pRecord->hardwareId = 0x22143109;
                pRecord->deviceClass = vr::TrackedDeviceClass_HMD;
                break;
            default:
                break;
            }
            // The result decides only whether the "using old data" line is logged. The new record
            // takes the slot either way, replacing and destroying the one before it.
            bRefreshed = BuildRecoveryPlan(*pRecord, m_sRootPath);
            m_devices[nDeviceIndex] = std::move(pRecord);
        }
    } else {
        bRefreshed = RefreshDeviceRecords(m_sRootPath);
    }
    if (!bRefreshed)
        m_log.Log("No FirmwareUpdate description refresh: using old data.\n");

    EFirmwareWizardState eFirst = FirmwareWizard_State_DeviceOverview;
    // A negative index means every device: the schedules are logged and the overview opens, with
    // no single target chosen. An index without a record also ends in the overview.
    if (nDeviceIndex < 0) {
        for (const auto& pRecord : m_devices)
            if (pRecord)
                LogSchedule(*pRecord);
    } else if (FirmwareDeviceRecord* pRecord = GetDeviceRecord(nDeviceIndex)) {
        m_pTarget = pRecord;
        LogSchedule(*pRecord);
        switch (pRecord->deviceClass) {
        case vr::TrackedDeviceClass_HMD:
            eFirst = FirmwareWizard_State_Headset_Start;
            break;
        case vr::TrackedDeviceClass_Controller:
            eFirst = FirmwareWizard_State_Controller_Start;
            break;
        case vr::TrackedDeviceClass_GenericTracker:
            eFirst = FirmwareWizard_State_GenericTracker_Start;
            break;
        case vr::TrackedDeviceClass_TrackingReference:
            // Generation 2 stations are updated over Bluetooth, so the controller must be
            // connected first. If it isn't, the method returns before show() and SetState(), and
            // the user starts again once wireless is on. Other stations go straight to their start
            // state.
            if (GetBaseStationGeneration(pRecord->hardwareId) == 2) {
                if (CQBaseStationController::Instance()->GetStatus() !=
                    BluetoothControllerStatus_Connected) {
                    ShowWirelessServicesRequired();
                    return;
                }
                // A station with no known address can't be contacted, so the user gets the
                // overview instead of an update bound to fail.
                eFirst = IsBaseStationReachable(nDeviceIndex)
                             ? FirmwareWizard_State_BaseStation_Start
                             : FirmwareWizard_State_DeviceOverview;
            } else {
                eFirst = FirmwareWizard_State_BaseStation_Start;
            }
            break;
        default:
            break;
        }
    }
    show();
    activateWindow();
    raise();
    // The window is shown before the state is set, so pages change in a visible window. If the
    // system isn't paused yet, SetState() turns a start state into the shutdown page.
    SetState(eFirst);
}

// Recovers a generation 2 station known only by its address, without a slot in m_devices. Returns
// true once the recovery has been handed to the state machine, which says nothing about its
// outcome. False means it was busy, had no runtime, was given another generation, could build no
// plan or had no Bluetooth connection.
bool CQVRFirmwareWizard::StartBaseStationRecovery(uint64_t ulHardwareId, const QString& sAddress) {
    if (m_bBusy) {
        CQVRMessageBox::Show(this, Tr("FirmwareWizard_Information_Title"),
                             QStringLiteral("icons:messagebox_information.png"),
                             Tr("FirmwareWizard_WizardIsAlreadyBusy_Message"), {}, false,
                             Tr("MessageBox_Continue"));
        m_log.Log("Can not start firmware update at this time: there is already an update in "
                  "progress.\n");
        return false;
    }
    if (!vr::VRSystem() || GetBaseStationGeneration(ulHardwareId) != 2)
        return false;
    RememberDriverFirmwareFiles();
    // The target may point into the previous addressed record, which is destroyed when the new one
    // is moved in, so it is cleared first.
    m_pTarget = nullptr;
    auto pRecord = std::make_unique<FirmwareDeviceRecord>();
    // This value marks a record that belongs to no device slot; the address in serialNumber
    // identifies the station instead.
    pRecord->index = FirmwareDeviceRecord::k_unNoIndex;
    pRecord->deviceClass = vr::TrackedDeviceClass_TrackingReference;
    pRecord->hardwareId = ulHardwareId;
    pRecord->serialNumber = sAddress;
    pRecord->recoveryType = FirmwareRecovery_BaseStation;
    if (!BuildRecoveryPlan(*pRecord, m_sRootPath))
        return false;
    // The wizard keeps this record itself, because m_pTarget is a plain pointer and something has
    // to own the record until CloseWizard() resets it.
    m_pAddressedBaseStation = std::move(pRecord);
    m_pTarget = m_pAddressedBaseStation.get();
    if (CQBaseStationController::Instance()->GetStatus() != BluetoothControllerStatus_Connected) {
        ShowWirelessServicesRequired();
        return false;
    }
    show();
    activateWindow();
    raise();
    SetState(FirmwareWizard_State_BaseStation_Start);
    return true;
}

// Nag mode has to be set before the start, because EnterState() reads it to choose the overview's
// title.
void CQVRFirmwareWizard::ShowUpdateReminder() {
    m_pDeviceOverviewPage->SetNagMode(true);
    StartFirmwareUpdate(k_nAllDevices, FirmwareRecovery_None);
}

// Returns true if the user chose to open the wireless settings. It doesn't wait for Bluetooth to
// come up, so callers give up the current start whatever the answer.
bool CQVRFirmwareWizard::ShowWirelessServicesRequired() {
    const int nChoice =
        CQVRMessageBox::Show(nullptr, Tr("FirmwareWizard_WirelessServicesRequired_Title"),
                             QStringLiteral("icons:messagebox_information.png"),
                             Tr("FirmwareWizard_WirelessServicesRequired"),
                             Tr("MessageBox_OpenWirelessSettings"), true, Tr("MessageBox_Cancel"));
    if (nChoice != CQVRMessageBox::k_nFirstButton)
        return false;
    // The address uses the panel's own scheme, so a handler for it must be registered for the
    // settings page to open.
    QDesktopServices::openUrl(QUrl(QStringLiteral("statuspanel://open/settings/bluetooth")));
    return true;
}

void CQVRFirmwareWizard::LogSchedule(const FirmwareDeviceRecord& record) {
    m_log.Log("%d Updates scheduled for %s %s\n", int(record.pending.size()),
              qUtf8Printable(record.serialNumber), DeviceClassName(record.deviceClass));
    // Entries are numbered from 1 in the log, so the entry at index 0 appears as "    1: ".
    for (qsizetype nEntry = 0; nEntry < record.pending.size(); ++nEntry)
        LogUpdateEntry(int(nEntry) + 1, record.pending[nEntry]);
}

void CQVRFirmwareWizard::LogUpdateEntry(int nNumber, const FirmwareUpdateEntry& entry) {
    // The casts match %llu, since a 64-bit version number may be a different integer type on some
    // platforms.
    m_log.Log("%s%s: Existing:%llu, Required:%llu\n",
              qUtf8Printable(QStringLiteral("    %1: ").arg(nNumber)),
              qUtf8Printable(UpdateTypeName(entry.type)),
              static_cast<unsigned long long>(entry.existingVersion),
              static_cast<unsigned long long>(entry.requiredVersion));
}

// The state machine.

void CQVRFirmwareWizard::SetState(EFirmwareWizardState eState) {
    // The failure is logged along with the state because the same success or fail state is reached
    // for different reasons, such as Success with NoUpdateNecessary.
    if (m_eFailure != FirmwareWizard_Failure_None)
        m_log.Log("FirmwareWizard entering state %s with %s \n", qUtf8Printable(StateName(eState)),
                  qUtf8Printable(FailureName(m_eFailure)));
    else
        m_log.Log("FirmwareWizard entering state %s\n", qUtf8Printable(StateName(eState)));

    // A start state asked for while the system still runs is set aside and replaced by the
    // shutdown page. For example, Headset_Start is kept in m_ePendingStartState, the user agrees,
    // the system pauses, and OnLumetraSystemStateChanged() asks for Headset_Start again, which now
    // passes.
    if (!IsPausedState(HostSystemState()) && IsStartState(eState)) {
        m_ePendingStartState = eState;
        m_log.Log("FirmwareWizard overwriting state to %s\n",
                  k_firmwareWizardStateTokens[FirmwareWizard_State_ShutdownVRApps]);
        eState = FirmwareWizard_State_ShutdownVRApps;
    }
    // Runs when the overview is left, and also when it is entered again from itself. EnterState()
    // restarts the timer in that second case.
    if (m_eState == FirmwareWizard_State_DeviceOverview) {
        m_pDeviceOverviewPage->Devices()->StatusTimer()->stop();
        m_pDeviceOverviewPage->SetNagMode(false);
    }
    // Both members are updated before EnterState(), so code that runs while a page is set up
    // already sees the new state.
    m_ePreviousState = m_eState;
    m_eState = eState;
    EnterState(eState);
}

// Going back to the event loop between states also keeps SetState(), the slot and the next
// SetState() from nesting ever deeper. As the timer is bound to this object, the slot is not
// called once the wizard has been deleted.
void CQVRFirmwareWizard::ScheduleFollowUp(FollowUpSlot_t pfnSlot) {
    QTimer::singleShot(k_nFollowUpDelayMs, this, pfnSlot);
}

// Brings up the page for a state that SetState() has already recorded. States with a page or
// choice of their own return from the switch; the rest share the state page.
void CQVRFirmwareWizard::EnterState(EFirmwareWizardState eState) {
    // These states have no page, and they also leave m_bBusy as it was.
    if (!StateToken(eState) || eState == FirmwareWizard_State_WaitForLumetraPaused ||
        eState == FirmwareWizard_State_Closed)
        return;
    // Reaching a state outside the progress list ends the claim on the wizard, so success, failure
    // and going back each allow a new start without having to clear the flag themselves.
    if (!IsProgressState(eState))
        m_bBusy = false;

    switch (eState) {
    case FirmwareWizard_State_DeviceOverview: {
        CQFirmwareDevicesScrollArea* pDevices = m_pDeviceOverviewPage->Devices();
        // Rows are dropped only while the runtime answers; otherwise PopulateRows() works with the
        // rows already there.
        if (vr::VRSystem())
            pDevices->ClearRows();
        pDevices->PopulateRows();
        pDevices->StatusTimer()->start();
        ShowPage(m_pDeviceOverviewPage);
        SetTitle(Tr(m_pDeviceOverviewPage->IsNagMode()
                        ? "FirmwareWizard_DeviceOverview_Nagging_Title"
                        : "FirmwareWizard_DeviceOverview_Title"));
        return;
    }
    case FirmwareWizard_State_ShutdownVRApps:
        SetTitle(Tr("FirmwareWizard_Shutdown_Title"));
        // Recovery of an addressed station skips the question and goes straight on to pause the
        // system.
        if (m_pTarget && m_pTarget->recoveryType == FirmwareRecovery_BaseStation) {
            ProceedWithShutdown();
            return;
        }
        // Recovery takes precedence over a mandatory update when the text is chosen. An optional
        // update passes an empty text.
        if (m_pTarget && m_pTarget->recoveryType != FirmwareRecovery_None)
            m_pShutdownVRAppsPage->ShowText(Tr("FirmwareWizard_ShutdownForRecovery_TextContent"));
        else if (m_pTarget && m_pTarget->updateRequired)
            m_pShutdownVRAppsPage->ShowText(
                Tr("FirmwareWizard_ShutdownForMandatoryUpdate_TextContent"));
        else
            m_pShutdownVRAppsPage->ShowText({});
        ShowPage(m_pShutdownVRAppsPage);
        return;
    // This state shows no page. It just sends the station down the wired or the wireless path,
    // depending on its next update.
    case FirmwareWizard_State_BaseStation_Start: {
        EFirmwareUpdateType eType = FirmwareWizard_UpdateType_Unknown;
        if (m_pTarget) {
            // An entry already under way decides the path; if there is none, the first pending one
            // does. With neither, the type stays Unknown and the run is cancelled below.
            eType = m_pTarget->currentEntry.type;
            if (eType == FirmwareWizard_UpdateType_Unknown && !m_pTarget->pending.isEmpty())
                eType = m_pTarget->pending.front().type;
        }
        if (eType == FirmwareWizard_UpdateType_BaseStationWiredMCUUpdate)
            ScheduleFollowUp(&CQVRFirmwareWizard::OnStartBaseStationWiredUpdate);
        else if (eType >= FirmwareWizard_UpdateType_BaseStationWirelessBootloaderUpdate &&
                 eType <= FirmwareWizard_UpdateType_BaseStationWirelessMCUUpdate)
            ScheduleFollowUp(&CQVRFirmwareWizard::OnContinueBaseStationWirelessUpdate);
        else
            ScheduleFollowUp(&CQVRFirmwareWizard::OnCancelBaseStationUpdate);
        return;
    }
    default:
        break;
    }

    // The state page is filled in before it is shown, and the follow-up is queued last. A null
    // follow-up means the state waits for a button or some other event.
    const FollowUpSlot_t pfnFollowUp = ApplyStatePage(eState);
    ShowPage(m_pStatePage);
    if (pfnFollowUp)
        ScheduleFollowUp(pfnFollowUp);
}

void CQVRFirmwareWizard::ShowPage(QWidget* pPage) {
    const int nPage = m_pPages->indexOf(pPage);
    if (nPage < 0)
        return;
    // Exactly one tab stays enabled, so keyboard tab switching finds no other page to move to.
    for (int nTab = 0; nTab < m_pPages->count(); ++nTab)
        m_pPages->setTabEnabled(nTab, nTab == nPage);
    m_pPages->setCurrentIndex(nPage);
}

// Pausing the system.

void CQVRFirmwareWizard::ProceedWithShutdown() {
    // The waiting page must be current before the pause is requested, because
    // OnLumetraSystemStateChanged() acts on the pause only while that page is showing.
    ShowPage(m_pWaitingForShutdownPage);
    CQFirmwareDevicesScrollArea* pDevices = m_pDeviceOverviewPage->Devices();
    if (vr::VRSystem())
        pDevices->ClearRows();
    pDevices->PopulateRows();
    if (IStatusPanelHost* pHost = IStatusPanelHost::Get())
        pHost->RequestPause();
}

void CQVRFirmwareWizard::OnShutdownVRAppsYesClicked() {
    ProceedWithShutdown();
}

// Declining the pause has three outcomes. Station recovery just closes the wizard. Another
// recovery or a required update closes it and also asks for a system shutdown, which the user may
// cancel. An optional update goes back to the overview.
void CQVRFirmwareWizard::OnShutdownVRAppsCancelClicked() {
    if (m_pTarget && m_pTarget->recoveryType == FirmwareRecovery_BaseStation) {
        CloseWizard();
    } else if (m_pTarget &&
               (m_pTarget->recoveryType != FirmwareRecovery_None || m_pTarget->updateRequired)) {
        // CloseWizard() resets m_pTarget and its record, so the target must not be read after this
        // call.
        CloseWizard();
        if (IStatusPanelHost* pHost = IStatusPanelHost::Get())
            pHost->RequestSystemShutdownUserCanCancel();
    } else {
        SetState(FirmwareWizard_State_DeviceOverview);
    }
}

// Takes the pause in two steps: PauseRequested to Paused leads to the cleanup, and Paused to
// Paused_FirmwareUpdate resumes the start state that was set aside. Other changes are ignored.
void CQVRFirmwareWizard::OnLumetraSystemStateChanged(LumetraSystemState_t eOldState,
                                                     LumetraSystemState_t eNewState) {
    if (m_eState == FirmwareWizard_State_Closed)
        return;
    // The page test tells a pause the wizard asked for from one requested elsewhere while another
    // page is up.
    if (eOldState == LumetraSystemState_PauseRequested && eNewState == LumetraSystemState_Paused &&
        m_pPages->currentWidget() == m_pWaitingForShutdownPage) {
        // Run through the event loop, so the host's signal returns before the long delay in that
        // slot begins.
        QTimer::singleShot(0, this, &CQVRFirmwareWizard::OnLumetraStoppedForFirmwareUpdate);
    } else if (eOldState == LumetraSystemState_Paused &&
               eNewState == LumetraSystemState_Paused_FirmwareUpdate) {
        // The system now counts as paused, so SetState() lets the start state through instead of
        // diverting it again.
        SetState(m_ePendingStartState);
    }
}

void CQVRFirmwareWizard::OnLumetraStoppedForFirmwareUpdate() {
    Delay(5000);
    // The delay runs the event loop: the user may have closed the wizard meanwhile.
    if (m_eState == FirmwareWizard_State_Closed)
        return;
    if (IStatusPanelHost* pHost = IStatusPanelHost::Get()) {
        // Leftover processes are ended before the new system state is set, since that change is
        // what lets the update begin.
        pHost->TerminateZombieProcesses();
        pHost->SetSystemState(LumetraSystemState_Paused_FirmwareUpdate);
    }
}

// Buttons that end or go back.

void CQVRFirmwareWizard::OnDeviceOverviewDoneClicked() {
    CloseWizard();
}

void CQVRFirmwareWizard::OnUpdateMoreFirmware() {
    SetState(FirmwareWizard_State_DeviceOverview);
}

void CQVRFirmwareWizard::OnUpdateDeviceDone() {
    CloseWizard();
}

// Works in the overview only, where no update is running that a rebuilt plan could disturb.
void CQVRFirmwareWizard::OnShortcutActivated() {
    if (m_eState != FirmwareWizard_State_DeviceOverview)
        return;
    if (sender() == m_pForceAllShortcut) {
        // Forcing every update needs the host's permission, and without a host it is refused.
        // Forcing a fix needs none, but a second press does nothing.
        IStatusPanelHost* pHost = IStatusPanelHost::Get();
        if (!pHost || !pHost->AllowsForcedFirmwareUpdates())
            return;
        m_bForceAll = true;
    } else if (sender() == m_pForceFixShortcut) {
        if (m_bForceFix)
            return;
        m_bForceFix = true;
    } else {
        return;
    }
    // Starting again with the flag set refreshes the records and fills the overview anew.
    StartFirmwareUpdate(k_nAllDevices, FirmwareRecovery_None);
}

// Headsets, controllers and trackers.

void CQVRFirmwareWizard::StartDeviceCheck(QTimer* pProbeTimer,
                                          void (CQVRFirmwareWizard::*pfnProbe)()) {
    (void)pProbeTimer;
    // A fresh check counts its first probe as 1 and clears the old failure, so an earlier attempt
    // doesn't affect this one. That first probe runs at once, without waiting for a timer.
    m_nProbeCount = 1;
    m_eFailure = FirmwareWizard_Failure_None;
    (this->*pfnProbe)();
}

void CQVRFirmwareWizard::OnStartCheckForHeadsetWithSerialNumberTarget() {
    StartDeviceCheck(m_pHeadsetProbeTimer,
                     &CQVRFirmwareWizard::OnProbeForHeadsetWithSerialNumberTarget);
}

void CQVRFirmwareWizard::OnStartCheckForControllerWithSerialNumberTarget() {
    StartDeviceCheck(m_pControllerProbeTimer,
                     &CQVRFirmwareWizard::OnProbeForControllerWithSerialNumberTarget);
}

void CQVRFirmwareWizard::OnStartCheckForGenericTrackerWithSerialNumberTarget() {
    StartDeviceCheck(m_pTrackerProbeTimer,
                     &CQVRFirmwareWizard::OnProbeForGenericTrackerWithSerialNumberTarget);
}

// If the interrupted entry could be put back, the run continues in the progress state, where the
// rest of the plan is kept. If there was nothing to put back, it begins again at the start state,
// which may ask for the pause once more.
void CQVRFirmwareWizard::RestartDeviceCheck(EFirmwareWizardState eProgressState,
                                            EFirmwareWizardState eStartState) {
    SetState(RequeueCurrentEntry() ? eProgressState : eStartState);
}

void CQVRFirmwareWizard::OnRestartCheckForHeadsetWithSerialNumberTarget() {
    RestartDeviceCheck(FirmwareWizard_State_Headset_Progress, FirmwareWizard_State_Headset_Start);
}

void CQVRFirmwareWizard::OnRestartCheckForControllerWithSerialNumberTarget() {
    RestartDeviceCheck(FirmwareWizard_State_Controller_Progress,
                       FirmwareWizard_State_Controller_Start);
}

void CQVRFirmwareWizard::OnRestartCheckForGenericTrackerWithSerialNumberTarget() {
    RestartDeviceCheck(FirmwareWizard_State_GenericTracker_Progress,
                       FirmwareWizard_State_GenericTracker_Start);
}

// The part common to headsets, controllers and trackers: a missing target fails, a target with
// nothing to do succeeds, and otherwise pfnNext starts the next entry.
void CQVRFirmwareWizard::StartDeviceUpdate(QTimer* pProbeTimer, EFirmwareWizardState eSuccessState,
                                           EFirmwareWizardState eFailState,
                                           void (CQVRFirmwareWizard::*pfnNext)()) {
    if (!m_pTarget) {
        pProbeTimer->stop();
        m_eFailure = FirmwareWizard_Failure_CouldNotGetCurrentUpdate;
        SetState(eFailState);
        return;
    }
    // Set before the first entry starts, so a second start request is refused from here on.
    m_bBusy = true;
    if (m_pTarget->updateAvailable) {
        (this->*pfnNext)();
    } else {
        // Finding nothing to update leads to the success page; the failure value tells that page
        // and the log why no work was done.
        m_eFailure = FirmwareWizard_Failure_NoUpdateNecessary;
        SetState(eSuccessState);
    }
}

void CQVRFirmwareWizard::OnStartUpdateHeadsetWithSerialNumberTarget() {
    // Set before the checks, so even an attempt that fails straight away makes CloseWizard() ask
    // for a headset reboot instead of a plain system restart.
    m_bRebootHeadsetAtClose = true;
    if (m_pTarget && m_pTarget->serialNumber.isEmpty()) {
        m_eFailure = FirmwareWizard_Failure_NoSerialNumber;
        SetState(FirmwareWizard_State_Headset_Fail);
        return;
    }
    StartDeviceUpdate(m_pHeadsetProbeTimer, FirmwareWizard_State_Headset_Success,
                      FirmwareWizard_State_Headset_Fail,
                      &CQVRFirmwareWizard::StartNextHeadsetUpdate);
}

void CQVRFirmwareWizard::OnStartUpdateControllerWithSerialNumberTarget() {
    StartDeviceUpdate(m_pControllerProbeTimer, FirmwareWizard_State_Controller_Success,
                      FirmwareWizard_State_Controller_Fail,
                      &CQVRFirmwareWizard::StartNextControllerUpdate);
}

void CQVRFirmwareWizard::OnStartUpdateGenericTrackerWithSerialNumberTarget() {
    StartDeviceUpdate(m_pTrackerProbeTimer, FirmwareWizard_State_GenericTracker_Success,
                      FirmwareWizard_State_GenericTracker_Fail,
                      &CQVRFirmwareWizard::StartNextGenericTrackerUpdate);
}

// Unlike the controller and tracker versions, this closes at once without queuing an exit from the
// bootloader.
void CQVRFirmwareWizard::OnCancelHeadsetUpdate() {
    m_eFailure = FirmwareWizard_Failure_Canceled;
    m_pHeadsetProbeTimer->stop();
    CloseWizard();
}

// Closes directly if the device is not in its bootloader, or if leaving the bootloader is already
// the current entry. The second test means that cancelling again during the exit step closes the
// wizard instead of queuing the exit once more.
void CQVRFirmwareWizard::CancelDeviceUpdate(QTimer* pProbeTimer,
                                            EFirmwareWizardState eProgressState) {
    if (!m_pTarget || !m_pTarget->inBootloader ||
        m_pTarget->currentEntry.type == FirmwareWizard_UpdateType_ExitBootloaderMode) {
        m_eFailure = FirmwareWizard_Failure_Canceled;
        pProbeTimer->stop();
        CloseWizard();
        return;
    }
    // The device sits in its bootloader: it is taken out of it before the wizard lets it go.
    FirmwareUpdateEntry exitBootloader;
    exitBootloader.type = FirmwareWizard_UpdateType_ExitBootloaderMode;
    // The rest of the plan is thrown away: both lists now hold just the exit step. Retry count and
    // failure marks are reset too, so that earlier trouble doesn't count against this step.
    m_pTarget->plan = {exitBootloader};
    m_pTarget->pending = {exitBootloader};
    m_pTarget->retryCount = 0;
    m_pTarget->failed = false;
    m_eFailure = FirmwareWizard_Failure_None;
    // The wizard stays open in the progress state to carry out the exit step.
    SetState(eProgressState);
}

void CQVRFirmwareWizard::OnCancelControllerUpdate() {
    CancelDeviceUpdate(m_pControllerProbeTimer, FirmwareWizard_State_Controller_Progress);
}

void CQVRFirmwareWizard::OnCancelGenericTrackerUpdate() {
    CancelDeviceUpdate(m_pTrackerProbeTimer, FirmwareWizard_State_GenericTracker_Progress);
}

// Base stations.

void CQVRFirmwareWizard::OnStartBaseStationWiredUpdate() {
    SetState(FirmwareWizard_State_BaseStation_WiredStart);
}

void CQVRFirmwareWizard::OnStartCheckForBaseStationDisk() {
    // Same opening as StartDeviceCheck(): the count begins at 1, the old failure is cleared and
    // the first probe runs right away.
    m_nProbeCount = 1;
    m_eFailure = FirmwareWizard_Failure_None;
    OnProbeForBaseStationDrives();
}

void CQVRFirmwareWizard::OnRestartCheckForBaseStationDisk() {
    // The failed copy goes back to the head of the plan, so that Retry writes it again.
    RequeueCurrentEntry();
    SetState(FirmwareWizard_State_BaseStation_Start);
}

// Going through BaseStation_Start lets the entry put back at the front choose the path again,
// wired or wireless.
void CQVRFirmwareWizard::OnRestartWirelessBaseStationUpdate() {
    RequeueCurrentEntry();
    SetState(FirmwareWizard_State_BaseStation_Start);
}

// Serves the cancel button and also BaseStation_Start when it finds no station update to run.
void CQVRFirmwareWizard::OnCancelBaseStationUpdate() {
    m_pDriveProbeTimer->stop();
    // A copy onto the station's drive is not broken off: the page waits for it to end.
    FinishWiredUpdateThread();
    // For this group of wireless failures the wizard closes without putting the entry back. The
    // test relies on these values staying next to each other in the enum.
    if (m_eFailure >= FirmwareWizard_Failure_WirelessUpdateNonceRejected &&
        m_eFailure <= FirmwareWizard_Failure_WirelessUpdateBaseNeedsPowerCycle) {
        CloseWizard();
        return;
    }
    // The entry that was broken off goes back into the plan, so the station can still be updated
    // later from the overview.
    RequeueCurrentEntry();
    m_eFailure = FirmwareWizard_Failure_Canceled;
    // An addressed station has no row of its own in m_devices to return to, so its run closes the
    // wizard.
    if (m_pTarget && m_pTarget->recoveryType == FirmwareRecovery_BaseStation)
        CloseWizard();
    else
        SetState(FirmwareWizard_State_DeviceOverview);
}

void CQVRFirmwareWizard::OnStartUpdateBaseStationWithDriveTarget() {
    if (!m_pTarget) {
        m_eFailure = FirmwareWizard_Failure_CouldNotGetCurrentUpdate;
        SetState(FirmwareWizard_State_BaseStation_WiredFail);
        return;
    }
    // The copy needs a mounted drive to write to, so an empty path fails here with its own reason
    // before any thread is started.
    if (m_pTarget->drivePath.isEmpty()) {
        m_eFailure = FirmwareWizard_Failure_NoDrive;
        SetState(FirmwareWizard_State_BaseStation_WiredFail);
        return;
    }
    StartBaseStationUpdates(true);
}

void CQVRFirmwareWizard::OnStartBaseStationWirelessUpdate() {
    SetState(FirmwareWizard_State_BaseStation_WirelessStart);
}

void CQVRFirmwareWizard::OnContinueBaseStationWirelessUpdate() {
    // A failure left from an earlier try would otherwise be logged and shown with the new progress
    // state.
    m_eFailure = FirmwareWizard_Failure_None;
    SetState(FirmwareWizard_State_BaseStation_WirelessProgress);
}

void CQVRFirmwareWizard::OnNextBaseStationWirelessUpdate() {
    StartBaseStationUpdates(false);
}

// The station's counterpart of StartDeviceUpdate(). bWired picks the success state and is passed
// on to the next step.
void CQVRFirmwareWizard::StartBaseStationUpdates(bool bWired) {
    if (m_pTarget && !m_pTarget->updateAvailable) {
        m_eFailure = FirmwareWizard_Failure_NoUpdateNecessary;
        SetState(bWired ? FirmwareWizard_State_BaseStation_WiredSuccess
                        : FirmwareWizard_State_BaseStation_WirelessSuccess);
        return;
    }
    // With no target the wizard doesn't claim to be busy, since no update will run.
    m_bBusy = m_pTarget != nullptr;
    // Without a target this fails the station's path, as each of its steps does.
    StartNextBaseStationUpdate(bWired);
}

// Being listed is not enough: a station without an address can't be connected to, so it counts as
// unreachable.
bool CQVRFirmwareWizard::IsBaseStationReachable(int nDeviceIndex) {
    CQBaseStationController* pController = CQBaseStationController::Instance();
    const BaseStationRecord_t* pStation = pController->FindBaseStationByIndex(nDeviceIndex);
    return pStation && !pStation->sAddress.empty();
}

// Closing.

void CQVRFirmwareWizard::FinishWiredUpdateThread() {
    if (!m_pWiredUpdateThread)
        return;
    // Disconnecting first means that signals the thread emits from now on reach no slot here. The
    // wait blocks the calling thread until the copy ends, and it must come before the reset
    // because destroying a running QThread is fatal.
    m_pWiredUpdateThread->disconnect(this);
    m_pWiredUpdateThread->wait();
    m_pWiredUpdateThread.reset();
}

// A spontaneous event comes from the window system, for instance Alt+F4, and is ignored because it
// would skip the cleanup in CloseWizard(). The close() call made there is not spontaneous and
// passes.
void CQVRFirmwareWizard::closeEvent(QCloseEvent* pEvent) {
    if (pEvent->spontaneous()) {
        pEvent->ignore();
        return;
    }
    CQVRWindow::closeEvent(pEvent);
}

// The single way out for every end of a run. The order matters: timers and thread stop first, then
// the records go, then the window closes, and last the host is asked to restart.
void CQVRFirmwareWizard::CloseWizard() {
    // Both conditions are needed: a wizard that hasn't entered a state yet may also count as
    // closed, but as the current instance it still has to be cleaned up. A second call after
    // closing finds the instance pointer gone and returns.
    if (m_eState == FirmwareWizard_State_Closed && s_pInstance != this)
        return;
    m_log.Log("Exiting Firmware Update\n");
    m_eState = FirmwareWizard_State_Closed;
    StopProbeTimers();
    m_pDeviceOverviewPage->Devices()->StatusTimer()->stop();
    m_pDeviceOverviewPage->Devices()->ClearRows();
    // A copy onto a station's drive runs to its end; its log and its parent outlive it.
    FinishWiredUpdateThread();
    m_bBusy = false;
    // Cleared before the records it may point into are destroyed.
    m_pTarget = nullptr;
    for (auto& pRecord : m_devices)
        pRecord.reset();
    m_pAddressedBaseStation.reset();
    close();
    // Deletion is left to the event loop because this is often called from a slot of one of the
    // wizard's own pages, which must still exist when the slot returns.
    deleteLater();
    if (s_pInstance == this)
        s_pInstance = nullptr;

    bool bRestarting = false;
    IStatusPanelHost* pHost = IStatusPanelHost::Get();
    // Only a paused system is brought back. If the user closes the overview without starting
    // anything, the system still runs, nothing is restarted and bRestarting stays false.
    if (pHost && IsPausedState(pHost->GetSystemState())) {
        if (m_bRebootHeadsetAtClose)
            pHost->RebootHeadsetUserCanCancel();
        else
            pHost->RestartSystem();
        bRestarting = true;
    }
    // The station controller is told last, so that it knows whether a restart is on its way.
    CQBaseStationController::Instance()->EndFirmwareUpdate(bRestarting);
    m_log.Shutdown();
}

void CQVRFirmwareWizard::StopProbeTimers() {
    for (QTimer* pTimer :
         {m_pControllerProbeTimer, m_pTrackerProbeTimer, m_pHeadsetProbeTimer, m_pDriveProbeTimer})
        pTimer->stop();
}

// Tools.

bool CQVRFirmwareWizard::StartToolProcess(ProcessFinishedSlot_t pfnFinished,
                                          ProcessErrorSlot_t pfnError, const QString& sProgram,
                                          const QStringList& arguments) {
    // One tool runs at a time. False means the previous process is still held, and neither it nor
    // its output is touched.
    if (m_pProcess)
        return false;
    // The results of the last run are cleared before the new process can deliver anything, so its
    // output and error aren't taken for this one's.
    m_sLastOutputChunk.clear();
    m_sProcessOutput.clear();
    m_eLastProcessError = QProcess::UnknownError;
    m_bProcessOutcomeHandled = false;
    auto* pProcess = new QProcess;
    m_pProcess = pProcess;
    if (pfnFinished)
        connect(pProcess, &QProcess::finished, this, pfnFinished);
    // Connected before start(), because a program that can't be launched reports it through
    // errorOccurred and not through finished.
    if (pfnError)
        connect(pProcess, &QProcess::errorOccurred, this, pfnError);
    connect(pProcess, &QProcess::readyReadStandardOutput, this,
            &CQVRFirmwareWizard::OnReadyReadStandardOutput);
    connect(pProcess, &QProcess::readyReadStandardError, this,
            &CQVRFirmwareWizard::OnReadyReadStandardError);
    // An empty program is a tool that was not found; it fails to start, and its step says so.
    pProcess->start(sProgram, arguments, QIODevice::ReadWrite);
    return true;
}

// Identifying a controller.

void CQVRFirmwareWizard::OpenIdentifyControllerLink(const QString& sLink) {
    // Expects a link with "identifycontroller" as its host, in any letter case, and a query such
    // as "index=3", which picks the record in slot 3. Other hosts, an index that isn't a number
    // and a slot without a record are ignored.
    const QUrl url(sLink);
    if (url.host().compare(QLatin1String("identifycontroller"), Qt::CaseInsensitive) != 0)
        return;
    bool bNumber = false;
    const int nIndex = QUrlQuery(url).queryItemValue(QStringLiteral("index")).toInt(&bNumber, 10);
    const FirmwareDeviceRecord* pRecord = bNumber ? GetDeviceRecord(nIndex) : nullptr;
    if (!pRecord)
        return;
    // Copies: identifying runs no event loop, but the record may be rebuilt meanwhile.
    const QString sDongle = pRecord->connectedDongle;
    const QString sTarget = pRecord->programmingTarget;
    // Either serial may be missing. When both are set, two processes are started without waiting
    // for each other.
    if (!sDongle.isEmpty())
        IdentifyController(sDongle);
    if (!sTarget.isEmpty())
        IdentifyController(sTarget);
}

// Runs the console tool with "/serial", the given serial and then the command. The process is kept
// apart from m_pProcess, so it neither blocks an update tool nor is blocked by one.
void CQVRFirmwareWizard::IdentifyController(const QString& sSerial) {
    const QStringList arguments{QStringLiteral("/serial"), sSerial,
                                QStringLiteral("identifycontroller")};
    m_log.Log("Identify Controller: %s\n",
              qUtf8Printable(m_sConsoleTool + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))));
    auto* pProcess = new QProcess(this);
    // Both signals lead to the deletion, since a process that fails to start never emits finished
    // and would otherwise stay until the wizard itself is deleted.
    connect(pProcess, &QProcess::finished, this, &CQVRFirmwareWizard::OnDeleteProcess);
    connect(pProcess, &QProcess::errorOccurred, this, &CQVRFirmwareWizard::OnDeleteProcess);
    pProcess->start(m_sConsoleTool, arguments);
}
