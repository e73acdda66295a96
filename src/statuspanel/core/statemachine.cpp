// The system state machine: every change of the controller's state goes through SetSystemState,
// whose first matching rule says what entering the new state sets off.

#include "statuspanel/core/statuspanelcontroller.h"
#include "statuspanel/runtime/usbrecoveryscan.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "vrcore/log.h"

#include <QTimer>

namespace {

// Steps queued with this delay run from the event loop after SetSystemState has returned. By then
// m_bInTransition is false again, so a queued step may itself change the state; the same call made
// inside the transition would be dropped.
constexpr int k_nQueuedStepMs = 10;
constexpr int k_nApplicationStateIntervalMs = 300;
// 5 * 60 * 1000 = 300000 ms. The five minutes count from OnTenSecondsSinceStartup, which queues
// the check, not from the start of the app.
constexpr int k_nFirmwareReminderDelayMs = 5 * 60 * 1000;

bool IsOneOf(LumetraSystemState_t eState, std::initializer_list<LumetraSystemState_t> states) {
    return std::find(states.begin(), states.end(), eState) != states.end();
}

// Pairs a kind of device with the controller slot that offers its recovery. QueueSlot looks the
// slot up by name at run time, so a misspelled or renamed slot still compiles and shows up only as
// an error in the log.
struct RecoveryOffer_t {
    EUsbRecoveryKind eKind;
    const char* pchSlot;
};

/// In the order in which they are offered; only the first kind that needs recovery is.
constexpr RecoveryOffer_t k_recoveryOffers[] = {
    {EUsbRecoveryKind::Headset, "OnHMDFirmwareRecovery"},
    {EUsbRecoveryKind::Sentrel, "OnSentrelFirmwareRecovery"},
    {EUsbRecoveryKind::Dongle, "OnDongleFirmwareRecovery"},
    {EUsbRecoveryKind::DongleV2, "OnDongleV2FirmwareRecovery"},
    {EUsbRecoveryKind::Controller, "OnControllerFirmwareRecovery"},
    {EUsbRecoveryKind::GenericTracker, "OnGenericTrackerFirmwareRecovery"},
    {EUsbRecoveryKind::SentrelV3, "OnSentrelV3FirmwareRecovery"},
    {EUsbRecoveryKind::OnyxaCamera, "OnOnyxaCameraFirmwareRecovery"},
};

} // namespace

// The first match wins, so the order of the tests is part of the rules. Most tests on the new
// state stand before those on the old one: ShutdownRequested to Off gives ToOff and never reaches
// FromShutdownRequested. Installing to Startup gives StartupFromOff, while Ready to Startup falls
// through to Unexpected.
ETransitionRule MatchTransitionRule(LumetraSystemState_t eOld, LumetraSystemState_t eNew) {
    using enum ETransitionRule;
    if (eNew == LumetraSystemState_Off)
        return ToOff;
    if (eNew == LumetraSystemState_Startup &&
        IsOneOf(eOld, {LumetraSystemState_Off, LumetraSystemState_Installing}))
        return StartupFromOff;
    if (eNew == LumetraSystemState_Connecting && eOld == LumetraSystemState_Startup)
        return ConnectingFromStartup;
    if (eNew == LumetraSystemState_NotReady && eOld == LumetraSystemState_Connecting)
        return NotReadyFromConnecting;
    if (eNew == LumetraSystemState_Ready &&
        IsOneOf(eOld, {LumetraSystemState_Connecting, LumetraSystemState_NotReady}))
        return ReadyFromConnecting;
    if (eNew == LumetraSystemState_Shutdown)
        return ToShutdown;
    if (eNew == LumetraSystemState_ShutdownRequested)
        return ToShutdownRequested;
    if (eNew == LumetraSystemState_PauseRequested)
        return ToPauseRequested;
    if (IsOneOf(eNew, {LumetraSystemState_Paused, LumetraSystemState_Paused_FirmwareUpdate}))
        return ToPaused;
    if (eNew == LumetraSystemState_UnpauseRequested)
        return ToUnpauseRequested;
    if (eNew == LumetraSystemState_Restart)
        return ToRestart;
    // Has to stand before the general ShutdownRequested test below. Otherwise a system that comes
    // up while the app is quitting would be taken as an ordinary change, and the request to quit
    // would no longer be the current state.
    if (eOld == LumetraSystemState_ShutdownRequested &&
        IsOneOf(eNew, {LumetraSystemState_Ready, LumetraSystemState_NotReady}))
        return UpWhileQuitting;
    if (eOld == LumetraSystemState_ShutdownRequested)
        return FromShutdownRequested;
    if (eOld == LumetraSystemState_Off && eNew == LumetraSystemState_Installing)
        return InstallingFromOff;
    if (eOld == LumetraSystemState_Ready && eNew == LumetraSystemState_NotReady)
        return NotReadyFromReady;
    if (eOld == LumetraSystemState_UnpauseRequested &&
        IsOneOf(eNew, {LumetraSystemState_Ready, LumetraSystemState_NotReady}))
        return UpFromUnpause;
    // Unexpected refuses nothing. The new state is already stored and the signal still goes out;
    // only the log line gains "Unknown ". Ready to Standby and Paused to Ready, for example, end
    // here.
    return Unexpected;
}

