/*
 * Brings the status app's link to the runtime up and down and remembers what it learned on the
 * way. Start reads the switches, connects, scans the USB bus and only then turns to the statistics
 * and the store. ConnectToRuntime relies on ConnectRuntime, which either initialises the loader or
 * asks a running server to launch its processes again, and leaves the outcome in m_eInitError.
 * Shutdown takes this down, and OnRestart chains the two with the saved arguments.
 * m_bInitAttempted, m_bConnected and m_bStarted choose the path, so the order in which they change
 * matters.
 */
#include "statuspanel/runtime/vrcontroller.h"

#include "statuspanel/store/quarninitworker.h"

#include "tandril/internal/appcoreinternal.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/process.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSettings>
#include <QThread>

#include "os/clock.h"
#include "os/process.h"

#include <array>
#include <chrono>

#include <unistd.h>

using namespace vr;

namespace {

/// The common code of this process reaches the runtime through the same interfaces as the app.
void* GetRuntimeInterface(const char* pchVersion) {
    return VR_GetGenericInterface(pchVersion, nullptr);
}

/// How the controller waits for the server to end after it let go of it.
constexpr auto k_serverExitPoll = std::chrono::milliseconds(100);
// 50 polls of 100 ms give the server's process up to 5 s to go.
constexpr int k_nServerExitPolls = 50;
/// How long a server that is shutting down, as after its master process was killed, may take to
/// end before the connection gives up on it.
constexpr auto k_serverShutdownPatience = std::chrono::seconds(30);

/// The streaming driver's tracking system, which brings a wireless headset.
constexpr std::string_view k_svWirelessTrackingSystem = "tethra";
/// The tracking system of base stations.
constexpr std::string_view k_svFarspireTrackingSystem = "farspire";

constexpr qsizetype k_nRecentSceneApplications = 3;

/// Nothing when the setting cannot be read or is empty.
std::optional<QString> ReadSettingText(const char* pchSection, const char* pchKey) {
    IVRSettings* pSettings = VRSettings();
    if (!pSettings)
        return std::nullopt;
    // Zero-filled, so that the check for an empty value reads a defined character even if nothing
    // was written.
    std::array<char, 1024> rchValue{};
    EVRSettingsError eError = VRSettingsError_None;
    pSettings->GetString(pchSection, pchKey, rchValue.data(), rchValue.size(), &eError);
    if (eError != VRSettingsError_None || rchValue[0] == '\0')
        return std::nullopt;
    return QString::fromUtf8(rchValue.data());
}

// Errors after which a headset may still turn up. ConnectRuntime derives m_bWaitingForHeadset from
// them, and StartCompositor logs them as a missing headset and not as a failure of its own.
bool IsHeadsetAwaitedError(EVRInitError eError) {
    return eError == VRInitError_Init_HmdNotFound ||
           eError == VRInitError_Driver_HmdDisplayNotFound ||
           eError == VRInitError_Driver_WirelessHmdNotConnected;
}

// Builds the JSON text that the client library gets at its start. "-startupreason" followed by
// "login" gives startup_reason "login"; as the last argument the switch has no value and adds
// nothing. Without the right to be master, allow_master is left out, not set to false.
std::string MakeStartupInfo(const QStringList& arguments, bool bNoMaster) {
    Json::Value info(Json::objectValue);
    info["is_system_process"] = true;
    if (!bNoMaster)
        info["allow_master"] = true;
    if (const qsizetype nAt = arguments.indexOf("-startupreason");
        nAt >= 0 && nAt + 1 < arguments.size()) {
        info["startup_reason"] = arguments[nAt + 1].toStdString();
    }
    return Json_ToStyledString(info);
}

/// Nothing when the property cannot be read.
std::optional<std::string> ReadHeadsetString(ETrackedDeviceProperty eProperty) {
    IVRSystem* pSystem = VRSystem();
    if (!pSystem)
        return std::nullopt;
    std::array<char, 128> rchValue{};
    ETrackedPropertyError eError = TrackedProp_Success;
    pSystem->GetStringTrackedDeviceProperty(k_unTrackedDeviceIndex_Hmd, eProperty, rchValue.data(),
                                            rchValue.size(), &eError);
    if (eError != TrackedProp_Success)
        return std::nullopt;
    return std::string(rchValue.data());
}

} // namespace

