/*
 * Brings up the outside maker's runtime on its own thread and drives its headset and child devices
 * frame by frame. Init fetches the server's interfaces, takes a first look at the service and
 * starts InitThread, which waits for the headset, initializes the runtime, opens a session and
 * publishes the devices. RunFrame does nothing until m_pPublishedHmd is set; then it forwards
 * events, runs the devices and rebuilds a failed session. m_mutex guards the detection result, the
 * thread flags and the error device list. Cleanup joins the thread before it tears down what the
 * thread built.
 */
#include "drivers/halden/serverdriverhalden.h"

#include "drivers/halden/ovrruntime.h"
#include "drivers/halden/runtimelogcollector.h"
#include "drivers/halden/runtimesearch.h"

#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/driverlog/driverlogrelay.h"
#include "vrcore/environment.h"
#include "vrcore/strings.h"
#include "vrcore/thread.h"
#include "vrcore/version.h"

#include "os/library.h"
#include "os/names.h"
#include "os/system.h"

#include "tandril/drivermanager.h"
#include "tandril/internal/trackhubinternal.h"

namespace {

// Handed to ReportAssert as a fixed source position in place of __FILE__ and __LINE__, so edits to
// this file do not shift it.
constexpr char k_pchAssertFile[] = "src/drivers/halden/driver_halden";
constexpr uint32_t k_unBadInstallAssertLine = 396;
constexpr char k_pchInjectorModule[] = "VirtualDesktop.Injector64.dll";

// The log callback goes in with the parameters, so lines that the runtime logs while
// ovr_Initialize itself is failing already reach the collector.
OvrInitParams_t MakeInitParams() {
    return OvrInitParams_t{.unFlags = OvrInit_FocusAware,
                           .unRequestedMinorVersion = 0,
                           .pfnLogCallback = &CRuntimeLogCollector::OnRuntimeLog,
                           .uUserData = 0,
                           .unConnectionTimeoutMs = 0};
}

/// The runtime's own text for the failure, when it is about that failure.
std::optional<std::string> LastErrorTextFor(OvrResult_t nFailure) {
    const LibOvrApi_t* pApi = OvrApi();
    if (!pApi)
        return std::nullopt;
    OvrErrorInfo_t info{};
    pApi->ovr_GetLastErrorInfo(&info);
    // The runtime keeps only its last error, which may stem from another call; a text with a
    // different code would mislead in the log.
    if (info.nResult != nFailure)
        return std::nullopt;
    // Ends the text inside the buffer, so building the string cannot read past it.
    info.achErrorString[sizeof(info.achErrorString) - 1] = 0;
    return std::string(info.achErrorString);
}

// A failed load returns at once, so OvrApi() is dereferenced only after a load that succeeded.
OvrResult_t InitializeOnce() {
    if (const OvrResult_t nLoad = GetOvrRuntime().Load(); OvrFailed(nLoad))
        return nLoad;
    const OvrInitParams_t params = MakeInitParams();
    return OvrApi()->ovr_Initialize(&params);
}

// Failures that concern the library file itself. Only for these does InitializeRuntime look for
// the library in another folder.
bool IsLibraryFailure(OvrResult_t nResult) {
    return nResult == OvrError_LibLoad || nResult == OvrError_LibSymbols ||
           nResult == OvrError_LibBinding;
}

} // namespace

