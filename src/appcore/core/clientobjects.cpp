#include "appcore/core/clientobjects.h"

#include "appcore/services/remoteapplicationserver.h"
#include "tandril/applications.h"
#include "tandril/internal/appcoreinternal.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/registry/interfaceregistry.h"
#include "vrcore/environment.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

using namespace vr;

#define REGISTER(Interface, object) RegisterInterface<Interface>(Interface##_Version, &(object))

namespace {

EVRInitError Fail(const char* pchLine) {
    LogInfo("%s", pchLine);
    return VRInitError_Init_InstallationCorrupt;
}

/// The server knows a game that the store has started by a made-up key, until the store has
/// written its manifest.
void WaitForGoodAppKey(IVRApplications& applications) {
    constexpr int k_nAttempts = 21;
    constexpr uint32_t k_unRetryDelayMs = 100;

    if (GetEnvironmentVariableAsString("QuarnAppId").empty()) {
        LogInfo("Not looking for a good app key because Quarn didn't start this app\n");
        return;
    }
    if (IsServerAppKey()) {
        LogInfo("Not looking for a good app key because we were launched as a child of trackhub");
        return;
    }
    // The system's own programs have no manifest to wait for, whoever has started them.
    if (GetOwnAppKey().starts_with("tandril.component."))
        return;
    for (int nAttempt = 0; nAttempt < k_nAttempts; ++nAttempt) {
        if (!applications.GetApplicationBoolProperty(GetOwnAppKey().c_str(),
                                                     VRApplicationProperty_IsInstance_Bool)) {
            return;
        }
        ThreadSleep(k_unRetryDelayMs);
    }
    LogInfo("Timed out waiting for a good app key\n");
}

bool HasDeviceWith(IVRSystem& system, ETrackedDeviceProperty eProperty) {
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        if (system.GetBoolTrackedDeviceProperty(unDevice, eProperty))
            return true;
    }
    return false;
}

} // namespace

std::string GetOwnAppKey() {
    std::array<char, k_unMaxApplicationKeyLength> key{};
    if (IVRApplications* pApplications = vr_internal::VRApplications())
        pApplications->GetApplicationKeyForProcess(ProcessGetCurrentId(), key.data(), key.size());
    return std::string(StringFromBuffer(key));
}

CClientObjects::CClientObjects(IAppCoreInternal& root)
    : m_root(root), settings(connection, root),
      paths(
          properties, [this]() -> CIPCPipe& { return connection.GetConnectedPipe(); },
          [&root](const VREvent_t& event) { root.PostEvent(event); }),
      chaperone(connection, root, properties), system(connection, properties, root),
      input({connection, root, system, paths, properties, renderModels, localization}, resources),
      sceneMixer({compositorState, systemLayerState},
                 {system, system, system.GetPeers(), applications, connection, root}),
      overlays({COverlayBlock(systemLayerState), compositorState, messageOverlayState, system,
                sceneMixer, root}) {
    system.GetPeers().pOverlays = &overlays;
    chaperone.SetBoundsFade(&boundsFade);
    system.GetPeers().pSceneFrames = &sceneMixer.GetFrames();
    system.GetPeers().pCompositor = &sceneMixer;

    REGISTER(IVRSystem, system);
    REGISTER(ISceneMixerSystemInternal, system);
    REGISTER(IVRExtendedDisplay, system);
    REGISTER(IVRChaperone, chaperone);
    REGISTER(IVRChaperoneSetup, chaperone.GetSetup());
    REGISTER(IVRChaperoneInternal, chaperone);
    REGISTER(IVRSpatialAnchors, anchors);
    REGISTER(IVRQuarnPrivate, quarnPrivate);
    REGISTER(IVRMailbox, mailboxes);
    REGISTER(IVRSettings, settings);
    REGISTER(IVRSettingsInternal, settings);
    REGISTER(IVRDriverManager, driverManager);
    REGISTER(IVRResources, resources);
    REGISTER(ILocalizationManager, localization);
    REGISTER(IVRProperties, properties);
    REGISTER(IVRPropertiesInternal, properties);
    REGISTER(IVRPaths, paths);
    REGISTER(IVRRenderModels, renderModels);
    REGISTER(IVRRenderModelsInternal, renderModels);
    REGISTER(IVRIOBuffer, ioBuffers);
    REGISTER(IVRBlockQueue, blockQueues);
    REGISTER(IVRDebug, debug);
    REGISTER(ISceneMixer, sceneMixer);
    REGISTER(IVRIPCResourceManagerClient, sceneMixer.GetResourceManager());
    REGISTER(IVRApplications, applications);
    REGISTER(IVRApplicationsInternal, applications);
    REGISTER(IVROverlay, overlays);
    REGISTER(IVROverlayInternal, overlaysInternal);
    REGISTER(IVROverlayView, overlayViews);
    REGISTER(IVRNotifications, notifications);
    REGISTER(IVRNotificationsInternal, notifications);
    REGISTER(IVRScreenshots, screenshots);
    REGISTER(IVRTrackedCamera, trackedCamera);
    REGISTER(IVRTrackedCameraInternal, trackedCamera);
    REGISTER(IVRCameraPassthroughInternal, cameraPassthrough);
    REGISTER(IVRInput, input);
    REGISTER(IVRInputInternal, input);
    system.GetPeers().pInput = &input;
    system.GetPeers().pLegacyInput = &legacyInput;
}

