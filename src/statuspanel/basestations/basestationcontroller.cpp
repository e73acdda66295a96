/*
 * Drives the base station radio from the controller's thread and leaves the blocking work to a
 * worker on a second thread. Requests go out as signals, and the worker's answers return as queued
 * signals that update the state here and are passed on to listeners. Init must come first;
 * SetActive then starts or stops the radio, with m_bTransition set until the answer arrives.
 * Requests about stations pass a common gate that needs an initialised, active controller with no
 * firmware update under way. Shutdown ends the radio and the thread, with a time limit on each.
 */
#include "statuspanel/basestations/basestationcontroller.h"

#include "os/names.h"
#include "os/process.h"
#include "os/system.h"
#include "outside/beamradio.h"
#include "statuspanel/basestations/basestationcontrollerworker.h"
#include "statuspanel/basestations/basestationdevicechangefilter.h"
#include "statuspanel/basestations/basestationhost.h"
#include "statuspanel/basestations/settingsaccess.h"
#include "statuspanel/kit/clocktimer.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "statuspanel/window/vrstatusobject.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"
#include "vrcore/timer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace {

constexpr const char* k_pchBaseStationLogName = "basestation_wireless";
constexpr int64_t k_nBaseStationLogBytes = 524288;
// The last valid index, so loops over devices run from 0 to 63 inclusive.
constexpr int k_nHighestDeviceIndex = 63;
constexpr const char* k_pchFarspireSection = "driver_farspire";

/// How long Shutdown waits for the worker, with and without standby requests to carry out.
constexpr double k_fShutdownWaitWithRequestsSeconds = 15;
constexpr double k_fShutdownWaitSeconds = 5;
constexpr int k_nShutdownPassMs = 100;
/// After the radio was cancelled, the worker's thread has this long to end.
constexpr unsigned long k_ulWorkerJoinMs = 5000;

/// The link box's helper program, which its library starts as our child.
constexpr const char* k_pchLinkHelperProgram = "dezedozu.exe";

constexpr EDismissableWarning k_radioWarnings[] = {
    DismissableWarning_BluetoothDriverNeedsInstallation,
    DismissableWarning_BluetoothDriverNeedsUpdate,
    DismissableWarning_BluetoothLinkServiceNotFound,
    DismissableWarning_BluetoothLinkServiceError,
    DismissableWarning_BluetoothLinkCommunicationFailed,
};

// The link and the other radio have a ready code each, and either one counts.
bool IsRadioReadyStatus(int32_t nStatus) {
    return nStatus == LinkStatus_Running || nStatus == beamradio::k_nStatusReady;
}

struct RadioOverride_t {
    const char* pchName;
    uint32_t unFeatures;
};
// Names are compared without regard to case. "none" clears the features, after which SetActive
// refuses to start the radio; a name not listed here leaves the headset's features in force.
constexpr RadioOverride_t k_radioOverrides[] = {
    {"none", RadioFeature_None},
    {"linkbox", RadioFeature_LinkBox},
    {"internal", RadioFeature_Internal},
    {"external", RadioFeature_External},
};

bool IsHexAddress(const QString& strText) {
    return CQBaseStationController::ParseRadioAddress(strText.toStdString(), nullptr);
}

} // namespace

CQBaseStationController* CQBaseStationController::Instance() {
    // Held by a plain pointer, so no static destructor runs for it at exit. The orderly end is
    // Shutdown, which has to be called.
    static CQBaseStationController* s_pController = new CQBaseStationController;
    return s_pController;
}

CQBaseStationController::CQBaseStationController() {
    // Arguments of signals that cross threads are copied into events, which Qt can do only for
    // types it knows, so this comes before the worker exists.
    RegisterBaseStationMetaTypes();
    OpenLog();
}

void CQBaseStationController::OpenLog() {
    m_log.Init(false, k_pchBaseStationLogName, nullptr, false, k_nBaseStationLogBytes);
}

CQBaseStationController::~CQBaseStationController() = default;

void CQBaseStationController::SetStatus(EBluetoothControllerStatus eStatus) {
    m_eStatus = eStatus;
}

