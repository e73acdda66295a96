/*
 * Chooses at each status check the one state that the whole system shows. OnStatusChecked runs its
 * checks in a fixed order; a check that finds a problem sets a state code and answers false, which
 * ends the chain, so an earlier problem hides later ones. Lesser findings become warning bits on
 * this object or dismissable warnings at the status controller, and the chain goes on. What has to
 * outlast a check, such as the end of the start-up span or the programs seen running, is kept in
 * members, some of which the timer and connection slots write too.
 */
#include "statuspanel/window/vrsystemstatus.h"

#include "outside/quarnapi.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/internal/chaperoneinternal.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/service/servicecontrol.h"
#include "vrcore/log.h"
#include "vrcore/process.h"
#include "vrcore/timer.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#include <array>

using namespace vr;

namespace {

constexpr int k_nTenSecondsMs = 10000;
/// After a failed attempt, the store client is left alone this long.
constexpr double k_flStoreClientRetrySeconds = 7.0;
/// Failed attempts after which the store client counts as refusing the connection.
constexpr int32_t k_nStoreClientAttemptsBeforeProblem = 10;

// Without the client's interface the answer is no, the same as for a client that does not run.
bool IsStoreClientRunning() {
    const QuarnApi_t* pStore = GetQuarnApi();
    return pStore && pStore->QuarnAPI_IsQuarnRunning();
}
/// The detail of a display-runtime host that does not run.
constexpr int32_t k_nZentraHostMissingDetail = 156;

struct StatusErrorEntry_t {
    int32_t nCode;
    const char* pchName;
    EVRState eState;
};

// One row per code, found by its code and not by its position. The array size must follow the
// rows: one row too many does not compile, one too few leaves a zeroed row with a null name.
constexpr std::array<StatusErrorEntry_t, 16> k_statusErrors{{
    {Error_None, "Error_None", VRState_Ready},
    {Error_NoHMDAvailable, "Error_NoHMDAvailable", VRState_NotReady},
    {Error_HMDDoesNotTrack, "Error_HMDDoesNotTrack", VRState_Searching},
    {Error_HMDInStandby, "", VRState_Standby},
    {Error_NoCompositorAvailable, "Error_NoCompositorAvailable", VRState_NotReady},
    {Error_CompositorNotFullscreen, "Error_CompositorNotFullscreen", VRState_NotReady},
    {Error_CompositorNotRunning, "Error_CompositorNotRunning", VRState_NotReady},
    {Error_CompositorTooManyRunning, "Error_CompositorTooManyRunning", VRState_NotReady},
    {Error_ZentraNotRunning, "Error_ZentraNotRunning", VRState_NotReady},
    {Error_TrackHubNotRunning, "Error_TrackHubNotRunning", VRState_NotReady},
    {Error_WebHelperNotRunning, "Error_WebHelperNotRunning", VRState_NotReady},
    {Error_DashboardNotRunning, "Error_DashboardNotRunning", VRState_NotReady},
    {Error_Chaperone_Error, "Error_Chaperone_Error", VRState_NotReady},
    {Error_TrackingDevice_NotValid, "Error_TrackingDevice_NotValid", VRState_Off},
    {Error_FarspireEvent, "Error_FarspireEvent", VRState_NotReady},
    {Error_LumetraServiceNotInstalled, "Error_LumetraServiceNotInstalled", VRState_NotReady},
}};

/// The programs that the system starts beside its server and starts again when they end, in the
/// order in which a missing one is shown.
struct SystemProgram_t {
    const char* pchImageName;
    EStatusError eMissing;
};

// The position in this array is also the index into m_programsSeen, so both take their size from
// k_unSystemPrograms.
constexpr std::array<SystemProgram_t, CQVRSystemStatus::k_unSystemPrograms> k_systemPrograms{{
    {"webshell.exe", Error_WebHelperNotRunning},
    {"menushell.exe", Error_DashboardNotRunning},
}};

// Null for a code without a row; the two callers each put their own fallback in its place.
const StatusErrorEntry_t* FindStatusError(int32_t nCode) {
    for (const StatusErrorEntry_t& entry : k_statusErrors) {
        if (entry.nCode == nCode)
            return &entry;
    }
    return nullptr;
}

/// Calibration states of the play area.
constexpr int32_t k_nChaperoneOk = 1;
constexpr int32_t k_nFirstChaperoneWarning = 100;
constexpr int32_t k_nChaperoneUniverseInvalid = 200;

/// A "major.minor" version as one number, major × 100 + minor; missing parts count 0.
int32_t DriverVersionNumber(const char* pchVersion) {
    // The zeros matter, since sscanf leaves a part that it cannot read untouched. "466.47" gives
    // 46647, "470" gives 47000, and a text that starts with no number gives 0, which
    // CheckGraphicsDriver takes as unknown. The order of versions holds while the minor part stays
    // below 100.
    int nMajor = 0;
    int nMinor = 0;
    std::sscanf(pchVersion, "%d.%d", &nMajor, &nMinor);
    return nMajor * 100 + nMinor;
}

/// A driver version with which the headset's picture is known to break.
constexpr char k_szBadNvidiaDriver[] = "466.47";

} // namespace