EVRInitError CClientObjects::Start(const ClientIdentity_t& identity) {
    InitHighResTimer(connection.GetTrackingState().Lock()->nTimerStartTicks);

    for (const auto pfnStage : {&CClientObjects::StartSharedState, &CClientObjects::StartResources,
                                &CClientObjects::StartServices}) {
        if (const EVRInitError eError = GiveUpIfServerSilent((this->*pfnStage)()))
            return eError;
    }

    if (!system.Init())
        return VRInitError_IPC_SharedStateInitFailed;
    if (!trackedCamera.Init(&system))
        LogInfo("Unable to init the Tracked Camera system.\n");
    if (JsonGetBool(identity.startupInfo, "is_compositor"))
        system.RegisterAsSceneMixer();
    if (identity.eType == VRApplication_Scene) {
        input.StartScene();
        legacyInput.StartScene();
    }
    sceneSession.Follow(identity.eType);
    return GiveUpIfServerSilent(identity.eType == VRApplication_Utility
                                    ? VRInitError_None
                                    : StartDisplayClients(identity.eType));
}

EVRInitError CClientObjects::GiveUpIfServerSilent(EVRInitError eError) {
    if (connection.IsServerAnswering())
        return eError;
    LogInfo("Giving up the start because trackhub does not answer\n");
    return VRInitError_IPC_ConnectFailed;
}

EVRInitError CClientObjects::StartSharedState() {
    if (!webServerState.Init()) {
        LogWithLevel(LogLevel_Error, "Failed to init web server shared state\n");
        return VRInitError_Init_InstallationCorrupt;
    }
    if (!compositorState.Init() || !systemLayerState.Init())
        return VRInitError_IPC_SharedStateInitFailed;
    if (!properties.Init()) {
        LogWithLevel(LogLevel_Error, "Failed to init property manager\n");
        return VRInitError_Init_PropertyManagerInitFailed;
    }

    if (settings.Init())
        SetLogLevel(settings.GetInt32("lumetra", "loglevel"));
    else
        LogInfo("Unable to init settings manager\n");
    return VRInitError_None;
}