void CQBaseStationController::Init() {
    // The log folder may not have been known when the controller was made.
    OpenLog();
    // Opens the controller for use: SetActive and the request gate refuse everything until this is
    // set, and Shutdown clears it again.
    m_bInitialized = true;
    m_log.Log("[Bluetooth Controller] BaseStation Controller Init.\n");
    m_nRadioFeatures = RadioFeature_None;
    ChooseRadio();
    LoadPowerManagedBaseStations();
    RaiseRecoveryPromptWarning();
    CreateInactivityTimer();
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    connect(pStatus, &CQVRStatusController::SIG_NewStatusObjectCreated, this,
            &CQBaseStationController::OnNewStatusObjectCreated);
    connect(pStatus, &CQVRStatusController::SIG_VREvent_PropertyChanged, this,
            &CQBaseStationController::OnPropertyChanged);
    connect(pStatus, &CQVRStatusController::SIG_VREvent_EnterStandbyMode, this,
            &CQBaseStationController::OnEnterStandbyMode);
    connect(pStatus, &CQVRStatusController::SIG_VREvent_LeaveStandbyMode, this,
            &CQBaseStationController::OnLeaveStandbyMode);
}

// The headset's property comes first and a matching override then replaces it whole. If the
// property cannot be read, the features stay at the RadioFeature_None that Init set, unless an
// override names a radio.
void CQBaseStationController::ChooseRadio() {
    int nError = 0;
    const uint64_t ulFeatures = CQVRStatusController::Instance()->GetUint64Property(
        vr::k_unTrackedDeviceIndex_Hmd, vr::Prop_AdditionalRadioFeatures_Uint64, &nError);
    if (nError == 0) {
        m_nRadioFeatures = static_cast<uint32_t>(ulFeatures);
        m_log.Log("[Bluetooth Controller] Radio features: 0x%8.8X\n", m_nRadioFeatures);
    }
    const std::string sOverride =
        ReadStringSetting(k_pchFarspireSection, "BaseStationRadioOverride").value_or("");
    if (sOverride.empty())
        return;
    for (const auto& radioOverride : k_radioOverrides) {
        if (strcasecmp(sOverride.c_str(), radioOverride.pchName) != 0)
            continue;
        m_nRadioFeatures = radioOverride.unFeatures;
        m_log.Log("[Bluetooth Controller] Override Radio features: 0x%8.8X\n", m_nRadioFeatures);
        return;
    }
}

void CQBaseStationController::RemoveRadioWarnings() {
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    for (EDismissableWarning eWarning : k_radioWarnings)
        pStatus->RemoveDismissableWarning(eWarning);
}

// Returns true only if a change was begun. Its end is told later by
// SIG_ActivationStateChangeCompleted, and calls made before then are refused because m_bTransition
// is still set.
bool CQBaseStationController::SetActive(bool bActive) {
    if (!m_bInitialized || m_nRadioFeatures == RadioFeature_None || m_bTransition)
        return false;
    // Done before the comparison, so that asking for the state already in force still clears old
    // radio warnings.
    RemoveRadioWarnings();
    if (bActive == m_bActive)
        return false;
    if (bActive)
        Activate();
    else
        Deactivate();
    return true;
}

void CQBaseStationController::Activate() {
    m_log.Log("[Bluetooth Controller] Activate BaseStation Controller.\n");
    m_bActivatedAtStartup = IsHostStartingUp();
    SetStatus(BluetoothControllerStatus_Connecting);
    // The worker is made at the first activation and kept for later ones, so it holds the radio
    // features and the logging choice of that moment.
    if (!m_pWorker)
        CreateWorker();
    // Set before the signal goes out, so that no second change can start before
    // OnBluetoothInitDone has dealt with the answer.
    m_bTransition = true;
    emit SIG_BluetoothInit();
}

void CQBaseStationController::Deactivate() {
    m_log.Log("[Bluetooth Controller] Deactivate BaseStation Controller.\n");
    SetStatus(BluetoothControllerStatus_Disconnecting);
    // Power management is switched off before the radio stops. A power request already under way
    // is allowed to finish, and only without one is the radio's current call broken off.
    EnablePowerManagement(0);
    // The worker may be blocked in the radio; the radio ends that call from this thread.
    if (!m_bPowerRequestInFlight && m_pWorker)
        if (IBaseStationWireless* pRadio = m_pWorker->GetRadio())
            pRadio->Cancel();
    m_bTransition = true;
    emit SIG_BluetoothShutdown();
}