// A call made while another transition runs is dropped, not queued, and the caller isn't told.
// Code that reacts to a state change and wants a further one has to put it off with QueueSlot, as
// the rules in ApplyTransition do.
void CQStatusPanelController::SetSystemState(LumetraSystemState_t eNewState) {
    if (m_bInTransition)
        return;
    m_bInTransition = true;
    // The first call initializes the controller, even if the state then stays the same. Init runs
    // with m_bInTransition set, so a state change asked for inside it has no effect; that is why
    // Init queues OnStartConnectingState instead of calling it.
    if (!m_bInitialized)
        Init();
    if (eNewState != m_eSystemState) {
        // The new state is stored before the rule is applied, so slots that run on the signal and
        // call GetSystemState already see it.
        const LumetraSystemState_t eOldState = std::exchange(m_eSystemState, eNewState);
        ApplyTransition(eOldState, eNewState);
        // The view shows only while the system is up: this hides it in every other state and
        // brings it back once the system is up again.
        SetHeadsetViewState(m_bHeadsetViewVisible, m_nHeadsetViewDisplayMode, m_nHeadsetViewEyeMode,
                            false);
    }
    m_bInTransition = false;
}

void CQStatusPanelController::ApplyTransition(LumetraSystemState_t eOld,
                                              LumetraSystemState_t eNew) {
    const ETransitionRule eRule = MatchTransitionRule(eOld, eNew);
    if (eRule == ETransitionRule::UpWhileQuitting) {
        // SetSystemState has already stored the new state, so it's put back here. Returning
        // without the signal means listeners never hear of it: ShutdownRequested to Ready ends in
        // ShutdownRequested with no change announced.
        m_eSystemState = LumetraSystemState_ShutdownRequested;
        LogInfo("[System] System quits during startup\n");
        return;
    }
    LogInfo("[System] %sTransition from '%s' to '%s'.\n",
            eRule == ETransitionRule::Unexpected ? "Unknown " : "",
            qPrintable(SystemStateEnumName(eOld)), qPrintable(SystemStateEnumName(eNew)));

    const auto Signal = [this, eOld, eNew] { emit SIG_LumetraSystemStateChanged(eOld, eNew); };
    const auto HideHeadsetView = [this] {
        SetHeadsetViewState(false, m_nHeadsetViewDisplayMode, m_nHeadsetViewEyeMode, false);
    };
    switch (eRule) {
    case ETransitionRule::StartupFromOff:
        QueueSlot(k_nQueuedStepMs, "InitStartup");
        return Signal();
    case ETransitionRule::ConnectingFromStartup:
        // OnSystemStatusChanged ignores the runtime's status during Startup. This queued call
        // catches up with whatever was reported meanwhile, for instance a system that is already
        // Ready.
        QueueSlot(k_nQueuedStepMs, "OnSystemStatusChanged");
        RestoreWindowVisibility();
        return Signal();
    case ETransitionRule::NotReadyFromConnecting:
        // Alerts are turned off only when a known USB device is present. In a run with the setup
        // switch, neither the alerts nor the recovery offer are touched, and the transition is
        // just announced.
        if (!m_bSetupModeSwitch && CQVRController::Instance()->AnyKnownUsbDevicePresent()) {
            DisableStatusAlerts();
            OfferFirmwareRecovery();
        }
        return Signal();
    case ETransitionRule::ToShutdown:
        // Shutdown runs before the signal here. For the requested states below it is the other way
        // round: listeners are told first, and the work follows from the event loop.
        Shutdown();
        return Signal();
    case ETransitionRule::ToShutdownRequested:
        Signal();
        QueueSlot(k_nQueuedStepMs, "InitiateSystemShutdown");
        return HideHeadsetView();
    case ETransitionRule::ToPauseRequested:
        Signal();
        // InitiateSystemPause ends by setting Paused. Called directly from here, that change would
        // fall inside this transition and be lost, leaving the system in PauseRequested.
        QueueSlot(k_nQueuedStepMs, "InitiateSystemPause");
        return HideHeadsetView();
    case ETransitionRule::ToUnpauseRequested:
        Signal();
        return QueueSlot(k_nQueuedStepMs, "InitiateSystemUnpause");
    case ETransitionRule::ToRestart:
        Signal();
        // Keeps IsSystemRestarting true after the state has moved on from Restart, so it must be
        // set before the quit begins.
        m_bRestartPending = true;
        return QuitGracefully();
    default:
        return Signal();
    }
}