EVRInitError CClientObjects::StartResources() {
    if (!resources.SetSystemResourcePath(GetRuntimeResourcesPath()))
        return Fail("Unable to init resources\n");

    localization.SetLanguage(connection.GetLanguage());
    for (uint32_t unDriver = 0; unDriver < driverManager.GetDriverCount(); ++unDriver) {
        const std::string& sName = driverManager.GetDriverName(unDriver);
        resources.RegisterDriver(sName, driverManager.GetDriverInstallPath(unDriver));
        localization.LoadLocalizationIndex(sName);
    }
    localization.LoadStringTable("");

    if (!renderModels.Init(settings, resources, paths, &m_root))
        return Fail("Unable to init render model manager\n");
    return VRInitError_None;
}

EVRInitError CClientObjects::StartServices() {
    const auto destroyOnClose = [this](VROverlayHandle_t ulOverlay) {
        system.AddOverlayToDestroyOnClose(ulOverlay);
    };
    if (!applications.Init(GetRemoteApplicationServer(connection), destroyOnClose))
        return Fail("Unable to init applications.\n");
    WaitForGoodAppKey(applications);
    LogInfo("App key after connect message:%s\n", GetOwnAppKey().c_str());

    if (!chaperone.Init())
        return Fail("Unable to init (new) chaperone system\n");
    if (!anchors.Init())
        return Fail("Unable to init spatial anchor system\n");
    if (!messageOverlayState.Init())
        return Fail("Unable to init overlay manager system\n");
    if (!notifications.OpenReplyMailbox())
        return Fail("Unable to init notifications system\n");
    if (!quarnPrivate.Init())
        return Fail("Unable to init quarn private\n");

    if (const EVRInitError eError = paths.InitClientPathContainer()) {
        LogInfo("Unable to init path manager: %s\n", EVRInitErrorToString(eError));
        return eError;
    }
    if (!input.Init())
        return Fail("Unable to init input system\n");
    legacyInput.Init();
    return VRInitError_None;
}

EVRInitError CClientObjects::StartDisplayClients(EVRApplicationType eType) {
    if (HasDeviceWith(system, Prop_HasVirtualDisplayComponent_Bool)) {
        if (!virtualDisplay.emplace().Init())
            return VRInitError_IPC_SharedStateInitFailed;
        m_virtualDisplayRegistration.emplace(IVRVirtualDisplay_Version,
                                             static_cast<IVRVirtualDisplay*>(&*virtualDisplay));
    }
    if (HasDeviceWith(system, Prop_HasDriverDirectModeComponent_Bool)) {
        if (!driverDirect.emplace(connection).Init())
            return VRInitError_IPC_SharedStateInitFailed;
        m_driverDirectRegistration.emplace(IVRDriverDirectInternal_Version,
                                           static_cast<IVRDriverDirectInternal*>(&*driverDirect));
    }
    if (eType == VRApplication_OpenXRInstance)
        vr_internal::CacheDriverDirectInterface(CreateRegisteredInterface);
    return VRInitError_None;
}

void CClientObjects::Stop() {
    sceneSession.Withdraw();
    m_driverDirectRegistration.reset();
    m_virtualDisplayRegistration.reset();
    driverDirect.reset();
    virtualDisplay.reset();
    trackedCamera.Shutdown();
    notifications.Shutdown();
    overlays.Shutdown();
    input.Cleanup();
    renderModels.Shutdown();
    applications.Cleanup();
    system.Cleanup();
    quarnPrivate.Cleanup();
    anchors.Cleanup();
    chaperone.Cleanup();
    boundsFade.Forget();
    settings.Cleanup();
    mailboxes.Cleanup();
    connection.Cleanup();
    messageOverlayState.Close();
    systemLayerState.Close();
    compositorState.Close();
    webServerState.Close();
    driverManager.CleanupDrivers();
}

bool CClientObjects::HasHeadset() const {
    const auto pTracking = connection.GetTrackingState().Lock();
    return pTracking &&
           pTracking->devices[k_unTrackedDeviceIndex_Hmd].eClass == TrackedDeviceClass_HMD;
}
