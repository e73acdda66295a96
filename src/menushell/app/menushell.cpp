/*
 * Runs the dashboard from command line to exit code: a GPU check, the connection to the runtime,
 * then a loop of X events, worker frames and runtime events until m_bQuit is set. Each startup
 * step returns nothing to go on or an exit code to stop, and the destructor then releases what was
 * set up so far. Interfaces can be fetched only after the connection, and the capture library is
 * loaded only once the display is open. The quit event and a monitor change that finds a better
 * GPU both end the loop; the latter also sets m_bRestart, so that ShutDown starts a successor.
 */
#include "menushell/app/menushell.h"

#include "menushell/app/duplicationcheck.h"
#include "menushell/app/gpupreference.h"
#include "menushell/app/switches.h"
#include "os/process.h"
#include "tandril/controlpanel.h"
#include "tandril/events.h"
#include "tandril/internal/inputinternal.h"
#include "tandril/overlay.h"
#include "tandril/properties.h"
#include "tandril/scenemixer.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/assert.h"
#include "vrcore/log.h"
#include "vrcore/processlog.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"
#include "vrcore/version.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr char k_pchInstanceName[] = "menushell.exe";
constexpr char k_pchStartupInfo[] = R"({"is_system_process" : true })";
// Comes to 131072.
constexpr int64_t k_nLogSizeLimit = 128 << 10;
// Measuring three GPU preferences at up to 5 s each could use up all of this, so the waits for the
// children check in as they go.
constexpr float k_flWatchdogSeconds = 15.f;
/// While capturing, raw pointer motion must be seen promptly.
constexpr int k_nCapturePassMilliseconds = 2;
// About 30 passes a second. The runtime's events do not wake the wait, so this is also how long
// one of them, such as the quit event, may lie before it is polled.
constexpr int k_nIdlePassMilliseconds = 33;

// The version string is what the runtime is asked for; the name appears only in the error message.
struct RequiredInterface_t {
    const char* pchVersion;
    const char* pchName;
};
constexpr std::array k_requiredInterfaces = {
    RequiredInterface_t{vr::ISceneMixer_Version, "compositor"},
    RequiredInterface_t{vr::IVROverlay_Version, "overlay"},
    RequiredInterface_t{vr::IVRSettings_Version, "settings"},
};

/// What a monitor change is logged as.
struct MonitorChangeText_t {
    CXDesktopEvents::EMonitorChange eChange;
    const char* pchText;
};
// Searched by eChange. A change without a row here is still handled, but logged as unknown.
constexpr std::array k_monitorChangeTexts = {
    MonitorChangeText_t{CXDesktopEvents::EMonitorChange::Changed,
                        "DBT_DEVNODES_CHANGED: A device has been added to or removed from the "
                        "system."},
    MonitorChangeText_t{CXDesktopEvents::EMonitorChange::Arrival,
                        "DBT_DEVICEARRIVAL: A device or piece of media has been inserted and is "
                        "now available."},
    MonitorChangeText_t{CXDesktopEvents::EMonitorChange::Removal,
                        "DBT_DEVICEREMOVECOMPLETE: A device or piece of media has been removed."},
};

// Looked up again at each call rather than kept. Null when the runtime does not offer the
// interface, which callers must test for unless FetchRequiredInterfaces has just found it.
vr::IVRSettings* Settings() {
    return static_cast<vr::IVRSettings*>(
        vr::VR_GetGenericInterface(vr::IVRSettings_Version, nullptr));
}

} // namespace

CMenuShell::CMenuShell(std::string sExecutablePath, std::vector<std::string> arguments)
    : m_sExecutablePath(std::move(sExecutablePath)), m_arguments(std::move(arguments)) {}

CMenuShell::~CMenuShell() {
    // Capture threads use the connection, so they end first on every way out.
    if (IDeskView* pDeskView = m_deskView.Get())
        pDeskView->Shutdown();
    // Already false after ShutDown or a failed ConnectRuntime, which disconnect by themselves. It
    // is still true when a later startup step ended the process, for example with -3 for a missing
    // headset.
    if (m_bConnected)
        vr::VR_ShutdownInternal();
}

// Matches anywhere within an argument, so the leading dash of a switch matters:
// "-skip_duplication_gpu_check" does not contain "-duplication_gpu_check", because an underscore
// stands before "duplication" there. A new switch must not be contained in another one.
bool CMenuShell::HasSwitch(std::string_view svSwitch) const {
    return std::ranges::any_of(m_arguments, [svSwitch](const std::string& sArgument) {
        return sArgument.find(svSwitch) != std::string::npos;
    });
}