// Fails only when the interfaces are missing. A headset that cannot be started still gives
// VRInitError_None and shows up as an error device instead.
vr::EVRInitError CServerDriver_Halden::Init(vr::IVRDriverContext* pContext) {
    m_bQuitRequested = false;
    m_bRestartRequested = false;
    if (!m_interfaces.Fetch(pContext))
        return vr::VRInitError_Init_InterfaceNotFound;

    InitDriverLog(m_interfaces.pLog);
    CRuntimeLogCollector::Get().SetDriverLog(m_interfaces.pLog);
    DriverLogf("version %s\n", GetRuntimeVersionString().c_str());
    InitInterfaceContext(
        [pContext](const char* pchVersion) { return pContext->GetGenericInterface(pchVersion); },
        true);

    // The USB check works without the service, so the two answers together tell "nothing attached"
    // from "attached, but the service is not running or does not see it".
    const bool bAttached = IsHeadsetAttached();
    const OvrDetectResult_t detection = DetectOvrService();
    {
        const std::lock_guard lock(m_mutex);
        m_detection = detection;
        m_bStopping = false;
        m_bInitFinished = false;
    }
    if (bAttached && !detection.bServiceRunning) {
        DriverLog("Oculus device attached but the Oculus service is uninstalled or not running.");
        AddErrorDevice(k_pchUnableToConnectSerial,
                       vr::VRInitError_VendorSpecific_UnableToConnectToOculusRuntime);
    } else if (bAttached && !detection.bHmdConnected) {
        DriverLog("Oculus device attached but Oculus service does not report it. The Oculus link "
                  "has probably not been manually enabled.");
        AddErrorDevice(k_pchLinkNotEnabledSerial,
                       vr::VRInitError_VendorSpecific_OculusLinkNotEnabled);
    }

    // Joined by Cleanup, or by a second Init that came without one.
    if (m_initThread.joinable())
        m_initThread.join();
    m_initThread = std::thread([this] { InitThread(); });

    // Waits only when the first detection found both service and headset; otherwise InitThread may
    // poll for as long as the server runs. On a timeout the thread is left running and may still
    // publish the headset later.
    std::unique_lock lock(m_mutex);
    if (m_detection.bServiceRunning && m_detection.bHmdConnected &&
        !m_changed.wait_until(lock, std::chrono::steady_clock::now() + k_initializeTimeout,
                              [this] { return m_bInitFinished; })) {
        // AddErrorDevice takes the same non-recursive mutex, so holding it here would deadlock.
        lock.unlock();
        DriverLog("Timeout calling ovr_Initialize");
        AddErrorDevice(k_pchUnableToConnectSerial,
                       vr::VRInitError_VendorSpecific_UnableToConnectToOculusRuntime);
    }
    return vr::VRInitError_None;
}

CServerDriver_Halden::~CServerDriver_Halden() {
    // Destroying a std::thread that is still joinable would end the process.
    StopInitThread();
}

void CServerDriver_Halden::StopInitThread() {
    {
        // Set under the mutex so that WaitForHeadset cannot miss the change between testing
        // m_bStopping and going to sleep.
        const std::lock_guard lock(m_mutex);
        m_bStopping = true;
    }
    m_changed.notify_all();
    if (m_initThread.joinable())
        m_initThread.join();
}

void CServerDriver_Halden::Cleanup() {
    // Comes first because the init thread creates the devices and may itself call ShutDownDevices;
    // once it is joined, nothing else here builds or destroys them.
    StopInitThread();
    ShutDownDevices();
    CleanupDriverLog();
    m_interfaces = {};
}

void CServerDriver_Halden::RunFrame() {
    // The init thread stores this pointer after m_pChildDevices, so a non-null value means that
    // both can be used below.
    if (!m_pPublishedHmd)
        return;
    vr::VREvent_t event{};
    if (vr::ITrackHubDriverHost* pHost = Host()) {
        // Events are drained before the session check, so they are still handled while the session
        // is down.
        while (pHost->PollNextEvent(&event, sizeof(event)))
            m_pChildDevices->HandleServerEvent(event);
    }
    m_state.UpdateSessionStatus();
    if (!m_state.IsSessionReady()) {
        CheckFailureState();
        return;
    }
    m_pPublishedHmd.load()->RunFrame();
    m_pChildDevices->Update();
    m_pChildDevices->RunFrame();
}

// Runs on each frame without a ready session. A quit request ends all recovery; otherwise one
// frame destroys the old session and later frames try to create a new one.
void CServerDriver_Halden::CheckFailureState() {
    if (m_state.IsQuitRequested()) {
        // std::exchange returns the old value, so the event is raised on the first such frame
        // only.
        if (!std::exchange(m_bQuitRequested, true)) {
            DriverLog("Oculus driver requested quit.");
            RaiseEvent(vr::VREvent_DriverRequestedQuit);
        }
        return;
    }
    // Asked once per failure, as marked in m_state. A duration of exactly 5000 ms does not count
    // yet; 5001 ms does.
    if (m_state.GetFailedDurationMs() > k_nReconnectAfterMs && !m_state.IsReconnectRequested()) {
        DriverLogf("Oculus API has been in a failure state for at least %d ms, requesting "
                   "disconnect/reconnect.",
                   k_nReconnectAfterMs);
        m_state.MarkReconnectRequested();
        RaiseEvent(vr::VREvent_Compositor_RequestDisconnectReconnect);
    }
    if (m_state.HasSession()) {
        // The runtime's chains belong to the session; the compositor makes new sets once the
        // display is back.
        if (COculusHmdLatest* pHmd = m_pPublishedHmd)
            pHmd->DestroyAllSwapTextureSetsOfAllProcesses();
        // The rebuild is left to a later frame: with no session to find, the next frame that is
        // not ready goes on to RecreateSession.
        m_state.DestroySession();
        return;
    }
    RecreateSession();
}