// Allocated once and not destroyed at exit, so a connection has to be ended through Shutdown and
// not by the destructor.
CQVRController* CQVRController::Instance() {
    static CQVRController* s_pController = new CQVRController();
    return s_pController;
}

CQVRController::CQVRController() = default;

// The thread is stopped first, since the worker must not be deleted while one of its slots may
// still run there.
CQVRController::~CQVRController() {
    StopQuarnWorker();
    delete m_pQuarnWorker;
}

bool CQVRController::Start(const QStringList& arguments) {
    // OnRestart passes m_startArguments itself, so this may be a self-assignment, which leaves the
    // list as it is.
    m_startArguments = arguments;
    // The store and the statistics are connected below, once the USB scan has told whether a
    // device waits for its firmware.
    m_bStarted = false;
    m_bNoCompositor = arguments.contains("-nocompositor");
    m_bNoMaster = arguments.contains("-nomaster");
    // "-quarn" wins: with both switches given, the store client is used.
    m_bRuntimeOnly = !arguments.contains("-quarn") && arguments.contains("-tandril");
    // Has to be ready before ConnectToRuntime, which hands it to the client library.
    m_sStartupInfo = MakeStartupInfo(arguments, m_bNoMaster);
    const bool bConnected = ConnectToRuntime();
    // Runs after a failed connection too, and needs the m_eInitError which that connection left:
    // it decides whether a headset's loader counts.
    ScanUsbDevices();
    m_bStarted = true;
    ConnectStoreAndStatistics();
    return bConnected;
}

void CQVRController::ConnectStoreAndStatistics() {
    m_statsTracker.RegisterMailbox();
    const QuarnApi_t* pStore = GetQuarnApi();
    if (pStore && pStore->QuarnAPI_IsQuarnRunning())
        RequestQuarnConnect();
}

bool CQVRController::ConnectToRuntime() {
    // A connection left as it was counts as success, but nothing below runs for it: no signal, no
    // compositor start and no reset of the keeper's restart count.
    if (const EConnection eConnection = ConnectRuntime(); eConnection != EConnection::Made)
        return eConnection == EConnection::LeftAsItWas;
    // The result is not used: a compositor that does not start leaves the connection standing, and
    // the error of its interface stays in m_eCompositorError.
    if (!m_bNoCompositor)
        StartCompositor();
    FetchChaperoneInterfaces();
    m_processKeeper.OnConnected();
    // A connection after a pause or restart; the first one connects them at the end of Start.
    if (m_bStarted)
        ConnectStoreAndStatistics();
    // Within Start this goes out before the USB scan and the store request; on a later connection
    // the store has been asked for already.
    emit SIG_VRInitSuccess();
    return true;
}

// Both halves are needed: a loader may still hand out an interface after its server has died, and
// a running server does not show that this process's loader reaches it.
bool CQVRController::IsRuntimeUp() {
    return VR_GetGenericInterface(IVRSystem_Version, nullptr) &&
           !os::FindProcessesByName("trackhub").empty();
}