int CMenuShell::RealMain() {
    // Comes before the instance lock and the runtime connection: the measuring child runs while
    // its parent may hold both, and must neither be turned away nor connect. It also keeps a child
    // from starting children of its own.
    if (HasSwitch(k_svDuplicationGpuCheck))
        return RunDuplicationCheck();
    const CGpuPreference gpuPreference(m_sExecutablePath);
    if (!HasSwitch(k_svSkipDuplicationGpuCheck) && gpuPreference.CheckAndStoreBest())
        return StartNewInstance();
    // Reached when the stored preference is still the best, or in a restarted process that skips
    // the measurement. In the latter, this is where the newly stored choice takes effect.
    gpuPreference.RunOnStored();

    InitHighResTimer();
    m_instanceLock.emplace(k_pchInstanceName);
    // A restarted process goes on even when it is not the only instance, because the one that
    // started it from ShutDown still holds its lock at that moment.
    if (!m_instanceLock->IsOnlyInstance() && !HasSwitch(k_svSkipDuplicationGpuCheck))
        return 0;

    if (const std::optional<int> nExitCode = StartUp())
        return *nExitCode;
    RunMainLoop();
    return ShutDown();
}

std::optional<int> CMenuShell::StartUp() {
    GetProcessLog()->SetOwnsTerminal(true);
    if (GetProcessLog()->Init(true, "menushell", nullptr, false, k_nLogSizeLimit) !=
        vr::VRInitError_None)
        VR_ASSERT_FAILED("Failed to set up logging.");
    std::string sVersion;
    if (!GetRuntimeVersionWithBuild(sVersion))
        LogWithLevel(LogLevel_Warning, "Unable to read version file.\n");
    LogInfo("DU rododevoz (v%s) starting up\n", sVersion.c_str());

    if (std::optional<int> nExitCode = ConnectRuntime())
        return nExitCode;
    if (std::optional<int> nExitCode = FetchRequiredInterfaces())
        return nExitCode;
    if (std::optional<int> nExitCode = PrepareClientInterfaces())
        return nExitCode;

    // Must precede the first UseNewDesktop, which answers false as long as m_pDesktopEvents is
    // null.
    m_pDesktopEvents = CXDesktopEvents::Open();
    if (UseNewDesktop())
        if (std::optional<int> nExitCode = StartDesktopCapture())
            return nExitCode;

    // The main loop and its event handler use the forwarder and the worker without a test, so both
    // must exist before it begins.
    m_consoles.emplace();
    m_quarnWorker.emplace(nullptr);
    m_quarnWorker->RunFrame();

    if (vr::IVRSettings* pSettings = Settings();
        pSettings && pSettings->GetBool("lumetra", "startOverlayAppsFromDashboard"))
        if (vr::IVRControlPanel* pControlPanel = vr_internal::VRControlPanel())
            pControlPanel->StartAutolaunchOverlays();

    if (UseNewDesktop()) {
        m_bWatchingMonitors = m_pDesktopEvents->WatchMonitors();
        if (!m_bWatchingMonitors)
            LogWithLevel(LogLevel_Warning, "Failed to register for device notifications.\n");
        // The view is told to check against raw motion only when that motion will be reported to
        // OnRawPointerMotion. A failure here or in WatchMonitors is logged and does not stop the
        // start.
        if (m_pDesktopEvents->WatchRawPointer()) {
            LogInfo("Registered raw input devices successfully. Using hardware sanity checks for "
                    "physical mouse override.\n");
            m_deskView.Get()->EnableRawMouseChecks();
        } else {
            LogWithLevel(LogLevel_Warning,
                         "Failed to register raw input devices. Not using hardware sanity checks "
                         "for physical mouse override.\n");
        }
    }

    EnsureThreadWatchdogStarted();
    // Registered last, so that the steps above do not count against its limit, but before
    // RunMainLoop, which checks in through it at once.
    m_watchdog.emplace("Dashboard Main", k_flWatchdogSeconds);
    return std::nullopt;
}

// The first error is carried in eError and skips the steps after it, so that all failures leave
// through the one exit at the end. A runtime without IVRSystem, for example, gives
// InterfaceNotFound and exit code -2.
std::optional<int> CMenuShell::ConnectRuntime() {
    vr::EVRInitError eError = vr::VRInitError_None;
    vr::VR_InitInternal2(&eError, vr::VRApplication_Overlay, k_pchStartupInfo);
    ClearInterfaceContext();
    m_bConnected = true;
    if (!eError && !vr::VR_IsInterfaceVersionValid(vr::IVRSystem_Version))
        eError = vr::VRInitError_Init_InterfaceNotFound;
    if (!eError) {
        m_pSystem =
            static_cast<vr::IVRSystem*>(vr::VR_GetGenericInterface(vr::IVRSystem_Version, nullptr));
        eError = m_pSystem ? m_pSystem->SetClientSdkVersion(vr::k_unSdkVersionMajor,
                                                            vr::k_unSdkVersionMinor,
                                                            vr::k_unSdkVersionBuild)
                           : vr::VRInitError_Init_InterfaceNotFound;
        // The client library may have reported the same version for us already.
        if (eError == vr::VRInitError_Init_ClientVersionAlreadyProvided)
            eError = vr::VRInitError_None;
    }
    if (!eError)
        return std::nullopt;
    // Disconnects here and clears the flag, so that the destructor does not disconnect a second
    // time.
    vr::VR_ShutdownInternal();
    m_bConnected = false;
    LogWithLevel(LogLevel_Error, "VR_Init failed with %s\n", vr::VR_GetVRInitErrorAsSymbol(eError));
    return k_nExitNoRuntime;
}