// Never null for a code that is not in the table; the empty name also comes back for standby,
// whose row has none.
const char* GetStatusErrorName(int32_t nCode) {
    const StatusErrorEntry_t* pEntry = FindStatusError(nCode);
    return pEntry ? pEntry->pchName : "";
}

// A code without a row counts as Off, so it can never pass for Ready.
EVRState StatusErrorToVRState(int32_t nCode) {
    const StatusErrorEntry_t* pEntry = FindStatusError(nCode);
    return pEntry ? pEntry->eState : VRState_Off;
}

CQVRSystemStatus::CQVRSystemStatus(CQVRStatusController& controller)
    : m_controller(controller), m_pTenSecondsTimer(new QTimer(this)) {
    // Replaces the base class's Ready, so that the system does not count as ready before a check
    // has decided it.
    m_eLevel = VRState_Undefined;
    // The argument switches the pose check off for the life of this object: CheckHeadset reads the
    // setting only while the check is on, so the setting can switch it off but never on again.
    m_bPoseCheckEnabled = !QCoreApplication::arguments().contains("-noposewarning");
    m_pTenSecondsTimer->setSingleShot(true);
    connect(m_pTenSecondsTimer, &QTimer::timeout, this,
            &CQVRSystemStatus::OnTenSecondsStartupTimeoutHappened);
    // The ten seconds count from the construction of this object, not from the first check.
    m_pTenSecondsTimer->start(k_nTenSecondsMs);
    connect(CQVRController::Instance(), &CQVRController::SIG_QuarnConnectFinished, this,
            &CQVRSystemStatus::OnQuarnConnectFinished);
}

void CQVRSystemStatus::OnQuarnConnectFinished(bool bSuccess) {
    LogInfo("[Quarn] Connect to Quarn finished: check for dismissable warnings\n");
    if (bSuccess) {
        // Connected, the client runs: a stop that comes before the next check is still seen.
        m_bStoreClientSeenRunning = true;
        // A connection disproves both warnings, whichever of them the failed attempts before it
        // had raised.
        RemoveWarning(StatusWarning_System_NoQuarnAvailable);
        RemoveWarning(StatusWarning_System_ConnectionRefusedByQuarn);
    } else {
        AddWarning(StatusWarning_System_NoQuarnAvailable);
    }
}

void CQVRSystemStatus::OnTenSecondsStartupTimeoutHappened() {
    // Set before the signal, so that a slot called by it already reads true from
    // HaveTenSecondsPassed.
    m_bTenSecondsPassed = true;
    emit SIG_TenSecondsSinceStartup();
}

void CQVRSystemStatus::SetForcedState(int32_t nCode, int32_t nDetail) {
    // Only stored here; the next check that gets that far applies it. Passing 0 and 0 lifts it
    // again. A missing helper service is still shown before the forced state.
    m_nForcedCode = nCode;
    m_nForcedDetail = nDetail;
}