void CQBaseStationController::CreateWorker() {
    const bool bDetailLogging =
        ReadBoolSetting(k_pchFarspireSection, "BluetoothDetailLogging").value_or(false);
    m_pWorker = new CQBaseStationControllerWorker(m_nRadioFeatures, bDetailLogging);
    // The worker moves before the connections are used and the thread starts last. Signals emitted
    // in the meantime wait in the worker's event queue.
    m_pWorker->moveToThread(&m_workerThread);
    using Worker = CQBaseStationControllerWorker;
    using Controller = CQBaseStationController;
    connect(this, &Controller::SIG_BluetoothInit, m_pWorker, &Worker::OnWorker_BluetoothInit);
    connect(this, &Controller::SIG_BluetoothShutdown, m_pWorker,
            &Worker::OnWorker_BluetoothShutdown);
    connect(this, &Controller::SIG_BluetoothDriverInstall, m_pWorker,
            &Worker::OnWorker_BluetoothDriverInstall);
    connect(this, &Controller::SIG_BaseStationIdentify, m_pWorker,
            &Worker::OnWorker_BaseStationIdentify);
    connect(this, &Controller::SIG_BaseStationScan, m_pWorker, &Worker::OnWorker_BaseStationScan);
    connect(this, &Controller::SIG_BaseStationPowerManagement, m_pWorker,
            &Worker::OnWorker_BaseStationPowerManagement);
    connect(this, &Controller::SIG_BaseStationReadProperties, m_pWorker,
            &Worker::OnWorker_BaseStationReadProperties);
    connect(this, &Controller::SIG_BaseStationFirmwareUpdate, m_pWorker,
            &Worker::OnWorker_BaseStationFirmwareUpdate);
    connect(this, &Controller::SIG_BS2_SetSyncOnBeamChannel, m_pWorker,
            &Worker::OnWorker_BS2_SetSyncOnBeamChannel);
    connect(this, &Controller::SIG_BS2_SetPowerState, m_pWorker,
            &Worker::OnWorker_BS2_SetPowerState);
    // The answers are emitted on the worker's thread but queued to this object's thread, so the
    // handlers can change records and flags without running beside the requests.
    connect(m_pWorker, &Worker::SIG_BluetoothInitDone, this, &Controller::OnBluetoothInitDone);
    connect(m_pWorker, &Worker::SIG_BluetoothShutdownDone, this,
            &Controller::OnBluetoothShutdownDone);
    connect(m_pWorker, &Worker::SIG_BluetoothDriverInstallStarted, this,
            &Controller::OnBluetoothDriverInstallStarted);
    connect(m_pWorker, &Worker::SIG_BluetoothDriverInstallDone, this,
            &Controller::OnBluetoothDriverInstallDone);
    connect(m_pWorker, &Worker::SIG_BaseStationScanDone, this, &Controller::OnBaseStationScanDone);
    connect(m_pWorker, &Worker::SIG_BaseStationPowerManagementDone, this,
            &Controller::OnBaseStationPowerManagementDone);
    connect(m_pWorker, &Worker::SIG_BaseStationReadPropertiesDone, this,
            &Controller::OnBaseStationReadPropertiesDone);
    connect(m_pWorker, &Worker::SIG_BaseStationIdentifyDone, this,
            &Controller::OnBaseStationIdentifyDone);
    connect(m_pWorker, &Worker::SIG_BaseStationFirmwareUpdateProgress, this,
            &Controller::OnBaseStationFirmwareUpdateProgress);
    connect(m_pWorker, &Worker::SIG_BaseStationFirmwareUpdateDone, this,
            &Controller::OnBaseStationFirmwareUpdateDone);
    connect(m_pWorker, &Worker::SIG_BS2_SetSyncOnBeamChannelDone, this,
            &Controller::On_BS2_SetSyncOnBeamChannelDone);
    connect(m_pWorker, &Worker::SIG_BS2_SetPowerStateDone, this,
            &Controller::On_BS2_SetPowerStateDone);
    m_workerThread.setObjectName(QStringLiteral("BaseStationWorker"));
    m_workerThread.start(QThread::InheritPriority);
}

