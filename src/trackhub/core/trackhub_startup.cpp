#include "trackhub/core/trackhub.h"

#include "trackhub/drivers/anchors/vrdriverspatialanchors.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/registry/interfaceregistry.h"
#include "vrcommon/resources/firmwaremanifest.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"

using namespace vr;

CTrackHub::CTrackHub(ServerOptions_t options)
    : m_options(std::move(options)),
      m_devices({m_drivers, m_settings, m_properties, m_paths, m_events, m_trackingSharedState},
                *this, *this),
      m_connections(m_mailboxes,
                    {.registerHandlers = std::bind_front(&CTrackHub::RegisterHandlers, this),
                     .onClosed = [this](const ClientPtr& pClient) { m_admission.Dismiss(pClient); },
                     .onServed = [this] { m_events.WakeMainLoop(); }}) {
    m_clients.AddListener(m_applications);
    m_clients.AddListener(m_dashboardWatchdog);
    m_clients.AddListener(m_webHelperWatchdog);
    m_clients.AddListener(*this);
    m_clients.AddListener(m_lifetime);
    m_clients.AddListener(m_input);
    m_clients.AddListener(m_web);
    RegisterInterfaces();
}

CTrackHub::~CTrackHub() {
    m_lifetime.QuitAllProcesses();
    m_service.DismissService();
    {
        // Each connection's thread has a watchdog of its own.
        const CThreadWatchdogSuspension suspension;
        m_connections.Stop();
    }
    m_web.StopServing(); // Its store client channel follows the audio devices.
    m_store.Stop();
    m_audioEvents.reset();
    m_remotePerfStats.reset();
    m_devices.Shutdown();
    m_properties.SetChangeListener(nullptr);
    m_renderModels.Shutdown();
    m_applicationsForDrivers.Cleanup();
    m_web.Shutdown();
    ClearInterfaceContext();
    ShutdownSharedResourceNamespace();
}

void CTrackHub::RegisterInterfaces() {
#define REGISTER(Interface, object) RegisterInterface<Interface>(Interface##_Version, &(object))
    REGISTER(IVRSettings, m_settings);
    REGISTER(IVRProperties, m_properties);
    REGISTER(IVRPropertiesInternal, m_properties);
    REGISTER(IVRMCStore, m_mcStore);
    REGISTER(IVRDriverManager, m_drivers);
    REGISTER(IVRResources, m_resources);
    REGISTER(IVRPaths, m_paths);
    REGISTER(IVRRenderModels, m_renderModels);
    REGISTER(IVRRenderModelsInternal, m_renderModels);
    REGISTER(IVRIOBuffer, m_ioBuffers);
    REGISTER(IVRMailbox, m_mailboxes);
    REGISTER(IVRSettingsInternal, m_settings);
    REGISTER(ITrackHubInternal, *this);
    REGISTER(IVRPathsInternal, m_paths);
    REGISTER(IVRBlockQueue, m_blockQueues);
    REGISTER(IVRApplications, m_applicationsForDrivers);
    REGISTER(IVRChaperoneSetup, m_chaperone.GetSetup());
    REGISTER(IVRChaperoneServerDriver, m_chaperone);
    REGISTER(ILocalizationManager, m_web.GetLocalization());
#undef REGISTER
    InitInterfaceContext(CreateRegisteredInterface, true);
}

EVRInitError CTrackHub::Init() {
    struct Stage_t {
        const char* pchName;
        EVRInitError (CTrackHub::*pfnInit)();
    };
    static constexpr Stage_t k_stages[] = {
        {"Property manager", &CTrackHub::InitProperties},
        {"Driver manager", &CTrackHub::InitDrivers},
        {"Shared state", &CTrackHub::InitSharedState},
        {"Settings", &CTrackHub::InitSettings},
        {"Path Manager", &CTrackHub::InitPaths},
        {"Safe mode", &CTrackHub::InitSafeMode},
        {"Play area", &CTrackHub::InitPlayArea},
        {"Application manager", &CTrackHub::InitApplications},
        {"Render models", &CTrackHub::InitRenderModels},
        {"Input server", &CTrackHub::InitInput},
        {"Web interface", &CTrackHub::InitWebInterface},
        {"Pipe listener", &CTrackHub::InitConnections},
        {"Outside links", &CTrackHub::InitOutsideLinks},
    };
    for (const Stage_t& stage : k_stages) {
        if (const EVRInitError eError = (this->*stage.pfnInit)()) {
            LogWithLevel(LogLevel_Error, "[Init] %s failed with %s\n", stage.pchName,
                         EVRInitErrorToString(eError));
            return eError;
        }
    }
    return VRInitError_None;
}