void CQVRSystemStatus::OnFirstCheck() {
    // Lets CheckStoreClientConnection report a refusing client once more after the status objects
    // were rebuilt.
    m_bConnectProblemReported = false;
    // The first check also comes again when the status objects are rebuilt, as after the store
    // client disconnected: a client seen running before is still to be seen stopping.
    m_bStoreClientSeenRunning = m_bStoreClientSeenRunning || IsStoreClientRunning();
    CheckGraphicsDriver();
    CheckSafeMode();
}

void CQVRSystemStatus::CheckGraphicsDriver() {
    m_controller.ApplyGpuBusMonitoringProperty();
    const GpuCapabilities_t& gpu = m_controller.GetGraphicsDriverInfo();
    // An empty version means that nothing is known about the driver, so none of the comparisons
    // below can be made.
    if (gpu.rchDriverVersion[0] == '\0')
        return;
    LogInfo("[Status] Graphics driver version is %s.\n", gpu.rchDriverVersion);
    // An unmet requirement counts only for a known vendor, and the warning is raised only when the
    // headset at index 0 names exactly this tracking system.
    if (!gpu.headset.bMet && gpu.eVendor != GpuVendor_Unknown) {
        const CQVRTrackedObjectStatus* pHeadset = m_controller.GetTrackedObjectStatus(0);
        if (pHeadset &&
            pHeadset->GetStringProperty(Prop_TrackingSystemName_String, nullptr) == "farspire") {
            AddWarning(StatusWarning_System_NeedDirectModeGraphicsDriverUpdate);
            LogInfo("[WARNING] Graphics driver version %s is required for direct mode.",
                    gpu.headset.rchRequiredVersion);
        }
    }
    if (gpu.eVendor != GpuVendor_Nvidia)
        return;
    if (!gpu.recentNvidiaDriver.bMet &&
        !m_controller.IsWarningDismissed(DismissableWarning_UpgradeGraphicsDriver)) {
        // Both versions become plain numbers, so that 466.47 against 472.12 is 46647 < 47212 and
        // raises the warning. A version that reads as 0 on either side raises none, since it could
        // not be parsed.
        const int32_t nInstalled = DriverVersionNumber(gpu.rchDriverVersion);
        const int32_t nRecommended = DriverVersionNumber(gpu.recentNvidiaDriver.rchRequiredVersion);
        if (nInstalled != 0 && nRecommended != 0 && nInstalled < nRecommended)
            m_controller.AddDismissableWarning(DismissableWarning_UpgradeGraphicsDriver, {});
    }
    // Compares the whole text, so only this exact version matches, whether or not the test for a
    // recent driver was met.
    if (std::strcmp(gpu.rchDriverVersion, k_szBadNvidiaDriver) == 0)
        m_controller.AddDismissableWarning(DismissableWarning_BadNvGraphicsDriver, {});
}

void CQVRSystemStatus::CheckSafeMode() {
    // Runs at the first check and again at later ones, so safe mode that is switched on meanwhile
    // is noticed too. Nothing here takes the warning back.
    if (m_controller.IsSafeModeEnabled())
        m_controller.AddDismissableWarning(DismissableWarning_LumetraInSafeMode, {});
}