// The loader may start well while GetDriverHmdError reports Init_HmdNotFound. Then m_bConnected is
// true, m_bWaitingForHeadset becomes true and the result is Failed. With the server still up, the
// next call skips the loader and asks the server to launch again; once the headset's error reads
// none, that call returns Made.
CQVRController::EConnection CQVRController::ConnectRuntime() {
    if (IsRuntimeUp()) {
        // Initialised by another part of this process, or up and well: the loader may have been
        // pointed at a runtime other than the one this controller would find, so it is left be.
        if (!m_bInitAttempted || (!m_bWaitingForHeadset && !CheckHmdDriverName())) {
            LogInfo("Try to connect to VR Runtime: VRSystem might not point to the correct "
                    "runtime.\n");
            return EConnection::LeftAsItWas;
        }
        // The headset comes later: the server runs the status app's start-up once more, which
        // brings up the processes that waited for it.
        IVRControlPanel* pControlPanel = VRControlPanel();
        if (!pControlPanel) {
            LogInfo("Try to connect to VR Runtime: Control panel interface couldn't be "
                    "retrieved.\n");
            return EConnection::Failed;
        }
        m_eInitError = pControlPanel->LaunchSystemForStatusPanel();
    } else {
        m_eInitError = InitializeLoader();
        // Tells of the loader only. The headset's error read below may replace m_eInitError while
        // the connection stands.
        m_bConnected = m_eInitError == VRInitError_None;
    }
    // From here on Shutdown has something to end, even when the attempt failed.
    m_bInitAttempted = true;

    if (!m_eInitError) {
        if (VRSystem() && VRControlPanel()) {
            InitInterfaceContext(GetRuntimeInterface, false);
            // Connected, the status app may still wait for its headset: that is the server's
            // error.
            RefreshHeadsetError();
            if (IVRSettings* pSettings = VRSettings())
                SetLogLevel(pSettings->GetInt32("lumetra", "loglevel"));
        } else {
            // The loader reported no error, yet an interface that the app depends on is missing,
            // so the success is turned into an error.
            m_eInitError = VRInitError_Init_FailedForStatusPanel;
        }
    }
    ReloadLastKnownHmd();
    // Both flags come from the final error, after the headset's own was read, and each attempt
    // that gets here renews them: a headset that has arrived clears them.
    m_bWaitingForHeadset = IsHeadsetAwaitedError(m_eInitError);
    m_bWirelessHeadsetMissing = m_eInitError == VRInitError_Driver_WirelessHmdNotConnected;
    return AnnounceConnection() ? EConnection::Made : EConnection::Failed;
}

EVRInitError CQVRController::InitializeLoader() {
    // A server that went away leaves a loader that reaches nothing.
    if (std::exchange(m_bConnected, false)) {
        ClearInterfaceContext();
        VR_ShutdownInternal();
    }
    EVRInitError eError = InitializeOnceTheOldServerHasEnded();
    if (!eError && !VR_IsInterfaceVersionValid(IVRSystem_Version))
        eError = VRInitError_Init_InterfaceNotFound;
    if (!eError)
        eError = VRSystem()->SetClientSdkVersion(k_unSdkVersionMajor, k_unSdkVersionMinor,
                                                 k_unSdkVersionBuild);
    // A version that was given already serves as well as one accepted now, so this is no failure.
    if (eError == VRInitError_Init_ClientVersionAlreadyProvided)
        eError = VRInitError_None;
    // A loader left half started could make IsRuntimeUp take it for a working connection.
    if (eError)
        VR_ShutdownInternal();
    return eError;
}

// Blocks its caller between tries. The deadline is looked at after a try, so at least one is made,
// and a refusal after 30 s is returned as it came. With 100 ms of sleep between them, that is some
// 300 tries at most.
EVRInitError CQVRController::InitializeOnceTheOldServerHasEnded() {
    const os::CDeadline deadline(k_serverShutdownPatience);
    bool bToldOfShutdown = false;
    for (;;) {
        EVRInitError eError = VRInitError_None;
        VR_InitInternal2(&eError, VRApplication_StatusPanel,
                         m_sStartupInfo.empty() ? nullptr : m_sStartupInfo.c_str());
        if (eError != VRInitError_Init_ShuttingDown || deadline.HasPassed())
            return eError;
        // Each refused start is undone before the next, so that every try begins with a fresh
        // loader.
        VR_ShutdownInternal();
        if (!std::exchange(bToldOfShutdown, true))
            LogInfo("[System] The server is shutting down: connecting again once it has ended\n");
        os::SleepFor(k_serverExitPoll);
    }
}

// Only the failure is signalled here. Success is left to ConnectToRuntime, which still has the
// compositor and the chaperone interfaces to see to before the windows hear of it.
bool CQVRController::AnnounceConnection() {
    if (m_eInitError) {
        LogInfo("VR_Init failed with %s\n", VR_GetVRInitErrorAsSymbol(m_eInitError));
        m_sDriverText.reset();
        emit SIG_VRInitFail();
        return false;
    }
    LogInfo("VR_Init successful\n");
    MoveBluetoothSettingToRuntime();
    // A tracking system that cannot be read gives an empty text; the "no driver" text is kept for
    // having no connection.
    m_sDriverText = QString::fromStdString(
        ReadHeadsetString(Prop_TrackingSystemName_String).value_or(std::string()));
    return true;
}

QString CQVRController::GetDriverText() const {
    return m_sDriverText ? *m_sDriverText : Translate("VRController_NoDriver");
}