EVRInitError CTrackHub::InitProperties() {
    if (!InitSharedResourceNamespace())
        return VRInitError_IPC_NamespaceUnavailable;
    if (!m_properties.Init())
        return VRInitError_Init_PropertyManagerInitFailed;
    m_properties.SetChangeListener(&m_devices);
    return VRInitError_None;
}

EVRInitError CTrackHub::InitDrivers() {
    m_resources.SetSystemResourcePath(GetRuntimeResourcesPath());
    if (const EVRInitError eError = m_drivers.Init(&m_properties)) {
        LogWithLevel(LogLevel_Error, "[Init] Driver manager failed to init (%d)\n", eError);
        return eError;
    }
    for (const SettingsDriver_t& driver : m_drivers.GetSettingsDrivers())
        m_resources.RegisterDriver(driver.sName, driver.sInstallPath);
    GetFirmwareManifest()->Load(&m_drivers, &m_resources);
    return VRInitError_None;
}

EVRInitError CTrackHub::InitSharedState() {
    if (!m_trackingSharedState.Init()) {
        LogInfo("m_trackingSharedState.BInit(...) failed. Returning "
                "VRInitError_IPC_SharedStateInitFailed\n");
        return VRInitError_IPC_SharedStateInitFailed;
    }
    m_trackingSharedState.Lock()->Reset(GetTimerStartTicks());
    if (!m_compositorState.Init() || !m_events.Init() || !m_cameraPassthroughState.Init() ||
        !InitSpatialAnchorsSharedState(m_anchorsState, m_properties))
        return VRInitError_IPC_SharedStateInitFailed;
    InitCompositorSharedState(*m_compositorState.Lock());
    m_bTrackingStateReady = true;
    return VRInitError_None;
}

EVRInitError CTrackHub::InitSettings() {
    if (m_settings.Init(m_drivers.GetSettingsDrivers(), true) != VRSettingsError_None)
        return VRInitError_Init_SettingsInitFailed;
    ApplySettings();
    return VRInitError_None;
}

EVRInitError CTrackHub::InitPaths() {
    if (const EVRInitError eError = m_paths.Init(m_events.GetPoster()))
        return eError;
    CDevicePaths::AddAliasRoots(m_paths);
    return VRInitError_None;
}

EVRInitError CTrackHub::InitSafeMode() {
    if (m_options.bSafeMode || m_settings.GetBool("lumetra", "enableSafeMode")) {
        LogWithLevel(LogLevel_Warning, "Starting in safe mode\n");
        m_settings.SetBool("lumetra", "enableSafeMode", false);
        m_drivers.BlockDriversForSafeMode(&m_settings);
    }
    CPathAccessor(&m_paths).Set(k_ulRootPathContainer, "/safe_mode/enabled",
                                m_drivers.AnyDriverBlockedBySafeMode());
    return VRInitError_None;
}

EVRInitError CTrackHub::InitPlayArea() {
    m_chaperone.Init(m_options.sConfigFolder, m_events.GetPoster());
    return VRInitError_None;
}

EVRInitError CTrackHub::InitApplications() {
    return m_applications.Init() && m_applicationsForDrivers.Init(m_applications)
               ? VRInitError_None
               : VRInitError_Init_AppInfoInitFailed;
}

EVRInitError CTrackHub::InitRenderModels() {
    return m_renderModels.Init(m_settings, m_resources, m_paths, nullptr)
               ? VRInitError_None
               : VRInitError_Init_Internal;
}

EVRInitError CTrackHub::InitInput() {
    m_input.AddListener(*this);
    m_input.GetTasks().SetWakeWorker([this] { m_store.WakeWorker(); });
    return m_input.Init();
}

EVRInitError CTrackHub::InitWebInterface() {
    return m_web.Init(m_drivers.GetSettingsDrivers());
}

EVRInitError CTrackHub::InitConnections() {
    return m_connections.Start() ? VRInitError_None : VRInitError_IPC_ServerInitFailed;
}

/// The system runs without any of these.
EVRInitError CTrackHub::InitOutsideLinks() {
    m_store.Start(m_options.bWaitForStatusPanel);
    m_audioEvents.emplace(m_events);
    m_remotePerfStats.emplace(true, &m_compositorState,
                              m_compositorState.GetUnlocked()->frameTimings);

    const CThreadWatchdogSuspension suspension;
    if (const EVRInitError eError = m_service.StartService())
        LogInfo("Going on without the helper service: %s\n", EVRInitErrorToString(eError));
    return VRInitError_None;
}