void CQVRSystemStatus::OnStatusChecked() {
    // While checks are suspended, nothing is touched: the last state and all warnings stay as they
    // are.
    if (m_controller.AreStatusChecksSuspended())
        return;
    CQVRStatusObject::OnStatusChecked();
    // Comes before the forced state and the runtime's error, so a missing helper service is named
    // even when the runtime could not start.
    if (!CheckHelperService())
        return;
    CheckSafeMode();
    // Either value is enough: a detail of 5 with code 0 also ends the check here, with code 0 as
    // the state.
    if (m_nForcedCode != 0 || m_nForcedDetail != 0) {
        SetState(static_cast<EStatusError>(m_nForcedCode), m_nForcedDetail);
        return;
    }
    // With an initialization error the later checks are left out, and only the headset and driver
    // prompts run. When those answer true, no state is set and the one held before stays.
    if (CQVRController::Instance()->GetCurrentInitError() != VRInitError_None) {
        CheckHeadsetAndDriverPrompts();
        return;
    }
    // Stands before the chain, so that a problem which ends the check does not keep the store
    // client from being connected or let go.
    CheckStoreClientConnection();
    // The || stops at the first false, so this order is also the priority of the problems: with
    // both the compositor and the hub gone, only the compositor is named.
    if (!CheckHeadsetAndDriverPrompts() || !CheckFarspireEvents() || !CheckZentraHost() ||
        !CheckCompositor() || !CheckPlayArea() || !CheckTrackHub() || !CheckSystemPrograms() ||
        !CheckHeadset()) {
        return;
    }
    // In the first ten seconds a check without problems sets Ready only once the tracking state is
    // open; until then the earlier state stays.
    if (m_controller.IsTrackingStateOpen() || m_bTenSecondsPassed)
        SetState(Error_None, 0);
    const bool bStoreClientConnected = CQVRController::Instance()->IsQuarnConnected();
    // The flag is exchanged only when connected, because && stops before it otherwise. The prompt
    // is thus looked at once, at the first problem-free check with a connection.
    if (bStoreClientConnected && !std::exchange(m_bOpenXRPromptChecked, true))
        m_controller.CheckOpenXRRuntimePrompt();
    m_controller.CheckQuarnClientVersion(bStoreClientConnected);
}

void CQVRSystemStatus::CheckStoreClientConnection() {
    IVRSettings* pSettings = VRSettings();
    EVRSettingsError eError = VRSettingsError_None;
    // Unless the user switched it off, a setting that cannot be read means yes.
    if (pSettings && !pSettings->GetBool("userinterface", "spnCheckForQuarn", &eError) &&
        eError == VRSettingsError_None) {
        return;
    }
    CQVRController* pRuntime = CQVRController::Instance();
    // A stop is noticed at every check, also while a connection is under way or held back.
    const bool bRunning = IsStoreClientRunning();
    // The exchange stores the new answer and returns the old one, so the branch is entered only at
    // the check where running turns into not running. Calling it later, or twice, would lose that
    // change.
    if (std::exchange(m_bStoreClientSeenRunning, bRunning) && !bRunning) {
        LogInfo("[Quarn] The store client has stopped\n");
        m_bStoreClientStopSeen = true;
        if (pRuntime->IsQuarnConnected())
            pRuntime->DisconnectFromQuarn();
    }
    // An attempt under way has no result to judge yet, so the waiting time and the failure count
    // are left for a later check.
    const QuarnConnectAttempts_t attempts = pRuntime->GetQuarnConnectAttempts();
    if (attempts.bBusy)
        return;
    // Counted from the end of the last attempt, not from its start. An attempt begun at 100 s that
    // took 2 s ended at 102 s: at 105 s only 3 s have passed and the check waits, from 109 s on a
    // new attempt is allowed. Without a failed attempt there is no waiting.
    const double flSinceLastAttempt =
        GetSecondsSinceStart() - attempts.flLastStartSeconds - attempts.flLastDurationSeconds;
    if (attempts.nFailedAttempts > 0 && flSinceLastAttempt < k_flStoreClientRetrySeconds) {
        // Logs the wait once; the flag is armed again below, when a check gets past the waiting
        // time.
        if (std::exchange(m_bTooRecentLogArmed, false))
            LogInfo("[Quarn] Do not try to connect to Quarn: Last attempt was too recent\n");
        return;
    }
    m_bTooRecentLogArmed = true;
    // Ten failures are still tolerated, the eleventh reports the problem. The flag is exchanged
    // only past that count, and keeps the report to one until the next first check.
    if (attempts.nFailedAttempts > k_nStoreClientAttemptsBeforeProblem &&
        !std::exchange(m_bConnectProblemReported, true)) {
        // The refusal takes the place of the milder warning that a failed attempt sets in
        // OnQuarnConnectFinished.
        RemoveWarning(StatusWarning_System_NoQuarnAvailable);
        AddWarning(StatusWarning_System_ConnectionRefusedByQuarn);
        LogInfo("[PROBLEM] Tried to connect to Quarn multiple times, but Quarn is not "
                "connecting.\n");
    }
    // The stopped client's closing notice disarms the connection, and may come after this check
    // saw it stop: arming it once the client runs again holds whichever came first.
    if (bRunning && !pRuntime->IsQuarnConnected() && std::exchange(m_bStoreClientStopSeen, false))
        pRuntime->MarkQuarnStartRequested();
    // Not while the runtime is away: a quit or pause has just let the store client go.
    if (bRunning && pRuntime->IsConnected() && pRuntime->CanConnectToQuarn())
        pRuntime->RequestQuarnConnect();
}