void CQStatusPanelController::OnSystemStatusChanged() {
    // In these states the app itself drives what comes next, so the runtime's status must not
    // override it. UnpauseRequested is left out on purpose of the flow: the status reported by the
    // runtime is what leads out of it.
    if (IsOneOf(m_eSystemState, {LumetraSystemState_Installing, LumetraSystemState_Startup,
                                 LumetraSystemState_PauseRequested, LumetraSystemState_Paused,
                                 LumetraSystemState_Paused_FirmwareUpdate})) {
        return;
    }
    switch (CQVRStatusController::Instance()->GetSystemState()) {
    case vr::VRState_Off:
        return SetSystemState(LumetraSystemState_Off);
    case vr::VRState_Searching:
    case vr::VRState_SearchingWithAlert:
        return SetSystemState(LumetraSystemState_Connecting);
    case vr::VRState_Ready:
    case vr::VRState_ReadyWithAlert:
    case vr::VRState_ReadyWithAlertLow:
        return SetSystemState(LumetraSystemState_Ready);
    case vr::VRState_NotReady:
        return SetSystemState(LumetraSystemState_NotReady);
    case vr::VRState_Standby:
        return SetSystemState(LumetraSystemState_Standby);
    default:
        return;
    }
}

void CQStatusPanelController::OnStartConnectingState() {
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    pStatus->StartStatusChecks();
    m_bConnectingStarted = true;
    SetSystemState(LumetraSystemState_Connecting);
    // This slot is queued by Init and again by OnSetupCompleted, so it can run more than once. The
    // timer is made only the first time, and the unique connection below keeps
    // OnChaperoneUniverseHasChanged from running twice for one signal.
    if (!m_pApplicationStateTimer) {
        m_pApplicationStateTimer = new QTimer(this);
        connect(m_pApplicationStateTimer, &QTimer::timeout, this,
                &CQStatusPanelController::OnApplicationStateTimerTimeout);
        m_pApplicationStateTimer->start(k_nApplicationStateIntervalMs);
    }
    emit SIG_ApplicationStateHasChanged();
    connect(pStatus, &CQVRStatusController::SIG_VREvent_ChaperoneUniverseHasChanged, this,
            &CQStatusPanelController::OnChaperoneUniverseHasChanged, Qt::UniqueConnection);
    pStatus->CheckPlayAreaUniverse();
}