// Turns the radio's status code into a controller status and, for some codes, a warning. A ready
// code leaves at once for CompleteReadyActivation; the rest of the function deals with failures
// only.
void CQBaseStationController::OnBluetoothInitDone() {
    // Without a worker the code is 0, which is treated as a service error below.
    const int32_t nRadioStatus = m_pWorker ? m_pWorker->GetRadioStatus() : 0;
    if (IsRadioReadyStatus(nRadioStatus)) {
        CompleteReadyActivation();
        return;
    }
    // These two stand for each code that no branch below names.
    EBluetoothControllerStatus eStatus = BluetoothControllerStatus_FailedConnection;
    EDismissableWarning eWarning = DismissableWarning_BluetoothLinkCommunicationFailed;
    // Codes in these ranges are settled first. 106 ends here as a service error, while 105 or 245
    // goes on to the named cases and, if none fits, keeps the defaults above.
    if (nRadioStatus == 0 || (nRadioStatus >= 101 && nRadioStatus <= 104) || nRadioStatus == 106 ||
        nRadioStatus == 112 || nRadioStatus == 113 ||
        (nRadioStatus >= 201 && nRadioStatus <= 244)) {
        eStatus = BluetoothControllerStatus_ServiceError;
        eWarning = DismissableWarning_BluetoothLinkServiceError;
    } else if (nRadioStatus == LinkStatus_ProgramNotFound) {
        eStatus = BluetoothControllerStatus_ServiceNotFound;
        eWarning = DismissableWarning_BluetoothLinkServiceNotFound;
    } else if (nRadioStatus == LinkStatus_LinkBoxNotConnected) {
        eStatus = BluetoothControllerStatus_LinkBoxNotDetected;
        // Zero means that no warning is raised; the state is then told by the status alone or, for
        // the driver cases, also by the signal at the end.
        eWarning = 0;
    } else if (nRadioStatus == LinkStatus_DriverNotInstalled) {
        eStatus = BluetoothControllerStatus_BluetoothDriverNotInstalled;
        eWarning = 0;
    } else if (nRadioStatus == LinkStatus_DriverOutdated) {
        eStatus = BluetoothControllerStatus_BluetoothDriverNeedsUpdate;
        eWarning = 0;
    } else if (nRadioStatus == beamradio::k_nStatusNoRadioDevice ||
               nRadioStatus == beamradio::k_nStatusNoRadioAdapter) {
        eStatus = BluetoothControllerStatus_NoBluetoothDevice;
        eWarning = 0;
        const CQVRTrackedObjectStatus* pHeadset =
            CQVRStatusController::Instance()->GetTrackedObjectStatus(
                vr::k_unTrackedDeviceIndex_Hmd);
        // The features must be exactly the internal radio. With further bits set, or with no
        // headset known, the plain "no device" status stays.
        if (m_nRadioFeatures == RadioFeature_Internal && pHeadset &&
            const_cast<CQVRTrackedObjectStatus*>(pHeadset)->NeedsFirmwareUpdate())
            eStatus = BluetoothControllerStatus_NoBluetoothDeviceUpdateNeeded;
    }
    SetStatus(eStatus);
    // Cleared before the signal, so that a listener may call SetActive from its handler. m_bActive
    // is still false here, which lets a new activation be tried.
    m_bTransition = false;
    emit SIG_ActivationStateChangeCompleted();
    if (eWarning)
        CQVRStatusController::Instance()->AddDismissableWarning(eWarning, {});
    if (nRadioStatus == LinkStatus_DriverNotInstalled || nRadioStatus == LinkStatus_DriverOutdated)
        emit SIG_BluetoothDriverNeedsInstallation(nRadioStatus == LinkStatus_DriverOutdated);
}

void CQBaseStationController::CompleteReadyActivation() {
    // Set before the steps below, because the request gate turns away requests while it is false.
    m_bActive = true;
    for (int nIndex = 0; nIndex <= k_nHighestDeviceIndex; ++nIndex)
        AddOrUpdateBaseStation(nIndex);
    SavePowerManagedBaseStations();
    // Tells whether a power request went out. If one did, the status stays at Connecting and
    // m_bTransition stays set until the answer to it is handled.
    const bool bRequestSent = ApplyStoredPowerManagementMode();
    // A request that went out completes the activation with its answer.
    if (!bRequestSent && m_eStatus == BluetoothControllerStatus_Connecting && m_bTransition) {
        SetStatus(BluetoothControllerStatus_Connected);
        m_bTransition = false;
        emit SIG_ActivationStateChangeCompleted();
    }
    RefreshRadioProperties();
}

// Puts the controller back to its idle state. Counts of open requests and the contact history
// belong to the radio session that has ended, so they are cleared from each record before a new
// session can begin.
void CQBaseStationController::OnBluetoothShutdownDone() {
    m_log.Log("[Bluetooth Controller] Bluetooth service shutdown done.\n");
    for (const auto& pRecord : m_records) {
        pRecord->nPowerRequestCount = 0;
        pRecord->nPropertyQueryPending = 0;
        pRecord->ClearContactHistory();
    }
    m_bActive = false;
    // StopRadio loops on this flag, and the signal below ends the pass it is waiting in.
    m_bShutdownPending = false;
    SetStatus(BluetoothControllerStatus_None);
    m_bTransition = false;
    emit SIG_ActivationStateChangeCompleted();
}