bool CQVRSystemStatus::CheckHelperService() {
    IVRSettings* pSettings = VRSettings();
    // Without settings it is unknown whether the service is wanted, so the check passes.
    if (!pSettings)
        return true;
    const bool bUseZentra = pSettings->GetBool("lumetra", "useZentra");
    // A service manager that cannot be asked tells nothing: neither a problem nor a removal.
    const std::optional<bool> bInstalled = QueryServiceInstalled();
    // An optional without a value equals neither false nor true, so an unknown answer skips both
    // this branch and the removal below.
    if (bUseZentra && bInstalled == false)
        return SetState(Error_LumetraServiceNotInstalled, 0);
    // The flag stands last in the condition, so it is used up only when the removal is really
    // asked for. The request does not end the check, and its outcome is not awaited.
    if (!bUseZentra && bInstalled == true && !std::exchange(m_bServiceRemovalRequested, true))
        QDesktopServices::openUrl(QUrl("statuspanel://sysagent/uninstall"));
    return true;
}

bool CQVRSystemStatus::CheckHeadsetAndDriverPrompts() {
    if (CQVRController::Instance()->IsHmdPresent()) {
        // With a headset present the prompts cannot end the check; without one, a false answer
        // from its counterpart below leads to the no-headset state, with the initialization error
        // as its detail.
        m_controller.CheckInstallPromptsWithHeadset();
        return true;
    }
    if (m_controller.CheckInstallPromptsWithoutHeadset())
        return true;
    return SetState(Error_NoHMDAvailable, CQVRController::Instance()->GetCurrentInitError());
}

bool CQVRSystemStatus::CheckFarspireEvents() {
    constexpr uint32_t k_unAllEvents = 0;
    // Must come first, or events that have run out would still count in the questions below.
    m_controller.ExpireFarspireEvents();
    if (!m_controller.HasFarspireEvents(k_unAllEvents))
        return true;
    // A severe event ends the check at once, so the warnings below wait until no such event is
    // left.
    if (const uint32_t unEvent = m_controller.GetMostSevereFarspireEvent(k_unAllEvents)) {
        // Set before the state, so that whoever reacts to the state's change already finds the
        // matching event.
        SetFarspireEvent(static_cast<EFarspireEvent>(unEvent));
        return SetState(Error_FarspireEvent, 0);
    }
    if (m_controller.HasFarspireWarningEvent(k_unAllEvents,
                                             Farspire_Optical_Basestation_Sync_Warning)) {
        m_controller.AddDismissableWarning(DismissableWarning_OpticalBasestationSyncWarning, {});
    }
    if (m_controller.HasFarspireWarningEvent(k_unAllEvents,
                                             Farspire_BasestationsSyncOnBeamChannelConflict)) {
        const int32_t nChannel = m_controller.GetFarspireEventValue(
            k_unAllEvents, Farspire_BasestationsSyncOnBeamChannelConflict);
        // The event counts channels from 0 and the user sees them from 1: a value of 3 is shown as
        // 4.
        m_controller.AddDismissableWarning(DismissableWarning_BasestationsSyncOnBeamChannelConflict,
                                           {QString::number(nChannel + 1)});
    }
    if (m_controller.HasFarspireWarningEvent(k_unAllEvents,
                                             Farspire_BasestationSingleBaseModeHint)) {
        // Noted even when the warning itself was dismissed and is not shown again.
        m_controller.SetSeenSingleBaseStationHint(true);
        if (!m_controller.IsWarningDismissed(DismissableWarning_BasestationSingleBaseModeHint))
            m_controller.AddDismissableWarning(DismissableWarning_BasestationSingleBaseModeHint,
                                               {});
    }
    if (m_controller.HasFarspireWarningEvent(k_unAllEvents,
                                             Farspire_BasestationSingleLaserFailed)) {
        // The station that the event names, which every event under this key shares.
        const auto unStation = static_cast<uint32_t>(m_controller.GetFarspireEventValue(
            k_unAllEvents, Farspire_BasestationSingleLaserFailed));
        // This event goes to the log alone: it neither sets a state nor adds a warning.
        LogInfo("[PROBLEM] Basestation %#.8X sending strong signals from one laser and not the "
                "other.\n",
                unStation);
    }
    return true;
}

