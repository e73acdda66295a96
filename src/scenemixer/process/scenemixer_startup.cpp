/*
 * Brings the compositor up. Init runs a fixed list of stages and stops at the first that returns
 * an error, which it reports to the system if that can be reached. Later stages build on earlier
 * ones: the server connection gives settings and interfaces, the shared blocks give the clock and
 * events, the plug-ins and output device come next, and the frame sources, render thread and
 * client listener close the list. Once all have passed, the mirror window is placed and, in the
 * distort personality, a separate system layer process is launched.
 */
#include "scenemixer/process/scenemixer.h"

#include "scenemixer/camera/cameraroomview.h"
#include "scenemixer/context/compositorsettings.h"
#include "scenemixer/frameloop/framemanager.h"
#include "scenemixer/frameloop/hmddistort.h"
#include "scenemixer/frameloop/renderthread.h"
#include "scenemixer/mirror/hmdwindow.h"
#include "scenemixer/output/graphicsdevice.h"
#include "scenemixer/process/clientconnections.h"
#include "scenemixer/process/debugcommands.h"
#include "scenemixer/systemlayer/systemlayer.h"
#include "tandril/tandril_api.h"
#include "vrcommon/hostsystem/audiodevices.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"
#include "vrcore/version.h"

using namespace vr;

namespace {

constexpr EVRInitError k_eInitFailed = VRInitError_IPC_CompositorInitFailed;

const char* GetPersonalityName(ECompositorPersonality ePersonality) {
    return ePersonality == CompositorPersonality_Mixed     ? "Mixed"
           : ePersonality == CompositorPersonality_Distort ? "Distort"
                                                           : "Unknown";
}

// Goes to VR_Init as compact JSON that describes this process to the system.
std::string MakeInitInfo(ECompositorPersonality ePersonality) {
    Json::Value info;
    info["is_system_process"] = true;
    info["is_compositor"] = true;
    info["compositor_personality"] = GetPersonalityName(ePersonality);
    info["log_file_name"] = "appcore_scenemixer";
    info["short_name"] = "scenemixer";
    return Json_ToCompactString(info);
}

// Returns the error it was given, so that a stage can log and leave in one statement; without one
// it gives the general compositor failure.
EVRInitError Fail(const char* pchWhat, EVRInitError eError = k_eInitFailed) {
    LogInfo("Failed to %s\n", pchWhat);
    return eError;
}

EVRInitError LogFailure(const char* pchStage, EVRInitError eError) {
    if (eError)
        LogWithLevel(LogLevel_Error, "Failed %s %s\n", pchStage, VR_GetVRInitErrorAsSymbol(eError));
    return eError;
}

// Names the first missing interface and stops there. Needs the interface context that
// ConnectToServer installs just before; the settings interface, for one, is used right afterwards
// without a null test.
bool HasRequiredInterfaces() {
    const std::pair<const void*, const char*> required[] = {
        {vr_internal::VRChaperone(), "chaperone"},
        {vr_internal::VRChaperoneSetup(), "chaperone setup"},
        {vr_internal::VRControlPanel(), "control panel"},
        {vr_internal::VRRenderModels(), "render models"},
        {vr_internal::VRSettings(), "settings"},
        {vr_internal::VRApplications(), "applications"},
    };
    for (const auto& [pInterface, pchName] : required) {
        if (!pInterface) {
            LogInfo("Failed to get %s interface!\n", pchName);
            return false;
        }
    }
    return true;
}

// Looks for the program in the folder of this executable. A failure is logged and nothing more, so
// the compositor keeps running without that process.
void StartSystemLayerProcess() {
    const std::string sProgram = JoinPath(StripFilename(GetExecutablePath()), "systemlayer.exe");
    uint32_t unProcessId = 0;
    std::string sError;
    if (SpawnProcess(sProgram, {"-personality_systemlayer"}, GetWorkingDirectory(), &unProcessId,
                     &sError))
        LogWithLevel(LogLevel_Error, "Started system layer process %u", unProcessId);
    else
        LogWithLevel(LogLevel_Error, "Failed to start system layer process: %s", sError.c_str());
}

} // namespace