// Logs the first reason that applies and returns false, or returns true without a line. The last
// argument lifts only the firmware update check; an uninitialised or inactive controller refuses
// those requests too.
bool CQBaseStationController::PassesRequestGate(const char* pchOperation, const QString& strName,
                                                bool bFirmwareUpdateRequest) {
    const QByteArray name = strName.toLatin1();
    if (!m_bInitialized)
        m_log.Log("[Bluetooth Controller] Rejected '%s' for %s, system not initialized.\n",
                  pchOperation, name.constData());
    else if (!m_bActive)
        m_log.Log("[Bluetooth Controller] Rejected '%s' for %s while not active.\n", pchOperation,
                  name.constData());
    else if (m_bFirmwareUpdate && !bFirmwareUpdateRequest)
        m_log.Log("[Bluetooth Controller] Rejected '%s' for %s during firmware update.\n",
                  pchOperation, name.constData());
    else
        return true;
    return false;
}

// True means only that the request was handed to the worker; the outcome comes later through the
// worker's done signal. The other request methods work the same way.
bool CQBaseStationController::BaseStationScan(uintptr_t hContext, const QString& strFilter,
                                              const QStringList& scanFulfillment,
                                              int nTimeoutInSeconds) {
    if (!PassesRequestGate("BaseStation_Scan", strFilter))
        return false;
    emit SIG_BaseStationScan(hContext, strFilter, scanFulfillment, nTimeoutInSeconds);
    return true;
}

bool CQBaseStationController::BaseStationReadProperties(uintptr_t hContext, const QString& strName,
                                                        uint32_t nPropertiesMask,
                                                        bool bRefreshConnection) {
    if (!PassesRequestGate("BaseStation_ReadProperties", strName))
        return false;
    // The bit is the controller's own mark to the worker, so one that a caller passed in is
    // removed before the decision below.
    nPropertiesMask &= ~uint32_t(BaseStationProperty_AnswerFromRecords);
    // Records may answer only if the caller did not ask for a fresh connection and is not this
    // controller itself, whose own reads are meant to go to the radio.
    if (!bRefreshConnection && hContext != reinterpret_cast<uintptr_t>(this) &&
        AnswerPropertiesFromCache(strName, nPropertiesMask, nullptr))
        nPropertiesMask |= BaseStationProperty_AnswerFromRecords;
    emit SIG_BaseStationReadProperties(hContext, strName, nPropertiesMask, bRefreshConnection);
    return true;
}

// Passes the gate while the update flag is still set, unlike BaseStationReadProperties. The
// records hold values from before the update, so the read goes to the radio over a new connection.
bool CQBaseStationController::ReadPropertiesAfterFirmwareUpdate(uintptr_t hContext,
                                                                const QString& strName,
                                                                uint32_t nPropertiesMask) {
    if (!PassesRequestGate("BaseStation_ReadProperties", strName, true))
        return false;
    emit SIG_BaseStationReadProperties(
        hContext, strName, nPropertiesMask & ~uint32_t(BaseStationProperty_AnswerFromRecords),
        true);
    return true;
}

bool CQBaseStationController::BaseStationIdentify(uintptr_t hContext, const QString& strSerial) {
    if (!PassesRequestGate("BaseStation_Identify", strSerial))
        return false;
    // Only a known station with a failed contact is refused here. A serial without a record is
    // still sent to the worker, whereas the version by index needs the record to learn the serial.
    if (const BaseStationRecord_t* pRecord = FindBaseStation(strSerial);
        pRecord && pRecord->HasContactFailure())
        return false;
    emit SIG_BaseStationIdentify(hContext, strSerial);
    return true;
}

bool CQBaseStationController::IdentifyBaseStationByIndex(uintptr_t hContext, int nDeviceIndex) {
    const BaseStationRecord_t* pRecord = FindBaseStationByIndex(nDeviceIndex);
    if (!pRecord)
        return false;
    const QString strName = QString::fromStdString(pRecord->sSerial);
    if (!PassesRequestGate("BaseStation_Identify", strName) || pRecord->HasContactFailure())
        return false;
    emit SIG_BaseStationIdentify(hContext, strName);
    return true;
}