bool CQVRSystemStatus::CheckZentraHost() {
    IVRSettings* pSettings = VRSettings();
    if (!pSettings || !pSettings->GetBool("lumetra", "useZentra"))
        return true;
    // The controller's count is asked first, and only when it is 0 are the processes searched
    // afresh, so a host that started after the last count is not called missing.
    if (m_controller.GetProcessCount("zentrahost.exe", false) == 0 &&
        !IsProcessRunningByName("zentrahost")) {
        return SetState(Error_ZentraNotRunning, k_nZentraHostMissingDetail);
    }
    return true;
}

bool CQVRSystemStatus::CheckCompositor() {
    CQVRController* pConnection = CQVRController::Instance();
    const int32_t nError = pConnection->GetCompositorInitError();
    // The connection to the compositor is judged before its process; both states carry the same
    // initialization error as their detail.
    if (!pConnection->GetCompositor())
        return SetState(Error_NoCompositorAvailable, nError);
    const int nCount = m_controller.GetProcessCount("scenemixer.exe", false);
    if (nCount == 0 && !IsProcessRunningByName("scenemixer"))
        return SetState(Error_CompositorNotRunning, nError);
    // A system layer of its own runs in a second compositor process.
    IVRSettings* pSettings = VRSettings();
    // With the setting on, two processes are normal and a third is logged; with it off, or without
    // settings, the second already is. Too many only leave a line in the log, and the check goes
    // on.
    const int nExpected =
        pSettings && pSettings->GetBool("dashboard", "standaloneSystemLayer") ? 2 : 1;
    if (nCount > nExpected)
        LogWithLevel(LogLevel_Warning, "Found %d scenemixer instances, expected %d", nCount,
                     nExpected);
    return true;
}

bool CQVRSystemStatus::CheckPlayArea() {
    IVRChaperone* pChaperone = VRChaperone();
    IVRChaperoneInternal* pChaperoneInternal = vr_internal::VRChaperoneInternal();
    if (!pChaperone || !pChaperoneInternal)
        return SetState(Error_Chaperone_Error, 0);
    // A play area that the driver provides is not judged here: an earlier warning is cleared, and
    // m_nChaperoneState keeps its last value.
    if (pChaperoneInternal->IsUsingDriverProvidedChaperone()) {
        RemoveWarning(StatusWarning_System_Chaperone_Warning);
        return true;
    }
    int32_t nState = pChaperone->GetCalibrationState();
    // During start-up state 200 is replaced by 1, so it neither shows an error nor reaches
    // GetChaperoneState. From ten seconds on it counts as it is.
    if (!m_bTenSecondsPassed && nState == k_nChaperoneUniverseInvalid) {
        if (!std::exchange(m_bUniverseInvalidLogged, true))
            LogInfo("[Chaperone] The universe id is invalid, but the system did not run long "
                    "enough.\n");
        nState = k_nChaperoneOk;
    }
    // Stored before the branches, so that GetChaperoneState also gives the states that end the
    // check below.
    m_nChaperoneState = nState;
    if (nState == k_nChaperoneOk) {
        RemoveWarning(StatusWarning_System_Chaperone_Warning);
    } else if (nState == k_nChaperoneUniverseInvalid) {
        // State 200 is an error only while the headset has a valid pose or is never tracked.
        // Otherwise the chain goes on, and CheckHeadset can name the lost tracking instead.
        if (m_controller.IsPoseValidOrNeverTracked(k_unTrackedDeviceIndex_Hmd))
            return SetState(Error_Chaperone_Error, 0);
    } else if (nState >= k_nFirstChaperoneWarning && nState < k_nChaperoneUniverseInvalid) {
        // States 100 to 199, such as 150, only warn and let the check go on, while 201 and above
        // end it. A state below 100 other than 1 changes nothing.
        AddWarning(StatusWarning_System_Chaperone_Warning);
    } else if (nState > k_nChaperoneUniverseInvalid) {
        return SetState(Error_Chaperone_Error, 0);
    }
    return true;
}