void CQVRController::MoveBluetoothSettingToRuntime() {
    // Earlier versions kept the base stations' Bluetooth switch in the app's own settings.
    constexpr char k_szOldKey[] = "settings/bluetoothlink2";
    QSettings settings;
    IVRSettings* pRuntime = VRSettings();
    if (!pRuntime || !settings.contains(k_szOldKey))
        return;
    EVRSettingsError eError = VRSettingsError_None;
    pRuntime->SetBool("driver_farspire", "enableBluetooth", settings.value(k_szOldKey).toBool(),
                      &eError);
    // The old key goes only after the runtime took the value, so a failed write is tried again at
    // the next connection. Once the key is gone, the value in the runtime is no longer overwritten
    // from here.
    if (eError != VRSettingsError_None)
        return;
    settings.remove(k_szOldKey);
    settings.sync();
}

bool CQVRController::StartCompositor() {
    m_eCompositorError = VRInitError_None;
    // There is no separate launch call: asking for the interface is what brings the compositor up.
    if (!VR_GetGenericInterface(ISceneMixer_Version, &m_eCompositorError)) {
        if (IsHeadsetAwaitedError(m_eCompositorError) ||
            m_eCompositorError == VRInitError_Init_HmdNotFoundPresenceFailed) {
            LogInfo("[System] No HMD: Do not try to run the compositor (%d)\n", m_eCompositorError);
        } else {
            LogInfo("Unable to get compositor interface (%d)\n", m_eCompositorError);
        }
        return false;
    }
    // Of this running system only; a second one points at a reconnection gone wrong.
    if (os::FindProcessesByName("scenemixer").size() > 1)
        LogInfo("To many compositors are running already, while trying to reconnect. Do "
                "nothing...\n");
    EVRInitError eOverlayError = VRInitError_None;
    if (!VR_GetGenericInterface(IVROverlay_Version, &eOverlayError) && eOverlayError) {
        LogInfo("Unable to get overlay interface\n");
        return false;
    }
    return true;
}

// Asks only when neither interface can be had yet. A failure is logged and does not fail the
// connection.
void CQVRController::FetchChaperoneInterfaces() {
    if (VRChaperone() || VRChaperoneSetup())
        return;
    EVRInitError eError = VRInitError_None;
    if (!VR_GetGenericInterface(IVRChaperone_Version, &eError) &&
        !VR_GetGenericInterface(IVRChaperoneSetup_Version, &eError) && eError) {
        LogInfo("Unable to get chaperone interfaces\n");
    }
}

// Overwrites the connection's error with the headset's, which may be an error although the
// connection stands. Without a control panel the earlier value stays.
void CQVRController::RefreshHeadsetError() {
    if (IVRControlPanel* pControlPanel = VRControlPanel())
        m_eInitError = pControlPanel->GetDriverHmdError(nullptr);
}

bool CQVRController::BecomeMasterProcess() {
    if (m_bNoMaster)
        return true;
    // The accessor is asked only while connected, since the loader may be shut down otherwise; the
    // other queries keep to the same guard.
    IVRControlPanel* pControlPanel = m_bConnected ? VRControlPanel() : nullptr;
    if (!pControlPanel) {
        LogInfo("Failed to set master process because control panel interface couldn't be "
                "retrieved\n");
        return false;
    }
    pControlPanel->SetMasterProcess();
    return true;
}

void CQVRController::Shutdown(bool bRestartingSelf) {
    // Shut down already, as by a pause before a restart: that run is in the file once.
    if (!std::exchange(m_bInitAttempted, false))
        return;
    // Comes first, while both errors still describe this run; the next connection overwrites them.
    m_statsTracker.EndSession({.nInitError = m_eInitError, .nCompositorError = m_eCompositorError});
    m_statsTracker.UnregisterMailbox();
    // The context goes before the surface it was tried on. Pointers that GetOpenGLContext gave out
    // end here, and the cleared flag lets the next call make a new context.
    m_pGLContext.reset();
    m_pGLSurface.reset();
    m_bGLContextTried = false;
    // The cached interfaces belong to the loader, so they are dropped before it shuts down.
    ClearInterfaceContext();
    VR_ShutdownInternal();
    m_bConnected = false;
    if (!bRestartingSelf) {
        // Stops as soon as the process is gone. After the last poll it goes on even if the server
        // still runs; a later connection then waits in InitializeOnceTheOldServerHasEnded if that
        // server refuses it as shutting down.
        for (int nPoll = 0; nPoll < k_nServerExitPolls && IsProcessRunningByName("trackhub");
             ++nPoll)
            os::SleepFor(k_serverExitPoll);
    }
    // The disconnect is queued to the worker before its thread is told to end, so that the store
    // client is let go; the thread starts again with the next connection.
    DisconnectFromQuarn();
    StopQuarnWorker();
}