void CServerDriver_Halden::RecreateSession() {
    const vr::EVRInitError eResult = m_state.CreateSession();
    if (eResult == vr::VRInitError_Init_BadLuid) {
        // The server restarts the system once it is asked; asking on every frame only queues the
        // same question again.
        if (!m_bQuitRequested && !std::exchange(m_bRestartRequested, true)) {
            DriverLog("Oculus driver requires restart for bad LUID.\n");
            if (vr::ITrackHubDriverHost* pHost = Host())
                pHost->RestartRequest("#oculus_requested_quit", nullptr, nullptr, nullptr);
        }
        return;
    }
    // Any other failure is dropped silently, as CheckFailureState comes back here on the next
    // frame that is not ready.
    if (eResult != vr::VRInitError_None)
        return;
    // A session came up on this adapter, so a later bad LUID may ask for a restart again.
    m_bRestartRequested = false;
    // Reads the new session's state before deciding on events: the compositor is told to drop its
    // old texture sets and that the display is back only if the display is really there.
    m_state.UpdateSessionStatus();
    if (!m_state.IsQuitRequested() && !m_state.IsDisplayLost()) {
        RaiseEvent(vr::VREvent_InvalidateSwapTextureSets);
        RaiseEvent(vr::VREvent_Compositor_DisplayReconnected);
    } else if (m_state.IsDisplayLost()) {
        DriverLog("Oculus session was recreated but display is still lost.\n");
    }
}

void CServerDriver_Halden::RaiseEvent(vr::EVREventType eType) {
    if (vr::ITrackHubDriverHost* pHost = Host())
        pHost->VendorSpecificEvent(vr::k_unTrackedDeviceIndex_Hmd, eType, {}, 0.0);
}

vr::ITrackHubDriverHost* CServerDriver_Halden::Host() {
    // Fetched on first need and tried again on each call while it is null. Without a context the
    // result stays null, so callers check it.
    if (!m_interfaces.pHost && m_interfaces.pContext) {
        m_interfaces.pHost = static_cast<vr::ITrackHubDriverHost*>(
            m_interfaces.pContext->GetGenericInterface(vr::ITrackHubDriverHost_Version));
    }
    return m_interfaces.pHost;
}

vr::IVRProperties* CServerDriver_Halden::Properties() {
    if (!m_interfaces.pProperties && m_interfaces.pContext) {
        m_interfaces.pProperties = static_cast<vr::IVRProperties*>(
            m_interfaces.pContext->GetGenericInterface(vr::IVRProperties_Version));
    }
    return m_interfaces.pProperties;
}

bool CServerDriver_Halden::IsHeadsetAttached() {
    for (const uint16_t usProductId : k_rgusProductIds) {
        if (os::IsUsbDevicePresent(k_usVendorId, usProductId))
            return true;
    }
    return false;
}

void CServerDriver_Halden::AddErrorDevice(const char* pchSerial, vr::EVRInitError eError) {
    CErrorTrackedDevice* pDevice = nullptr;
    {
        // The lock covers the list alone, because Init and the init thread can both add to it; the
        // server is called after its release. The device is held by unique_ptr, so its address
        // stays the same when the vector grows.
        const std::lock_guard lock(m_mutex);
        pDevice = m_errorDevices.emplace_back(std::make_unique<CErrorTrackedDevice>(eError)).get();
    }
    if (vr::ITrackHubDriverHost* pHost = Host())
        pHost->TrackedDeviceAdded(pchSerial, vr::TrackedDeviceClass_HMD, pDevice);
}