bool CQVRSystemStatus::CheckTrackHub() {
    // As with the display-runtime host, a fresh search is made only when the count finds none.
    if (m_controller.GetProcessCount("trackhub.exe", false) == 0 &&
        !IsProcessRunningByName("trackhub")) {
        return SetState(Error_TrackHubNotRunning,
                        CQVRController::Instance()->GetCurrentInitError());
    }
    return true;
}

bool CQVRSystemStatus::CheckSystemPrograms() {
    // A program that has not been counted in this run is passed over, so a slow start is no
    // problem. Once seen, it is named missing at each check that finds it gone, since its mark
    // stays set. The first missing one returns at once, so the programs after it are not looked at
    // in that check.
    for (size_t unProgram = 0; unProgram < k_systemPrograms.size(); ++unProgram) {
        const SystemProgram_t& program = k_systemPrograms[unProgram];
        // The count is as old as the last process check: a program that it still counts may
        // have ended since, but one that it missed may only have come since. Only a program
        // about to be named missing is looked for afresh: a walk of every process at each check
        // would cost more than all of the check's other reads.
        if (m_controller.GetProcessCount(program.pchImageName, false) > 0)
            m_programsSeen[unProgram] = true;
        else if (m_programsSeen[unProgram] && !IsProcessRunningByName(program.pchImageName))
            return SetState(program.eMissing, 0);
    }
    return true;
}

void CQVRSystemStatus::ForgetSystemPrograms() {
    // Without this, a program seen in the last run would be named missing before the new run has
    // started it.
    m_programsSeen.fill(false);
}

bool CQVRSystemStatus::CheckHeadset() {
    const EVRInitError eError = CQVRController::Instance()->GetCurrentInitError();
    // The setting that fades the headset's picture on bad tracking also decides, once, whether a
    // headset without a pose is a problem worth showing.
    if (m_bPoseCheckEnabled && !m_bPoseSettingRead) {
        // Without settings the question stays open: the pose check remains on and the next check
        // tries to read the setting again.
        if (IVRSettings* pSettings = VRSettings()) {
            m_bPoseSettingRead = true;
            m_bPoseCheckEnabled = pSettings->GetBool("lumetra", "forceFadeOnBadTracking");
        }
    }
    // Asked only while the tracking state is open. It comes before standby, so a headset that is
    // both untracked and in standby shows as not tracking.
    if (m_bPoseCheckEnabled && m_controller.IsTrackingStateOpen() &&
        !m_controller.IsPoseValidOrNeverTracked(k_unTrackedDeviceIndex_Hmd)) {
        return SetState(Error_HMDDoesNotTrack, eError);
    }
    IVRSystem* pSystem = VRSystem();
    // The activity level counts only when device 0 really is a headset; without the system
    // interface the check passes.
    if (pSystem &&
        pSystem->GetTrackedDeviceClass(k_unTrackedDeviceIndex_Hmd) == TrackedDeviceClass_HMD &&
        pSystem->GetTrackedDeviceActivityLevel(k_unTrackedDeviceIndex_Hmd) ==
            DeviceActivityLevel_Standby) {
        return SetState(Error_HMDInStandby, eError);
    }
    return true;
}