bool CQBaseStationController::BS2_SetPowerState(uintptr_t hContext, const QString& strName,
                                                EPowerState_t ePowerState) {
    if (!PassesRequestGate("BS2_SetPowerState", strName))
        return false;
    emit SIG_BS2_SetPowerState(hContext, strName, ePowerState);
    return true;
}

bool CQBaseStationController::BS2_SetSyncOnBeamChannel(uintptr_t hContext, const QString& strName,
                                                       int nChannel) {
    if (!PassesRequestGate("BS2_SetSyncOnBeamChannel", strName))
        return false;
    emit SIG_BS2_SetSyncOnBeamChannel(hContext, strName, nChannel);
    return true;
}

bool CQBaseStationController::BaseStationFirmwareUpdate(uint64_t nHardwareId,
                                                        const QString& strSerial,
                                                        EBaseStationComponent_t eComponent,
                                                        const QString& strBinPath) {
    constexpr const char* k_pchOperation = "BaseStation_FirmwareUpdate";
    if (!PassesRequestGate(k_pchOperation, strSerial, true))
        return false;
    const QByteArray serial = strSerial.toLatin1();
    // For a station named by its radio address the nonce stays 0 and the generation is taken from
    // the hardware id; for a tracked one both come from its record.
    int nGeneration = 0;
    uint32_t nNonce = 0;
    if (IsHexAddress(strSerial)) {
        // A station already in its update mode has no tracked record.
        nGeneration = GetBaseStationGeneration(nHardwareId);
    } else if (const BaseStationRecord_t* pRecord = FindBaseStation(strSerial)) {
        nGeneration = pRecord->nGeneration;
        nNonce = static_cast<uint32_t>(pRecord->nNonce);
    } else {
        m_log.Log("[Bluetooth Controller] Rejected '%s' unknown serial %s\n", k_pchOperation,
                  serial.constData());
        return false;
    }
    if (!IsBaseStationSupported(nGeneration, eComponent)) {
        m_log.Log("[Bluetooth Controller] Rejected '%s' unsupported operation for %s\n",
                  k_pchOperation, serial.constData());
        return false;
    }
    // From here on other requests are refused. The worker's done signal does not lift this;
    // EndFirmwareUpdate does, so several components can be updated in a row without other requests
    // between them.
    m_bFirmwareUpdate = true;
    // An update that starts while the filter is still installed uses it again, so no second one is
    // added.
    if (!m_pDeviceChangeFilter) {
        m_pDeviceChangeFilter = new CQBaseStationAbstractNativeEventFilter;
        connect(m_pDeviceChangeFilter, &CQBaseStationAbstractNativeEventFilter::SIG_DeviceChanged,
                this, &CQBaseStationController::OnDeviceChanged);
        QCoreApplication::instance()->installNativeEventFilter(m_pDeviceChangeFilter);
    }
    emit SIG_BaseStationFirmwareUpdate(nHardwareId, strSerial, nNonce, eComponent, strBinPath);
    return true;
}

// Lifts the block on other requests and takes up power management again. If the system is
// restarting the flag stays set, so the block remains.
void CQBaseStationController::EndFirmwareUpdate(bool bSystemRestarting) {
    if (bSystemRestarting || !m_bFirmwareUpdate)
        return;
    m_bFirmwareUpdate = false;
    // There is nothing to resume when no mode was in force, and a power request under way is not
    // to be doubled.
    if (m_nPowerManagementMode == 0 || m_bPowerRequestInFlight)
        return;
    // Brings the records up to date first, as the check for pending power requests below reads
    // them.
    for (int nIndex = 0; nIndex <= k_nHighestDeviceIndex; ++nIndex)
        AddOrUpdateBaseStation(nIndex);
    if (std::any_of(m_records.begin(), m_records.end(),
                    [](const auto& pRecord) { return pRecord->bPowerRequestPending; }))
        return;
    // The exchange sets the member to 0 before the call. With mode 2 in force,
    // EnablePowerManagement gets 2 while the member reads 0, as when the mode is first switched
    // on.
    EnablePowerManagement(std::exchange(m_nPowerManagementMode, 0));
}

void CQBaseStationController::RemoveDeviceChangeFilter() {
    if (!m_pDeviceChangeFilter)
        return;
    // The application holds a bare pointer to the filter, so it must be taken out before it is
    // deleted. The pointer ends up null, which makes the next update create a new one.
    QCoreApplication::instance()->removeNativeEventFilter(m_pDeviceChangeFilter);
    disconnect(m_pDeviceChangeFilter, nullptr, this, nullptr);
    delete std::exchange(m_pDeviceChangeFilter, nullptr);
}