// Stops at the first interface that is missing, so only that one is logged. The pointers are not
// kept; this only proves that they can be had.
std::optional<int> CMenuShell::FetchRequiredInterfaces() {
    for (const RequiredInterface_t& required : k_requiredInterfaces) {
        if (!vr::VR_GetGenericInterface(required.pchVersion, nullptr)) {
            LogWithLevel(LogLevel_Error, "Unable to initialize necessary Tandril interface (%s)\n",
                         required.pchName);
            return k_nExitMissingPart;
        }
    }
    // Needs no null test, since the loop above has just found the settings interface.
    SetLogLevel(Settings()->GetInt32("lumetra", "loglevel"));
    return std::nullopt;
}

std::optional<int> CMenuShell::PrepareClientInterfaces() {
    // Gives the context, which ConnectRuntime cleared, the function by which it looks up
    // interfaces.
    InitInterfaceContext(
        [](const char* pchVersion) { return vr::VR_GetGenericInterface(pchVersion, nullptr); },
        true);
    if (!vr_internal::VRMailbox())
        LogWithLevel(LogLevel_Warning,
                     "Unable to initialize necessary Tandril interface (mailbox)\n");
    vr::IVRProperties* pProperties = vr_internal::VRProperties();
    // An invalid container for the headset's device index counts as a missing headset and ends the
    // process, whereas a missing mailbox above is only warned about.
    if (!pProperties || pProperties->DeviceIndexToPropertyContainer(
                            vr::k_unTrackedDeviceIndex_Hmd) == vr::k_ulInvalidPropertyContainer) {
        LogWithLevel(LogLevel_Error, "Unable to get hmd property container\n");
        return k_nExitMissingPart;
    }
    if (vr::IVRInputInternal* pInput = vr_internal::VRInputInternal())
        pInput->SetLegacyInputAllowed(false);
    return std::nullopt;
}

// Evaluated anew in each pass of the main loop, so turning the setting off stops the event pump
// and brings back the 33 ms pass without a restart.
bool CMenuShell::UseNewDesktop() const {
    vr::IVRSettings* pSettings = Settings();
    return m_pDesktopEvents && m_pDesktopEvents->HasMonitorCapture() && pSettings &&
           pSettings->GetBool("dashboard", "useNewDesktop");
}

// Which library is loaded depends on whether the display can capture single windows.
std::optional<int> CMenuShell::StartDesktopCapture() {
    if (!m_deskView.Load(CDeskViewLibrary::ChooseName(m_pDesktopEvents->HasWindowCapture())))
        return k_nExitMissingPart;
    return std::nullopt;
}

void CMenuShell::RunMainLoop() {
    while (!m_bQuit) {
        m_watchdog->Checkin();
        int nPassMilliseconds = k_nIdlePassMilliseconds;
        // The library is loaded only during StartUp. If the setting is turned on later, there is
        // no view, and the loop stays at the idle pace.
        if (UseNewDesktop() && m_deskView.Get()) {
            nPassMilliseconds = k_nCapturePassMilliseconds;
            const CThreadWatchdogLocation location("Windows message pump.");
            PumpDesktopEvents();
        }
        {
            const CThreadWatchdogLocation location("Run Quarn Frame.");
            VR_TRACE_SCOPE("RealMain", "%s", "RunQuarnFrame");
            m_watchdog->Checkin();
            m_quarnWorker->RunFrame();
        }
        {
            const CThreadWatchdogLocation location("Process VR events.");
            VR_TRACE_SCOPE("RealMain", "%s", "ProcessVREvents");
            ProcessVREvents();
        }
        // Leaves without the wait, so that a quit is not held up by one more pass.
        if (m_bQuit)
            break;
        // Waits on the display too, so that its events are handled at once.
        const bool bDisplayUsable = m_pDesktopEvents && m_pDesktopEvents->HasMonitorCapture();
        // poll ignores an entry whose descriptor is negative, so without a usable display the call
        // is a plain sleep for the pass time.
        pollfd display{.fd = bDisplayUsable ? m_pDesktopEvents->Descriptor() : -1,
                       .events = POLLIN,
                       .revents = 0};
        poll(&display, 1, nPassMilliseconds);
    }
}