void CServerDriver_Halden::InitThread() {
    SetThreadNameForDebugger("OVRInitThread");
    const vr::EVRInitError eResult = StartRuntime();
    if (eResult != vr::VRInitError_None) {
        // Init_HmdNotFound means that the wait was stopped or another driver has the headset,
        // which is no failure to show to the user.
        if (eResult != vr::VRInitError_Init_HmdNotFound)
            AddErrorDevice(k_pchLinkNotEnabledSerial, eResult);
        // Releases the session and the runtime that a partly successful start may have left
        // behind.
        ShutDownDevices();
    }
    {
        const std::lock_guard lock(m_mutex);
        // Set after success and failure alike, so Init stops waiting as soon as the outcome is
        // known.
        m_bInitFinished = true;
    }
    m_changed.notify_all();
}

// The steps build on each other: a session needs an initialized runtime, and the headset needs a
// session. The first error ends the start, and InitThread undoes what was done.
vr::EVRInitError CServerDriver_Halden::StartRuntime() {
    if (const vr::EVRInitError eWait = WaitForHeadset(); eWait != vr::VRInitError_None)
        return eWait;
    if (const vr::EVRInitError eStart = InitializeRuntime(); eStart != vr::VRInitError_None)
        return eStart;
    // The collected lines serve only ReportBadInstall, which can no longer be reached once the
    // runtime is initialized.
    CRuntimeLogCollector::Get().StopCollecting();
    if (const vr::EVRInitError eSession = m_state.CreateSession(); eSession != vr::VRInitError_None)
        return eSession;
    return PublishHeadset();
}

vr::EVRInitError CServerDriver_Halden::PublishHeadset() {
    auto pHmd = std::make_unique<COculusHmdLatest>(m_state, m_interfaces.pContext);
    if (!pHmd->InitHeadsetDisplay()) {
        DriverLog("Failed to initialized Oculus device\n");
        return vr::VRInitError_Driver_Failed;
    }
    DriverLogf("Initialized Oculus device %s\n", pHmd->GetSerialNumber().c_str());
    // Stored only after the display came up; on the failure return above, the local pointer
    // destroys the headset and the members stay untouched.
    m_pHmd = std::move(pHmd);
    m_pChildDevices = std::make_unique<COculusChildDevices>(
        m_state,
        OculusDeviceHost_t{
            .pHost = Host(), .pProperties = Properties(), .pInput = m_interfaces.pInput},
        m_interfaces.pResources, m_pHmd->GetSerialNumber());
    // Must follow the creation of m_pChildDevices, since RunFrame may use both as soon as it sees
    // this pointer.
    m_pPublishedHmd = m_pHmd.get();
    if (vr::ITrackHubDriverHost* pHost = Host())
        pHost->TrackedDeviceAdded(m_pHmd->GetSerialNumber().c_str(), vr::TrackedDeviceClass_HMD,
                                  m_pHmd.get());
    return vr::VRInitError_None;
}

vr::EVRInitError CServerDriver_Halden::WaitForHeadset() {
    std::unique_lock lock(m_mutex);
    while (!m_detection.bServiceRunning || !m_detection.bHmdConnected) {
        if (m_bStopping)
            return vr::VRInitError_Init_HmdNotFound;
        // The mutex is released around the property query here and the service detection below, so
        // Init and StopInitThread are not held up by them.
        lock.unlock();
        if (IsHeadsetProvidedByAnotherDriver())
            return vr::VRInitError_Init_HmdNotFound;
        lock.lock();
        // Returns true only when stopping; false means that a full second passed and it is time to
        // detect again.
        if (m_changed.wait_for(lock, k_detectionPeriod, [this] { return m_bStopping; }))
            return vr::VRInitError_Init_HmdNotFound;
        lock.unlock();
        const OvrDetectResult_t detection = DetectOvrService();
        lock.lock();
        m_detection = detection;
    }
    return vr::VRInitError_None;
}