void CQStatusPanelController::OnTenSecondsSinceStartup() {
    LogInfo("[System] System is running for 10 seconds.\n");
    m_bTenSecondsElapsed = true;
    CQVRStatusController::Instance()->CheckWirelessReceivers();
    CQVRStatusController::Instance()->CheckStreamingAudioEndpoint();
    // A system still Connecting after ten seconds counts as NotReady. That matches
    // NotReadyFromConnecting, which may then offer firmware recovery. With the setup switch the
    // state stays Connecting.
    if (m_eSystemState == LumetraSystemState_Connecting && !m_bSetupModeSwitch && !m_bInTransition)
        SetSystemState(LumetraSystemState_NotReady);
    if (m_bFirmwareReminderRan)
        CheckFirmwareUpdateReminder();
    else
        QueueSlot(k_nFirmwareReminderDelayMs, "CheckFirmwareUpdateReminder");
}

void CQStatusPanelController::OnSetupCompleted() {
    m_bSetupCompleted = true;
    // Startup has to come before Connecting, since only that pair matches ConnectingFromStartup,
    // which restores the windows. Going from Installing straight to Connecting would be
    // Unexpected.
    SetSystemState(LumetraSystemState_Startup);
    QueueSlot(k_nQueuedStepMs, "OnStartConnectingState");
}

void CQStatusPanelController::OnSetupEnded() {
    // InitStartup leaves out the tray and the status window while this flag is set, so they are
    // made here, once setup is over.
    m_bSetupMode = false;
    InitTrayAndStatusWindow();
    emit SIG_ApplicationStateHasChanged();
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    pStatus->RequestStatusRefresh();
    pStatus->OnCheckStatusNow();
}

// Pausing takes two steps. PauseRequested is announced first and queues InitiateSystemPause, which
// shuts the runtime connection down and only then sets Paused.
void CQStatusPanelController::OnStopLumetraAction() {
    CQVRStatusController::Instance()->SuspendStatusChecks(true);
    SetSystemState(LumetraSystemState_PauseRequested);
}

void CQStatusPanelController::InitiateSystemPause() {
    HideAllNonEssentialWindows();
    CQVRController::Instance()->Shutdown(m_bRestartSelf);
    SetSystemState(LumetraSystemState_Paused);
}

void CQStatusPanelController::OnStartLumetraAction() {
    CQVRStatusController::Instance()->SuspendStatusChecks(false);
    // PauseRequested isn't enough to start again: InitiateSystemPause is then still waiting in the
    // event loop and would set Paused after the unpause.
    if (!IsOneOf(m_eSystemState,
                 {LumetraSystemState_Paused, LumetraSystemState_Paused_FirmwareUpdate})) {
        LogInfo("Cannot start Lumetra when not in 'Paused' state.\n");
        return;
    }
    SetSystemState(LumetraSystemState_UnpauseRequested);
}

// Sets no state itself. The system stays in UnpauseRequested until OnSystemStatusChanged turns the
// runtime's next status into a state such as Ready or NotReady.
void CQStatusPanelController::InitiateSystemUnpause() {
    CQVRController* pRuntime = CQVRController::Instance();
    // The runtime comes back as after any restart under this app. While the store client closes
    // the connection puts that off, but the user asked for the system: it connects without it.
    if (!pRuntime->OnRestart()) {
        pRuntime->ConnectToRuntime();
        CQVRStatusController::Instance()->ResetAfterRestart();
    }
    pRuntime->BecomeMasterProcess();
}

void CQStatusPanelController::OfferFirmwareRecovery() {
    // Both StartRuntimeConnection and the NotReadyFromConnecting rule come here, and the flag
    // keeps the user from getting a second offer. It is set only when a device needs recovery, so
    // a call that finds none leaves later calls free to look again.
    if (m_bFirmwareRecoveryOffered)
        return;
    const CQVRController* pRuntime = CQVRController::Instance();
    for (const RecoveryOffer_t& offer : k_recoveryOffers) {
        if (pRuntime->NeedsFirmwareRecovery(offer.eKind)) {
            m_bFirmwareRecoveryOffered = true;
            // A delay of 0 still waits for the event loop, so the offer opens outside the running
            // transition.
            QueueSlot(0, offer.pchSlot);
            return;
        }
    }
}