bool CQVRController::OnRestart() {
    if (!m_bQuarnReconnectArmed) {
        LogInfo("[System] The runtime connection does not restart while the store client "
                "closes\n");
        return false;
    }
    Shutdown();
    // Shutdown ended the worker's thread, which has to run again before Start may ask for a store
    // connection.
    StartQuarnWorker();
    // The result is not passed on: true from OnRestart says that the restart was carried out, and
    // GetCurrentInitError tells how the connection went.
    Start(m_startArguments);
    emit SIG_RuntimeRestarted();
    return true;
}

bool CQVRController::GetCompositor() {
    // Any recorded error refuses, so a connected system that still waits for its headset gives
    // false.
    if (!m_bConnected || m_bNoCompositor || m_eInitError || m_eCompositorError)
        return false;
    if (!SceneMixer())
        return false;
    vr_internal::CacheOverlayInterfaces(GetRuntimeInterface);
    return true;
}

bool CQVRController::IsHmdPresent() const {
    IVRSystem* pSystem = m_bConnected ? VRSystem() : nullptr;
    return pSystem &&
           pSystem->GetTrackedDeviceClass(k_unTrackedDeviceIndex_Hmd) == TrackedDeviceClass_HMD;
}

bool CQVRController::CheckHmdDriverName() {
    constexpr char k_szFunction[] = "CQVRController::CheckHmdDriverName";
    // A name once read is answered from memory, also while disconnected. A failed or empty read
    // stores nothing, so the next call asks again.
    if (!m_sActualTrackingSystem.empty())
        return m_sActualTrackingSystem == k_svWirelessTrackingSystem;
    IVRSystem* pSystem = m_bConnected ? VRSystem() : nullptr;
    if (!pSystem) {
        LogInfo("%s: no system interface!\n", k_szFunction);
        return false;
    }
    std::array<char, 128> rchName{};
    ETrackedPropertyError eError = TrackedProp_Success;
    pSystem->GetStringTrackedDeviceProperty(k_unTrackedDeviceIndex_Hmd,
                                            Prop_ActualTrackingSystemName_String, rchName.data(),
                                            rchName.size(), &eError);
    if (eError != TrackedProp_Success) {
        LogInfo("%s: failed to get ActualTrackingSystemName: %s\n", k_szFunction,
                pSystem->GetPropErrorNameFromEnum(eError));
        return false;
    }
    m_sActualTrackingSystem = rchName.data();
    const bool bWireless = m_sActualTrackingSystem == k_svWirelessTrackingSystem;
    LogInfo("%s: ActualTrackingSystemName: %s (%d)\n", k_szFunction,
            m_sActualTrackingSystem.c_str(), bWireless);
    return bWireless;
}

bool CQVRController::IsReconnectionAllowed() {
    return m_bWaitingForHeadset || CheckHmdDriverName();
}

// Narrower than IsReconnectionAllowed: a plain Init_HmdNotFound allows a reconnection but does not
// by itself make a wireless headset expected.
bool CQVRController::ExpectWirelessHeadset() {
    return m_bWirelessHeadsetMissing || CheckHmdDriverName();
}

bool CQVRController::IsFarspireHeadset() {
    // The optional keeps "not read yet" apart from "no". Reading "tethra" stores false and settles
    // the matter; a failed read also answers false but is tried again at the next call.
    if (!m_bFarspireHeadset && m_bConnected) {
        if (const std::optional<std::string> sName =
                ReadHeadsetString(Prop_TrackingSystemName_String)) {
            m_bFarspireHeadset = *sName == k_svFarspireTrackingSystem;
        }
    }
    return m_bFarspireHeadset.value_or(false);
}