// Pump calls back into OnMonitorChange and OnRawPointerMotion of this object before it returns.
void CMenuShell::PumpDesktopEvents() {
    m_watchdog->Checkin();
    if (!m_pDesktopEvents->Pump(*this))
        LogWithLevel(LogLevel_Error, "Error encountered pumping Windows messages.\n");
}

// Empties the queue, checking in for each event so that a long queue does not trip the watchdog.
// Events behind a quit event are still handled, as only the main loop looks at m_bQuit.
void CMenuShell::ProcessVREvents() {
    vr::VREvent_t event{};
    while (m_pSystem->PollNextEvent(&event, sizeof(event))) {
        m_watchdog->Checkin();
        ProcessVREvent(event);
    }
}

// Apart from the trigger, the screenshot events carry a handle, and the manager decides whether it
// belongs to a request of its own.
void CMenuShell::ProcessVREvent(const vr::VREvent_t& event) {
    switch (event.eType) {
    case vr::VREvent_ConsoleOpened:
    case vr::VREvent_ConsoleClosed:
        m_consoles->ProcessEvent(event);
        break;
    case vr::VREvent_ScreenshotTriggered:
        m_screenshots.OnScreenshotTriggered();
        break;
    case vr::VREvent_ScreenshotTaken:
        m_screenshots.OnScreenshotTaken(event.data.screenshot.unHandle);
        break;
    case vr::VREvent_ScreenshotFailed:
        m_screenshots.OnScreenshotFailed(event.data.screenshot.unHandle);
        break;
    case vr::VREvent_SubmitScreenshotToDashboard:
        m_screenshots.OnScreenshotSubmitted(event.data.screenshot.unHandle);
        break;
    case vr::VREvent_Quit:
        m_bQuit = true;
        break;
    default:
        break;
    }
}

// The order matters: the disabled worker gets its last frame and the capture ends while the
// runtime is still connected. The watchdog registration goes before the watchdog itself is
// stopped, and a successor starts only after the disconnect.
int CMenuShell::ShutDown() {
    ThreadWatchdogSetProcessPhase("Shutdown.");
    m_watchdog->Checkin();
    m_quarnWorker->SetDisabled(true);
    m_quarnWorker->RunFrame();
    m_watchdog->Checkin();
    if (IDeskView* pDeskView = m_deskView.Get())
        pDeskView->Shutdown();
    m_watchdog->Checkin();
    vr::VR_ShutdownInternal();
    m_bConnected = false;
    m_watchdog.reset();
    StopThreadWatchdog();
    return m_bRestart ? StartNewInstance() : 0;
}

// Passes on none of this process's own arguments. The switch spares the new process a repeated
// measurement and lets it start beside this one; being detached, it can outlive it.
int CMenuShell::StartNewInstance() const {
    const bool bStarted = static_cast<bool>(os::CProcess::Spawn(
        {.arguments = {m_sExecutablePath, std::string(k_svSkipDuplicationGpuCheck)},
         .bDetached = true}));
    return bStarted ? 0 : k_nExitFailed;
}

void CMenuShell::OnMonitorChange(CXDesktopEvents::EMonitorChange eChange) {
    LogInfo("WM_DEVICECHANGE message recieved.\n");
    const auto text =
        std::ranges::find(k_monitorChangeTexts, eChange, &MonitorChangeText_t::eChange);
    LogInfo("%s\n",
            text != k_monitorChangeTexts.end() ? text->pchText : "Unknown device change message.");
    // Only an arrival or a removal is worth a measurement, which starts a child process for each
    // preference.
    if (eChange == CXDesktopEvents::EMonitorChange::Changed)
        return;
    LogInfo("Checking if GPU preference is still valid...\n");
    // The GPU is chosen before any device is made, so a better one needs a new process. The view
    // is not told of the change then, since it is about to be shut down.
    if (CGpuPreference(m_sExecutablePath).CheckAndStoreBest()) {
        LogInfo("Better GPU preference is available, scheduling restart.\n");
        m_bRestart = true;
        m_bQuit = true;
        return;
    }
    LogInfo("Sending device changed event.\n");
    m_deskView.Get()->OnDeviceChange();
}

// Motion that the view recognises as injected, by the extra information, is dropped, so that only
// the remaining motion counts as the physical mouse.
void CMenuShell::OnRawPointerMotion(int32_t nDeltaX, int32_t nDeltaY, uint32_t unExtraInformation) {
    IDeskView* pDeskView = m_deskView.Get();
    if (!pDeskView->IsInjectedInput(unExtraInformation))
        pDeskView->OnRawMouseMove(nDeltaX, nDeltaY);
}