// After a failure, objects that earlier stages made stay in place for the destructor to take down.
EVRInitError CSceneMixer::Init() {
    LogInfo("VR compositor %s (v%u) %s starting up\n", GetRuntimeVersionString().c_str(),
            m_unBuildNumber, GetPersonalityName(m_context.ePersonality));
    // The order is part of the logic: for instance, OpenServerState opens the event ring that
    // LoadPluginsAndSettings gives to the plug-ins, and InitOutput creates the distorter that
    // StartServing hands to the render thread.
    for (const auto pfnStage :
         {&CSceneMixer::ConnectToServer, &CSceneMixer::OpenServerState,
          &CSceneMixer::OpenCompositorState, &CSceneMixer::LoadPluginsAndSettings,
          &CSceneMixer::PrepareSharing, &CSceneMixer::InitOutput, &CSceneMixer::InitFrameSources,
          &CSceneMixer::StartServing}) {
        if (const EVRInitError eError = (this->*pfnStage)()) {
            // The client that started this process reports it.
            if (ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal())
                pSystem->SetCompositorStartupError(eError);
            return eError;
        }
    }

    PlaceMirrorWindow();
    LogInfo("Startup Complete (%f seconds)\n", GetSecondsSinceStart() - m_flStartTime);
    // This personality has no CSystemLayer of its own, as the constructor leaves it out.
    if (m_context.ePersonality == CompositorPersonality_Distort)
        StartSystemLayerProcess();
    return VRInitError_None;
}

EVRInitError CSceneMixer::ConnectToServer() {
    const EVRApplicationType eType =
        m_commandLine.bKeepAlive ? VRApplication_Other : VRApplication_Background;
    if (const EVRInitError eError = VR_Init(eType, MakeInitInfo(m_context.ePersonality).c_str()))
        return eError;

    // Answers requests for the system layer interface from this process's own object, which is
    // null in the distort personality, and sends the rest to the runtime.
    InitInterfaceContext(
        [this](const char* pchVersion) -> void* {
            if (StringEqualsIgnoreCase(pchVersion, IVRSystemLayerInternal_Version))
                return static_cast<IVRSystemLayerInternal*>(m_pSystemLayer.get());
            return VR_GetGenericInterface(pchVersion, nullptr);
        },
        true);
    if (!HasRequiredInterfaces())
        return k_eInitFailed;

    if (m_commandLine.bKeepAlive)
        VRControlPanel()->SetMasterProcess();
    SetLogLevel(VRSettings()->GetInt32("lumetra", "loglevel"));
    return VRInitError_None;
}

EVRInitError CSceneMixer::OpenServerState() {
    // A local, since its one use is to read the timer's start ticks.
    CReadOnlySharedBlock<TrackingState_t> trackingState;
    if (!trackingState.Init())
        return Fail("init tracking shared state!");
    if (!m_eventState.Init())
        return Fail("init event shared state!");

    // Sets this process's clock by the start ticks from the tracking block. m_flStartTime is read
    // after that, so that the duration logged by Init subtracts two times with the same zero: 12.0
    // at the start and 14.5 at the end give 2.5 seconds.
    InitHighResTimer(trackingState.Lock()->nTimerStartTicks);
    m_flStartTime = GetSecondsSinceStart();
    return VRInitError_None;
}

EVRInitError CSceneMixer::OpenCompositorState() {
    uint64_t ulAdapter = 0;
    VRSystem()->GetOutputDevice(&ulAdapter, TextureType_DirectX);
    if (!m_context.compositorState.Init())
        return VRInitError_IPC_SharedStateInitFailed;

    // Held to the end of the function, so that others who lock the block find the process id and
    // adapter filled in together.
    const auto pState = m_context.compositorState.Lock();
    InitCompositorSharedState(*pState);
    pState->unCompositorProcessId = ProcessGetCurrentId();
    // An adapter still at 0 was not reported, and the block then carries k_ulAdapterNotFound in
    // its place.
    pState->ulAdapterLuid = ulAdapter ? ulAdapter : CompositorSharedState_t::k_ulAdapterNotFound;
    return VRInitError_None;
}

EVRInitError CSceneMixer::LoadPluginsAndSettings() {
    // The driver can switch debug mode on but not off: a flag set on the command line stays set.
    if (VRSystem()->GetBoolTrackedDeviceProperty(k_unTrackedDeviceIndex_Hmd,
                                                 Prop_DisplayDebugMode_Bool)) {
        LogInfo("Forcing debug mode for %s driver because of Prop_DisplayDebugMode_Bool.\n",
                GetTrackingSystemName(k_unTrackedDeviceIndex_Hmd).c_str());
        m_context.bDebug = true;
    }
    m_context.bForceFadeOnBadTracking = VRSettings()->GetBool("lumetra", "forceFadeOnBadTracking");
    m_context.trackingLossColor = GetColorSetting("trackingLossColor", m_context.trackingLossColor);
    m_context.startColor = GetColorSetting("startColor", m_context.startColor);
    ReadGridSetting();
    return m_plugins.Init(m_eventState) ? VRInitError_None : k_eInitFailed;
}