bool CServerDriver_Halden::IsHeadsetProvidedByAnotherDriver() {
    // Device index 0 is the headset's slot, so a device of class HMD there means that the place is
    // taken and waiting on is pointless.
    const vr::CPropertyAccessor properties(Properties());
    const auto nClass = properties.TryGet<int32_t>(
        properties.TrackedDeviceToPropertyContainer(vr::k_unTrackedDeviceIndex_Hmd),
        vr::Prop_DeviceClass_Int32);
    return nClass == vr::TrackedDeviceClass_HMD;
}

vr::EVRInitError CServerDriver_Halden::InitializeRuntime() {
    const OvrResult_t nResult = InitializeOnce();
    if (!OvrFailed(nResult))
        return vr::VRInitError_None;
    if (const auto sText = LastErrorTextFor(nResult))
        DriverLogf("ovr_Initialize failed with ovrErrorType %d - %s\n", nResult, sText->c_str());
    else
        DriverLogf("ovr_Initialize failed with ovrErrorType %d\n", nResult);
    // An outdated runtime gets its own error, because the library was found and searching other
    // folders would not help.
    if (nResult == OvrError_LibVersion)
        return vr::VRInitError_Driver_RuntimeOutOfDate;
    if (!IsLibraryFailure(nResult))
        return vr::VRInitError_Driver_Failed;
    return RetryFromSearchedFolder(nResult);
}

vr::EVRInitError CServerDriver_Halden::RetryFromSearchedFolder(OvrResult_t nFailure) {
    const std::string sPath = GetEnvironmentVariableAsString("PATH");
    const std::optional<std::string> sFolder = FindRuntimeFolder(sPath, GetOvrRuntimeFileName());
    // If the folder already stands at the front of PATH, putting it there again would change
    // nothing, so the first failure is reported without a second attempt.
    if (!sFolder || sPath.starts_with(*sFolder))
        return ReportBadInstall(nFailure);
    // The folder goes in front so that it is searched first: with the file in /b, "/a:/b" becomes
    // "/b:/a:/b". An empty PATH becomes the folder alone, without a trailing ':' that would add an
    // empty element. The change holds for the whole process.
    SetEnvironmentVariableAsString("PATH", sPath.empty() ? *sFolder : *sFolder + ":" + sPath);
    const OvrResult_t nRetry = InitializeOnce();
    if (!OvrFailed(nRetry))
        return vr::VRInitError_None;
    DriverLogf("ovr_Initialize second attempt failed with ovrErrorType %d - %s\n", nRetry,
               LastErrorTextFor(nRetry).value_or("").c_str());
    return ReportBadInstall(nRetry);
}

// Writes out the runtime lines gathered during the failed attempts, then sends the server one line
// with the result code. The return value is the same for every failure.
vr::EVRInitError CServerDriver_Halden::ReportBadInstall(OvrResult_t nFailure) {
    for (const std::string& sMessage : CRuntimeLogCollector::Get().TakeCollectedMessages())
        DriverLogf("ovr_Initialize: %s\n", sMessage.c_str());
    std::string sText =
        "VRInitError_VendorSpecific_OculusRuntimeBadInstall " + std::to_string(nFailure);
    // Notes whether this module is loaded in the process, so that such reports can be told apart.
    if (os::CLibrary::FindLoaded(os::MapPlatformName(k_pchInjectorModule)))
        sText += " w/ VirtualDesktop.Injector64.dll";
    if (vr::ITrackHubInternal* pServer = vr_internal::TrackHubInternal())
        pServer->ReportAssert(k_pchAssertFile, k_unBadInstallAssertLine, false, sText.c_str());
    return vr::VRInitError_VendorSpecific_OculusRuntimeBadInstall;
}

// Undoes the start in reverse: the pointer is cleared so that RunFrame stops, then child devices,
// headset, session and runtime go. The log is detached last, so lines from ovr_Shutdown can still
// be written. It copes with a start that got only part of the way, and with a second call after
// InitThread has already cleaned up.
void CServerDriver_Halden::ShutDownDevices() {
    if (m_pHmd) {
        m_pPublishedHmd = nullptr;
        m_pChildDevices.reset();
        m_pHmd->Deactivate();
        m_pHmd->Shutdown();
        m_pHmd.reset();
    }
    m_state.DestroySession();
    if (const LibOvrApi_t* pApi = OvrApi())
        pApi->ovr_Shutdown();
    CRuntimeLogCollector::Get().SetDriverLog(nullptr);
}