// A setting that is empty or cannot be read leaves the earlier value in place, so a name once
// known is not lost.
void CQVRController::ReloadLastKnownHmd() {
    if (std::optional<QString> sManufacturer = ReadSettingText("LastKnown", "HMDManufacturer"))
        m_sLastKnownManufacturer = *std::move(sManufacturer);
    if (std::optional<QString> sModel = ReadSettingText("LastKnown", "HMDModel"))
        m_sLastKnownModel = *std::move(sModel);
}

void CQVRController::AddRecentSceneApplication(const QString& sAppKey) {
    if (sAppKey.isEmpty())
        return;
    // Taking the key out first moves a known one to the end: A, B, C with A added becomes B, C, A,
    // and adding D then drops B and leaves C, A, D.
    m_recentSceneApplications.removeAll(sAppKey);
    m_recentSceneApplications.append(sAppKey);
    while (m_recentSceneApplications.size() > k_nRecentSceneApplications)
        m_recentSceneApplications.removeFirst();
}

void CQVRController::OnHmdReconnected() {
    emit SIG_VRInitSuccess();
    if (!m_bConnected)
        return;
    // Renews the error alone; m_bWaitingForHeadset and m_bWirelessHeadsetMissing keep what the
    // last connection attempt found.
    RefreshHeadsetError();
    // The dashboard did not start while there was no headset to show it in.
    if (auto* pInternal = static_cast<IAppCoreInternal*>(
            VR_GetGenericInterface(IAppCoreInternal_Version, nullptr))) {
        pInternal->StartMenuShell();
    }
}

bool CQVRController::LaunchSystemAgain() {
    IVRControlPanel* pControlPanel = m_bConnected ? VRControlPanel() : nullptr;
    if (!pControlPanel)
        return false;
    if (const EVRInitError eError = pControlPanel->LaunchSystemForStatusPanel())
        LogInfo("[System] Starting the system's processes again failed with %s\n",
                VR_GetVRInitErrorAsSymbol(eError));
    // True even when the launch failed: the process keeper then counts the try towards its limit
    // of 10. False tells it that no try could be made, and it neither counts it nor forgets the
    // web helper.
    return true;
}

QOpenGLContext* CQVRController::GetOpenGLContext() {
    if (m_bGLContextTried)
        return m_pGLContext.get();
    // Set before the attempt, so a failure is remembered as well: later calls return null without
    // trying again until Shutdown clears the flag.
    m_bGLContextTried = true;

    auto pSurface = std::make_unique<QOffscreenSurface>();
    pSurface->create();
    auto pContext = std::make_unique<QOpenGLContext>();
    // Sharing takes effect only if it is set before create.
    pContext->setShareContext(QOpenGLContext::globalShareContext());
    if (!pSurface->isValid() || !pContext->create() || !pContext->makeCurrent(pSurface.get())) {
        LogInfo("[System] Unable to create OpenGL context\n");
        return nullptr;
    }
    // Making it current was only a trial that context and surface work together; callers make it
    // current themselves. The members are filled only now, so a failed attempt leaves both null.
    pContext->doneCurrent();
    m_pGLSurface = std::move(pSurface);
    m_pGLContext = std::move(pContext);
    return m_pGLContext.get();
}

bool CQVRController::IsUserAdmin() {
    // The effective user id counts, so a program started by an ordinary user but running with
    // root's rights gives true.
    return geteuid() == 0;
}

void CQVRController::ScanUsbDevices() {
    // A headset that answers as one is not in its loader, whatever else is on the bus.
    const bool bHeadsetMayBeInLoader = m_eInitError != VRInitError_None && !IsHmdPresent();
    m_usbScan = CUsbRecoveryScan::Scan(bHeadsetMayBeInLoader);

    // Cleared first, so that a result from an earlier scan does not survive a lost connection or a
    // device found in its loader.
    m_bHeadsetUpdateForced = false;
    IVRSystem* pSystem = m_bConnected ? VRSystem() : nullptr;
    // A device that waits in its loader comes first: the forced update is not even read then.
    if (pSystem && !m_usbScan.AnyNeedsRecovery()) {
        ETrackedPropertyError eError = TrackedProp_Success;
        m_bHeadsetUpdateForced =
            pSystem->GetBoolTrackedDeviceProperty(
                k_unTrackedDeviceIndex_Hmd, Prop_Firmware_ForceUpdateRequired_Bool, &eError) &&
            eError == TrackedProp_Success;
    }
}