void CQBaseStationController::OnBaseStationIdentifyDone(uintptr_t hContext, QString strName,
                                                        bool bSuccess) {
    emit SIG_BaseStationIdentifyDone(hContext, strName, bSuccess);
}

void CQBaseStationController::OnBaseStationFirmwareUpdateProgress(EDFUProgress_t eProgress,
                                                                  int nPercentComplete) {
    emit SIG_BaseStationFirmwareUpdateProgress(eProgress, nPercentComplete);
}

void CQBaseStationController::OnBaseStationFirmwareUpdateDone(
    QString strSerial, EBaseStationComponent_t eComponent,
    EBaseStationWirelessError_t eWirelessError) {
    // Removed before the signal goes out: a listener may start the next update from its handler,
    // and a removal afterwards would take away the filter that update relies on.
    RemoveDeviceChangeFilter();
    emit SIG_BaseStationFirmwareUpdateDone(strSerial, eComponent, eWirelessError);
}

void CQBaseStationController::On_BS2_SetSyncOnBeamChannelDone(uintptr_t hContext, QString strName,
                                                              int nSOBChannel, bool bSuccess) {
    emit SIG_BS2_SetSyncOnBeamChannelDone(hContext, strName, nSOBChannel, bSuccess);
}

void CQBaseStationController::On_BS2_SetPowerStateDone(uintptr_t hContext, QString strName,
                                                       EPowerState_t ePowerState, bool bSuccess) {
    emit SIG_BS2_SetPowerStateDone(hContext, strName, ePowerState, bSuccess);
}

bool CQBaseStationController::InstallBluetoothDriver() {
    // The worker carries out the installation, so the radio must have been activated at least
    // once, even if that attempt failed for want of the driver.
    if (!m_bInitialized || !m_pWorker)
        return false;
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    pStatus->RemoveDismissableWarning(DismissableWarning_BluetoothDriverNeedsInstallation);
    pStatus->RemoveDismissableWarning(DismissableWarning_BluetoothDriverNeedsUpdate);
    emit SIG_BluetoothDriverInstall();
    return true;
}

void CQBaseStationController::OnBluetoothDriverInstallStarted() {
    SetStatus(BluetoothControllerStatus_BluetoothDriverInstalling);
    emit SIG_BluetoothDriverInstallStarted();
}

void CQBaseStationController::OnBluetoothDriverInstallDone(bool bSuccess) {
    m_log.Log("[Bluetooth Controller] Bluetooth driver installation %s.\n",
              bSuccess ? "successful" : "failed");
    SetStatus(BluetoothControllerStatus_None);
    // Tries the radio again after the installation, whatever its result, if the user's setting
    // asks for it. Activate is called directly, so the conditions that SetActive would check are
    // repeated here.
    if (ReadBoolSetting(k_pchFarspireSection, "enableBluetooth").value_or(false) &&
        m_bInitialized && HasRadio() && !m_bTransition) {
        RemoveRadioWarnings();
        if (!m_bActive)
            Activate();
    }
    emit SIG_BluetoothDriverInstallDone(bSuccess);
}

void CQBaseStationController::OnDeviceChanged() {
    m_log.Log("[Bluetooth Controller] USB Device Change.\n");
}

// Serials match without regard to case. The record stays owned by m_records, so the pointer must
// not be kept past the record's removal; an empty name finds nothing.
BaseStationRecord_t* CQBaseStationController::FindBaseStation(const QString& strName) {
    if (strName.isEmpty())
        return nullptr;
    const QByteArray name = strName.toLatin1();
    for (const auto& pRecord : m_records)
        if (strcasecmp(pRecord->sSerial.c_str(), name.constData()) == 0)
            return pRecord.get();
    return nullptr;
}

BaseStationRecord_t* CQBaseStationController::FindBaseStationByIndex(int nDeviceIndex) {
    // A record without a device may hold -1, so a search for -1 must not return the first of
    // those.
    if (nDeviceIndex == -1)
        return nullptr;
    for (const auto& pRecord : m_records)
        if (pRecord->nDeviceIndex == nDeviceIndex)
            return pRecord.get();
    return nullptr;
}

void CQBaseStationController::GetBaseStationNames(QStringList& names) const {
    names.clear();
    for (const auto& pRecord : m_records)
        names.append(QString::fromStdString(pRecord->sSerial));
}