EVRInitError CSceneMixer::PrepareSharing() {
    // Without a system layer this step counts as passed.
    if (const EVRInitError eError = m_pSystemLayer ? m_pSystemLayer->PreInit() : VRInitError_None)
        return LogFailure("system layer pre-initialize", eError);
    if (!m_context.events.Open())
        return VRInitError_IPC_MutexInitFailed;
    LogInfo("Events created\n");

    // The manager opens its journal file whatever the setting says; the flag decides whether
    // operations are written to it.
    if (!m_resourceManager.Init(VRSettings()->GetBool("lumetra", "enableSharedResourceJournaling")))
        return Fail("initialize shared resource manager");
    return VRInitError_None;
}

EVRInitError CSceneMixer::InitOutput() {
    m_pDistort = std::make_unique<CHmdDistort>(m_context);
    if (const EVRInitError eError = m_pDistort->Init())
        return Fail("initialize compositor", eError);
    LogInfo("Distort initialized\n");

    CGraphicsDevice& device = *m_pDistort->GetGraphicsDevice();
    // Known by now because the plug-ins were loaded in an earlier stage.
    if (m_plugins.HasVirtualDisplay())
        device.SetInProcessVirtualDisplay();
    m_context.pCameraStream = device.GetCameraRoomView();

    // What plug-ins get when they ask for it, since this process has no pipe to itself.
    m_pOwnResources =
        std::make_unique<CProcessResources>(ProcessGetCurrentId(), m_resourceManager, device);
    // Registers a plain pointer; m_pOwnResources keeps the ownership.
    vr_internal::SceneMixerSystemInternal()->RegisterInterface(
        IVRIPCResourceManagerClient_Version,
        static_cast<IVRIPCResourceManagerClient*>(m_pOwnResources.get()));
    return VRInitError_None;
}

EVRInitError CSceneMixer::InitFrameSources() {
    if (m_pSystemLayer) {
        if (const EVRInitError eError = m_pSystemLayer->Init())
            return LogFailure("system layer initialize", eError);
        LogInfo("System layer initialized");
    }

    m_pFrameManager = std::make_unique<CFrameManager>(m_context.ePersonality);
    if (const EVRInitError eError = m_pFrameManager->Init())
        return LogFailure("frame manager initialize", eError);
    LogInfo("Frame manager initialized");

    VRAudioDevices_Init();
    LogInfo("Audio devices initialized");
    return VRInitError_None;
}

EVRInitError CSceneMixer::StartServing() {
    if (const EVRMailboxError eError = m_context.mailbox.Register(k_pchCompositorMailbox)) {
        LogWithLevel(LogLevel_Error, "Failed to init compositor distort mailbox (error:%d)\n",
                     eError);
        return VRInitError_Compositor_FailedToCreateMailbox;
    }
    m_pDebugCommands = std::make_unique<CDebugCommands>(
        m_context, *m_pDistort,
        m_pSystemLayer ? m_pSystemLayer->GetDebugCommands() : std::vector<std::string>());

    // Built but not yet started, so the callbacks below are in place before the thread runs.
    m_pRenderThread = std::make_unique<CRenderThread>(m_context, *m_pDistort, *m_pFrameManager,
                                                      m_pSystemLayer.get());
    m_pConnections = std::make_unique<CClientConnections>(
        MixerParts_t{m_context, m_resourceManager, *m_pDistort, *m_pRenderThread});
    // Both callbacks hold a raw pointer to the connections. StopThreads joins the render thread
    // before it destroys them.
    m_context.onSceneFocusCaptured =
        std::bind_front(&CClientConnections::NoteSceneFocus, m_pConnections.get());
    m_context.isConnectedClient =
        std::bind_front(&CClientConnections::IsConnectedClient, m_pConnections.get());

    // The pipe comes last: a client that has reached it finds frames under way.
    if (!m_pRenderThread->Start())
        return Fail("start renderer");
    LogInfo("Compositor render thread started\n");
    // If the listener fails, the render thread is already running, and the destructor stops and
    // joins it.
    return m_pConnections->Start() ? VRInitError_None : Fail("start listener");
}

// A position of 0, 0 counts as not given, while 0, 200 moves the window. The move comes before
// ShowMirror, so the window is in place when it is shown.
void CSceneMixer::PlaceMirrorWindow() const {
    if (m_commandLine.nMirrorX != 0 || m_commandLine.nMirrorY != 0)
        m_pDistort->GetWindow()->SetMirrorPosition(m_commandLine.nMirrorX, m_commandLine.nMirrorY);
    if (m_commandLine.bShowMirror)
        m_pDistort->GetWindow()->ShowMirror();
}