// The order matters: standby requests go out while the radio still runs, then the radio stops,
// then the thread ends. A second call returns at once.
void CQBaseStationController::Shutdown(bool bSkipPowerManagement) {
    if (!m_bInitialized)
        return;
    const double fStart = GetSecondsSinceStart();
    // Cleared before any waiting, since StopRadio runs event loops in which other code could
    // otherwise send new requests or start the radio again.
    m_bInitialized = false;
    if (m_pInactivityTimer)
        m_pInactivityTimer->stop();
    const bool bStandbySent = RequestShutdownStandby(bSkipPowerManagement);
    if (m_pWorker)
        StopRadio(bStandbySent);
    m_log.Log("[Bluetooth Controller] Shutdown: Stopping worker thread.\n");
    m_workerThread.quit();
    // The records go only when the thread has ended within 5 seconds. If no worker was ever made
    // the thread never ran, and the wait succeeds at once.
    if (!m_workerThread.wait(k_ulWorkerJoinMs))
        m_log.Log("[Bluetooth Controller] Shutdown: Worker thread did not end.\n");
    else
        m_records.clear();
    m_log.Log("[Bluetooth Controller] Shutdown: Completed. (%.2f seconds)\n",
              GetSecondsSinceStart() - fStart);
    m_log.Shutdown();
}

void CQBaseStationController::StopRadio(bool bStandbySent) {
    m_log.Log("[Bluetooth Controller] Shutdown: Stopping Bluetooth service...\n");
    // Set before the signal, because the loop below runs until OnBluetoothShutdownDone clears it.
    m_bShutdownPending = true;
    IBaseStationWireless* pRadio = m_pWorker->GetRadio();
    // Without standby requests nothing in the radio is worth waiting for, so its current call is
    // broken off. With them it must be left alone, or the stations would not get their standby
    // command.
    if (!bStandbySent && pRadio)
        pRadio->Cancel();
    emit SIG_BluetoothShutdown();
    const double fLimit =
        bStandbySent ? k_fShutdownWaitWithRequestsSeconds : k_fShutdownWaitSeconds;
    const double fStart = GetSecondsSinceStart();
    // Waits with a running event loop, since the worker's answer is a queued event for this thread
    // and a plain blocking wait would never receive it. The limit is 15 seconds with standby
    // requests and 5 without.
    for (int nPass = 0; m_bShutdownPending; ++nPass) {
        const double fElapsed = GetSecondsSinceStart() - fStart;
        if (fElapsed >= fLimit) {
            m_log.Log("[Bluetooth Controller] Shutdown: Forcing timeout. (%.2f seconds)\n",
                      fElapsed);
            // The standby requests may still hold the worker in the radio.
            if (pRadio)
                pRadio->Cancel();
            break;
        }
        // Passes last up to 100 ms, so a line appears at the start and about every 10 seconds:
        // usually two with the 15 second limit and one with the 5 second limit.
        if (nPass % 100 == 0)
            m_log.Log("[Bluetooth Controller] Shutdown: Waiting for completion... (%.2f of %.2f "
                      "seconds)\n",
                      fElapsed, fLimit);
        QEventLoop pass;
        // Ends the pass after 100 ms so that the limit is checked again, while the signal ends it
        // sooner. Both are tied to the local loop and go when it is destroyed.
        QTimer::singleShot(k_nShutdownPassMs, &pass, &QEventLoop::quit);
        connect(this, &CQBaseStationController::SIG_ActivationStateChangeCompleted, &pass,
                &QEventLoop::quit);
        pass.exec();
    }
    // Still pending here means that the time ran out. Only the link box radio has a helper process
    // that could outlive the worker's radio.
    if (m_bShutdownPending && IsLinkBoxRadio()) {
        m_log.Log("[Bluetooth Controller] Shutdown: Forcefully terminating link.\n");
        EndLinkHelper();
    }
}

void CQBaseStationController::EndLinkHelper() {
    const uint32_t unOwnId = os::GetCurrentProcessId();
    // The program name is mapped to the platform's form before the search, which goes by name
    // alone and can therefore find processes that are not ours.
    for (uint32_t unProcessId :
         os::FindProcessesByName(os::MapPlatformName(k_pchLinkHelperProgram))) {
        // Only the helper that our own link library started; another user's link stays.
        if (os::GetParentProcessId(unProcessId) != unOwnId)
            continue;
        // A helper that cannot be opened, for example because it has just ended, is skipped.
        if (auto process = os::CProcess::Open(unProcessId))
            static_cast<void>(process->Signal(os::ESignal::Kill));
    }
}
