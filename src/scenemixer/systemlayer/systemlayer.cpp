/*
 * Runs the system's own layer of the compositor: it starts the parts, feeds them messages and
 * events, and turns their state into the parameters of each frame. PreInit sets up the shared
 * block that Init and the later methods lock, so it has to succeed first. ComputeSystemLayerParams
 * gathers overlays, sky, room and device models in an order where later steps rely on earlier
 * ones. UpdateAfterInput then runs the laser and the actions against the panels and publishes the
 * outcome to clients. Locks on the shared block are held for short stretches, mostly to copy
 * values in or out.
 */
#include "scenemixer/systemlayer/systemlayer.h"

#include "scenemixer/context/screenshots.h"
#include "scenemixer/systemlayer/surroundings.h"

#include "tandril/applications.h"
#include "tandril/input.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/internal/applicationsinternal.h"
#include "tandril/internal/rendermodelsinternal.h"
#include "tandril/internal/startupreason.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/paths/systemvalues.h"
#include "vrcommon/perfstats/remoteperfstats.h"
#include "vrcommon/sharedstate/applicationsstate.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include <algorithm>

namespace vr {

namespace {

constexpr char k_pchActionManifest[] = "input/scenemixer_actions.json";

/// As "get_debug_commands" lists them.
constexpr std::string_view k_debugCommandOrder[] = {
    "system_dashboard_toggle",
    "hide_dashboard",
    "camera_room_view_toggle",
    "seated_position_reset",
    "seated_and_standing_position_reset",
    "collision_bounds_style_cycle",
    "collision_bounds_ground_perimeter_toggle",
    "collision_bounds_play_space_toggle",
    "collision_bounds_center_marker_toggle",
    "grid_mode_cycle",
    "application_render_model_visibility_toggle",
    "reflection_map_reload",
    "tracking_debug_mode_cycle",
    "set_angular_debug_mode",
    "set_eye_tracking_debug_mode",
    "clear_render_model_cache",
    "debug_mips",
    "toggle_perf_graph",
    "toggle_supersample_filtering",
    "dump_systemlayer_textures",
    "quick_reset_room_setup",
};

// The timeout level still counts as use, so the headset is not taken as idle as soon as
// interaction pauses.
bool IsHeadsetInUse() {
    const EDeviceActivityLevel eLevel =
        vr_internal::VRSystem()->GetTrackedDeviceActivityLevel(k_unTrackedDeviceIndex_Hmd);
    return eLevel == DeviceActivityLevel_UserInteraction ||
           eLevel == DeviceActivityLevel_UserInteractionTimeout;
}

/// Started only to launch an application, the system leaves the dashboard closed; otherwise it
/// opens when there is no home to show instead, or an overlay is named to open with.
bool ShouldShowDashboardAtStart() {
    IVRSettings* pSettings = vr_internal::VRSettings();
    // Comes first: a disabled dashboard stays closed even if an overlay is named to open with.
    if (!pSettings->GetBool("dashboard", "enableDashboard"))
        return false;
    std::array<char, k_unMaxOverlayKeyLength> rchInitialOverlay{};
    pSettings->GetString("internal", "dashboardInitialOverlay", rchInitialOverlay.data(),
                         rchInitialOverlay.size());
    // Tested before the startup reason, so a named overlay opens the dashboard even when the
    // system was started for an application.
    if (rchInitialOverlay[0] != '\0')
        return true;
    IAppCoreInternal* pAppCore = vr_internal::AppCoreInternal();
    const int32_t nReason = pAppCore ? pAppCore->GetStartupReason() : 0;
    if (nReason == StartupReason_Unknown || nReason == StartupReason_AppLaunchUnknown ||
        nReason == StartupReason_AppLaunchQuarn)
        return false;
    // With the home app disabled this is true whatever the first setting says. With it enabled,
    // the dashboard opens only if the first setting allows both.
    return pSettings->GetBool("lumetra", "allowDashboardAutoLaunchWithLumetraHome") ||
           !pSettings->GetBool("lumetra", "enableHomeApp");
}

} // namespace

// Pairs each headset property with the behaviour flag that follows it. MirrorHeadsetProperties
// walks these pairs, so a further property needs only a new row here.
CSystemLayer::CSystemLayer(CMixerContext& context)
    : m_context(context), m_headsetFlags{
                              {Prop_DisplaySuppressed_Bool,
                               CBehaviorFlag(SystemBehaviorFlag_DisplaySuppressed)},
                              {Prop_DriverIsDrawingControllers_Bool,
                               CBehaviorFlag(SystemBehaviorFlag_DriverIsDrawingControllers)},
                              {Prop_DriverRequestsApplicationPause_Bool,
                               CBehaviorFlag(SystemBehaviorFlag_DriverRequestsApplicationPause)},
                              {Prop_DriverRequestsReducedRendering_Bool,
                               CBehaviorFlag(SystemBehaviorFlag_DriverRequestsReducedRendering)}} {}

CSystemLayer::~CSystemLayer() = default;

// Kept apart from Init because the block must exist before any part locks it: the standalone
// overlays, the splash overlay and the laser mouse all use it during Init.
EVRInitError CSystemLayer::PreInit() {
    if (!m_sharedState.Init()) {
        LogWithLevel(LogLevel_Error, "Failed to init system layer shared state");
        return VRInitError_Compositor_MessageOverlaySharedStateInitFailure;
    }
    SystemLayerState_Initialize(*m_sharedState.Lock());
    return VRInitError_None;
}

// Stops at the first part that fails and returns its error, so the later parts are then not
// started. The mailbox comes first because the handlers are attached to it.
EVRInitError CSystemLayer::Init() {
    if (const EVRMailboxError eError = m_mailbox.Register(k_pchSystemLayerMailbox)) {
        LogWithLevel(LogLevel_Error, "Failed to init systemlayer mailbox (error:%d)\n", eError);
        return VRInitError_Compositor_FailedToCreateMailbox;
    }
    RegisterHandlers();
    if (!m_notifications.Init()) {
        LogWithLevel(LogLevel_Error, "Failed to init notifications manager!\n");
        return VRInitError_Compositor_NotificationManagerIsNull;
    }
    if (!m_messageOverlayState.Init()) {
        LogWithLevel(LogLevel_Error, "Failed to init messageOverlaySharedState\n");
        return VRInitError_Compositor_MessageOverlaySharedStateInitFailure;
    }
    m_standaloneOverlays.Init();
    LoadActionManifest();
    // Both callbacks capture this object. The first queues an image file for an overlay, to be
    // loaded when ComputeSystemLayerParams has a device at hand; the second asks the context
    // whether a process is still a client.
    m_laserMouse.Init(
        m_sharedState, m_sceneGraphs.GetRenderer(),
        [this](VROverlayHandle_t ulOverlay, const std::string& sFile) {
            m_overlayLoads.QueuePendingOverlayLoad(
                {.ulOverlayHandle = ulOverlay, .sFilePath = sFile});
        },
        [this](uint32_t unProcessId) { return m_context.isConnectedClient(unProcessId); });
    m_dashboard.Init();
    m_dashboard.ScheduleFirstStartTutorial();
    // Read once at the start; PrepareForFrame and ProcessEvent do not refresh this member
    // themselves.
    m_bHoverPanelShift = vr_internal::VRSettings()->GetBool("dashboard", "hoverPanelShift");
    m_pRemotePerfStats = std::make_unique<CRemotePerfStats>(
        false, &m_context.compositorState, m_context.compositorState.GetUnlocked()->frameTimings);
    // Only queues the image. The overlay itself is created at once and stays until a scene graph
    // has come.
    CreateSplashOverlay();
    m_pictureInPicture.Init(m_context.pCameraStream);
    m_settings.ReadChanged();
    m_skyboxes.LoadSceneTestTexture();

    // Both questions are asked before the lock is taken, so that it is held only for the writes.
    // Later changes of the first value come through ProcessEvent.
    const bool bHeadsetInUse = IsHeadsetInUse();
    const bool bRoomViewCapable = IsCameraRoomViewCapable();
    if (const auto pState = m_sharedState.Lock()) {
        pState->bHeadsetInUse = bHeadsetInUse;
        pState->bCameraRoomViewCapable = bRoomViewCapable;
        m_fades.Publish(*pState, GetSecondsSinceStart());
    }
    SetDashboardVisible(ShouldShowDashboardAtStart());
    return VRInitError_None;
}

bool CSystemLayer::IsCameraRoomViewCapable() const {
    // The headset's own property is enough. Otherwise there must be a camera stream that is ready
    // and reports support; the order of the tests ensures that the flag is read only after
    // IsCameraReady has succeeded.
    if (vr_internal::VRSystem()->GetBoolTrackedDeviceProperty(k_unTrackedDeviceIndex_Hmd,
                                                              Prop_Hmd_SupportsRoomViewDirect_Bool))
        return true;
    bool bRoomViewSupported = false;
    return m_context.pCameraStream && m_context.pCameraStream->IsCameraReady(&bRoomViewSupported) &&
           bRoomViewSupported;
}

void CSystemLayer::LoadActionManifest() {
    IVRInput* pInput = vr_internal::VRInput();
    const std::string sManifest = GetResourceFullPath(k_pchActionManifest);
    // No input interface, a file that was not found and a refused manifest end in the same
    // warning. Start-up goes on without the manifest in each case.
    if (!pInput || sManifest.empty() ||
        pInput->SetActionManifestPath(sManifest.c_str()) != VRInputError_None)
        LogWithLevel(LogLevel_Warning, "Unable to load the system's action manifest %s\n",
                     sManifest.c_str());
}

void CSystemLayer::RegisterHandlers() {
    m_commands.RegisterMessages();
    m_sceneGraphs.RegisterHandlers();
    m_fades.RegisterHandlers(m_mailbox);
    m_dashboard.RegisterHandlers(m_mailbox, m_debugCommands);
    m_departures.RegisterHandlers(m_mailbox);
    m_overlayLoads.RegisterHandlers(m_mailbox);
    m_roomSetup.RegisterHandlers(m_mailbox);
    m_roomView.RegisterHandlers(m_mailbox, m_debugCommands);
    m_commands.RegisterDebugCommands();
    m_roomSetup.RegisterDebugCommands(m_debugCommands);
    RegisterDebugCommands();
    // Has to follow the registrations above, or commands added later would not take their place in
    // the fixed order.
    m_debugCommands.Reorder(k_debugCommandOrder);
    m_dashboard.RegisterLateHandlers(m_mailbox);
}

void CSystemLayer::RegisterDebugCommands() {
    // Two parts take a share in the reload, so both are asked: the skyboxes for the reflection,
    // the settings for the environment.
    m_debugCommands.RegisterDebugCommand("reflection_map_reload", [this](const Json::Value&) {
        m_skyboxes.RequestReflectionReload();
        m_settings.RequestEnvironmentReload();
    });
    m_debugCommands.RegisterDebugCommand("set_angular_debug_mode",
                                         [this](const Json::Value& message) {
                                             // A message without a mode leaves the current one as
                                             // it is.
                                             if (JsonHasMember(message, "mode"))
                                                 m_context.controls.nAngularDebugMode =
                                                     StringToInt32(JsonGetString(message, "mode"));
                                         });
    m_debugCommands.RegisterDebugCommand("set_eye_tracking_debug_mode",
                                         [this](const Json::Value& message) {
                                             if (JsonHasMember(message, "mode"))
                                                 m_context.controls.nEyeTrackingDebugMode =
                                                     StringToInt32(JsonGetString(message, "mode"));
                                         });
    m_debugCommands.RegisterDebugCommand("clear_render_model_cache", [this](const Json::Value&) {
        // A running count instead of a flag: ComputeSystemLayerParams copies it into the
        // parameters of each frame, and nothing here resets it, so two requests between frames
        // still show as a change.
        ++m_unRenderModelCacheClears;
        vr_internal::VRRenderModelsInternal()->ClearModelInfoCaches();
    });
}

void CSystemLayer::CreateSplashOverlay() {
    std::array<char, 257> rchSplash{};
    vr_internal::VRSettings()->GetString("lumetra", "splashScreen", rchSplash.data(),
                                         rchSplash.size());
    // An empty setting skips the lookup. An empty path, from either cause, means that no splash is
    // made and the handle stays as it was.
    const std::string sPath = rchSplash[0] ? GetResourceFullPath(rchSplash.data()) : "";
    if (sPath.empty())
        return;
    {
        const auto pState = m_sharedState.Lock();
        if (SharedOverlay_Create(*pState, "system.SplashScreen", "Splash Screen",
                                 m_ulSplashOverlay) != VROverlayError_None) {
            LogInfo("Failed to create splash overlay\n");
            return;
        }
        // The matrix is relative to the headset, where -z points forward: the splash floats two
        // metres ahead and follows the head.
        const HmdMatrix34_t xfAhead = Matrix34_FromTranslation({{0, 0, -2}});
        SystemLayerOverlay_t* pOverlay = pState->GetOverlay(m_ulSplashOverlay);
        // The setter returns an error code, so anything but zero counts as failure.
        if (!pOverlay || SetOverlayTransformTrackedDeviceRelative(
                             *pState, m_ulSplashOverlay, k_unTrackedDeviceIndex_Hmd, xfAhead)) {
            LogInfo("Failed to setup splash overlay\n");
            return;
        }
        // Set last, so that the overlay is not marked as shown before it has a place. As one
        // placed relative to a device, it then reaches the headset through the standalone
        // overlays.
        pOverlay->ucStateBits |= OverlayState_Shown;
    }
    LogInfo("Created splash overlay\n");
    // Queued after the block above has released the lock. The image is read later, in
    // ComputeSystemLayerParams.
    m_overlayLoads.QueuePendingOverlayLoad(
        {.ulOverlayHandle = m_ulSplashOverlay, .sFilePath = sPath});
}

void CSystemLayer::ClearSplashOverlayOnceASceneGraphCame() {
    // The handle is set to 0 when the overlay is destroyed, so later calls end at this first test
    // and the overlay is destroyed once.
    if (m_ulSplashOverlay == k_ulOverlayHandleInvalid || !m_sceneGraphs.HasReceivedSceneGraph())
        return;
    LogInfo("Clearing splash overlay (received scenegraph update)\n");
    SharedOverlay_Destroy(*m_sharedState.Lock(), std::exchange(m_ulSplashOverlay, 0), false);
}

void CSystemLayer::RunFrame() {
    // Zero means that no clearing is due. ProcessEvent sets the time when the headset is put on;
    // resetting it here makes the clearing happen once per setting.
    if (m_flDashboardTransformClearTime > 0 &&
        GetSecondsSinceStart() > m_flDashboardTransformClearTime) {
        m_flDashboardTransformClearTime = 0;
        m_sceneGraphs.GetRenderer().ClearDashboardTransform("TrackedDeviceUserInteractionStarted");
    }
    MirrorHeadsetProperties();
    m_autoCenter.RunFrame();
    m_mailbox.PumpMessages();
    // Follows the pumping of the mailbox, so that what the handlers have just taken in counts in
    // the same frame.
    ClearSplashOverlayOnceASceneGraphCame();
    m_notifications.ProcessMailbox();
    m_dashboard.ApplyAudioRequests();
    // The object exists only between Init and ReleaseResources, so RunFrame must not be called
    // outside that span.
    m_pRemotePerfStats->Compress();
}

void CSystemLayer::MirrorHeadsetProperties() {
    for (auto& [eProperty, flag] : m_headsetFlags) {
        flag.Set(vr_internal::VRSystem()->GetBoolTrackedDeviceProperty(k_unTrackedDeviceIndex_Hmd,
                                                                       eProperty));
    }
}

void CSystemLayer::ProcessEvent(const VREvent_t& event) {
    // Counted like the cache clears, but kept apart: these events ask for the textures alone.
    if (event.eType == VREvent_ModelSkinSettingsHaveChanged ||
        event.eType == VREvent_EnableHomeAppSettingsHaveChanged)
        ++m_unRenderModelTextureClears;
    if (event.eType == VREvent_ChaperoneUniverseHasChanged)
        m_ulUniverseId = event.data.universe.ulCurrentUniverse;
    m_settings.ProcessEvent(event);
    m_departures.ProcessEvent(event);
    m_sceneGraphs.ProcessEvent(event);
    // This setting is not among the things that IsBuiltFor compares, so without the request the
    // standing nodes would be kept. The rebuild itself waits for the next PushUpdatesToScenegraph.
    if (event.eType == VREvent_DashboardSectionSettingChanged)
        m_standaloneOverlays.RequestRebuild();
    m_room.ProcessEvent(event);
    m_roomView.ProcessEvent(event);
    m_dashboard.ProcessEvent(event);
    ProcessCameraEvent(event);

    const bool bStarted = event.eType == VREvent_TrackedDeviceUserInteractionStarted;
    // The parts above have seen the event by now; what follows concerns only the headset being put
    // on or taken off.
    if (event.unDeviceIndex != k_unTrackedDeviceIndex_Hmd ||
        !(bStarted || event.eType == VREvent_TrackedDeviceUserInteractionEnded))
        return;
    // Keeps up to date the value that Init wrote once from the activity level.
    m_sharedState.Lock()->bHeadsetInUse = bStarted;
    // Put on again, the headset brings the dashboard before the user anew, unless the play area
    // centres itself.
    if (bStarted &&
        !vr_internal::VRSettings()->GetBool("dashboard", "inhibitRecenterOnUserInteraction") &&
        !vr_internal::VRSettings()->GetBool("internal", "autoCenterPlayArea"))
        m_flDashboardTransformClearTime = GetSecondsSinceStart() + k_flDashboardTransformClearDelay;
}

/// The camera's window follows the dashboard to the controller that opened it, and shows only
/// while the headset is worn.
void CSystemLayer::ProcessCameraEvent(const VREvent_t& event) {
    const bool bHeadset = event.unDeviceIndex == k_unTrackedDeviceIndex_Hmd;
    switch (event.eType) {
    case VREvent_DashboardActivated:
        // Here the event's device is the one that opened the dashboard. The cases below carry
        // another device or the headset, so they go back to the one remembered as activating.
        return m_pictureInPicture.ShowOnDevice(event.unDeviceIndex);
    case VREvent_DashboardDeactivated:
        return m_pictureInPicture.Hide();
    case VREvent_CameraSettingsHaveChanged:
        return m_pictureInPicture.OnCameraSettingsChanged();
    case VREvent_PrimaryDashboardDeviceChanged:
    case VREvent_TrackedDeviceRoleChanged:
        // A hand may have changed its role or the dashboard its main device, so the window is
        // placed again, but only if there is a dashboard for it to follow.
        if (IsDashboardVisible())
            m_pictureInPicture.ShowOnActivatingDevice();
        return;
    case VREvent_TrackedDeviceUserInteractionStarted:
        if (bHeadset && IsDashboardVisible())
            m_pictureInPicture.ShowOnActivatingDevice();
        return;
    case VREvent_TrackedDeviceUserInteractionEnded:
        if (bHeadset && IsDashboardVisible())
            m_pictureInPicture.Hide();
        return;
    default:
        return;
    }
}

void CSystemLayer::ReleaseResources() {
    // The users of the camera stream let go of it first, and the mailbox is unregistered last,
    // after the parts that are shut down here.
    m_pictureInPicture.Shutdown();
    m_roomViewRequest.Shutdown(m_context.pCameraStream);
    m_videoCaptureQuads.Shutdown(m_context.pCameraStream);
    m_skyboxes.Release();
    m_pRemotePerfStats.reset();
    m_laserMouse.Shutdown();
    m_notifications.Shutdown();
    m_mailbox.Unregister();
}

void CSystemLayer::PrepareForFrame() {
    VR_TRACE_SCOPE("vr::CSystemLayer::PrepareForFrame", "%s", "");
    // Brings up to date the values behind the getters that ComputeSystemLayerParams and
    // BuildDeviceModels call for quality, backsides and mirrored devices.
    m_settings.ReadChanged();
    m_room.ReadChangedSettings();
    m_roomView.ReadChangedSettings();
    m_notifications.RunFrame();
}

void CSystemLayer::ComputeSystemLayerParams(const RenderFrameState& frame, gpu::IDevice& device,
                                            SystemLayerFrameParams& params) {
    VR_TRACE_SCOPE("vr::CSystemLayer::ComputeSystemLayerParams", "%s", "");
    const double flNow = GetSecondsSinceStart();
    // The exchange stores the new time and yields the old one. In the first call there is none, so
    // the step is 0; calls at 10.00 s and 10.02 s give 0.02.
    const double flStep = flNow - std::exchange(m_flLastParamsTime, flNow).value_or(flNow);
    m_fades.Step(flNow);
    // The stick's value goes along with the elapsed time, so the adjustment can follow seconds
    // instead of frames.
    if (const auto flStick = m_dashboard.ReadFloorFineAdjust())
        m_roomSetup.FineAdjustFloor(*flStick, static_cast<float>(flStep));
    params.bMirrorOverlay = m_visibility.IsHeadsetViewVisible();

    // Files queued since the last frame, the splash among them, are loaded here because this is
    // where a device is at hand.
    m_overlayLoads.LoadPendingOverlays(device);
    params.overlayMips = m_settings.GetOverlayMipSettings();
    params.overlayMips.nDebugMode = m_commands.GetDebugMipsMode();
    // The device publishes its class once it has measured the GPU; until then it counts as slow.
    const CompositorSharedState_t* pCompositorState = m_context.compositorState.GetUnlocked();
    // A class of 0 means not yet measured and is passed on as 2, as is a missing shared state. The
    // settings then turn the class into the quality used below.
    const int32_t nOverlayQuality =
        m_settings.GetOverlayRenderQuality(pCompositorState && pCompositorState->unGpuClass != 0
                                               ? static_cast<int32_t>(pCompositorState->unGpuClass)
                                               : 2);
    // Quality 3 gives mipmaps and the better filter, 2 only mipmaps, and lower values neither.
    params.overlayMips.bMipmapsAllowed = nOverlayQuality >= 2;
    params.overlayMips.bHighQualityFiltering = nOverlayQuality == 3;
    params.unRenderModelCacheClears = m_unRenderModelCacheClears;
    params.unRenderModelTextureClears = m_unRenderModelTextureClears;
    params.ulUniverseId = m_ulUniverseId;
    params.renderModelsToUnload = m_departures.TakeStagesToUnload();
    // The lists are filled by several steps below, so the previous frame's content has to go
    // first.
    params.overlays.clear();
    params.items.Clear();
    // Must precede BuildFrame, which walks the scene graphs: otherwise an overlay that was just
    // created, moved or hidden would be drawn from old nodes.
    m_standaloneOverlays.PushUpdatesToScenegraph();
    m_sceneGraphs.BuildFrame(frame, device, params);
    // The dashboard's scene may keep toasts away while it wants the user's attention.
    m_notifications.SetPaused(
        m_sceneGraphs.GetRenderer().GetConstructGlobals().bPauseNotifications.value_or(false));
    // Adds to the overlays after the scene graphs have, and before the list is coloured, sorted
    // and handed on.
    m_videoCaptureQuads.BuildFrame(m_context.pCameraStream, params.items.videoCaptureQuads,
                                   params.overlays);
    ApplyOverlayBacksides(params.overlays);
    // Sorted once both sources have added their entries; the visibility then gets the list in its
    // final order.
    SortOverlayRenderList(params.overlays);
    m_visibility.SetRenderList(params.overlays);
    m_skyboxes.UpdateSkyboxTextures(device);
    m_skyboxes.LoadPendingTestTextures(device);
    // The path is set only in a frame with a request; an empty one stands for no dump.
    params.sTextureDumpFolder =
        m_commands.TakeTextureDumpRequest() ? MakeScreenshotDumpPath() : std::string();
    if (const auto pState = m_sharedState.Lock())
        m_skyboxes.BuildFrame(*pState, params.skybox);
    params.reflections = m_skyboxes.DescribeReflections();
    params.motes = m_skyboxes.DescribeMotes();
    BuildDeviceModels(frame, params);
    // Kept because UpdateAfterInput, which does not get these parameters, publishes the values
    // through PublishDevicesDrawn.
    m_devicesDrawn = params.devicesDrawn;
    m_room.BuildFrame(frame, params);
    const auto debugLines = m_laserMouse.GetDebugLines();
    params.laserDebugLines.assign(debugLines.begin(), debugLines.end());
    m_roomViewRequest.BuildFrame(m_context.pCameraStream, params.roomView);
    // Has to follow the steps that fill sky, reflections, room and room view: it scales what they
    // made, and a later assignment, such as that of the reflections, would undo its factors.
    ApplySceneWideOptions(m_sceneGraphs.GetRenderer().GetConstructGlobals(), params);
    m_pictureInPicture.RunFrame();
}

void CSystemLayer::ApplyOverlayBacksides(std::vector<OverlayRenderEntry>& overlays) const {
    const HmdColor_t& backside = m_settings.GetOverlayBacksideColor();
    for (OverlayRenderEntry& entry : overlays) {
        // Those that have no back keep none.
        if (entry.backsideColor.a > 0)
            entry.backsideColor = backside;
    }
}

void CSystemLayer::BuildDeviceModels(const RenderFrameState& frame,
                                     SystemLayerFrameParams& params) {
    // Cleared before the early return below, or the models of the last frame would remain when an
    // application takes over the drawing.
    params.trackingReferenceModels.clear();
    params.deviceModels.clear();
    params.devicesDrawn.fill(false);

    const MirroredDevices_t& mirrored = m_settings.GetMirroredDevices();
    const bool bMirrored = mirrored.bHeadset || mirrored.bControllers || mirrored.bTrackers;
    // While any of the application's scene shows, it draws the devices itself, unless the room
    // view covers it.
    const bool bSystemScene = frame.unVisibleSceneProcessId == 0 || m_roomView.IsShown();
    // With an application's frames visible, the room view hidden and nothing mirrored, no model is
    // listed and each device counts as not drawn.
    if (!bSystemScene && !bMirrored)
        return;
    bool bSkyboxOverride = false;
    PerDevice_t<ComponentOverrides_t> componentOverlays;
    // The lock covers only the two reads; the list is built from the copies afterwards.
    if (const auto pState = m_sharedState.Lock()) {
        bSkyboxOverride = pState->HasSkyboxOverride();
        componentOverlays = GatherComponentOverlays(*pState);
    }
    // Three conditions must hold together: the setting, no skybox override, and a scene that has
    // nearly faded out. A visibility of 0.05 lets the references show, 0.1 does not.
    const bool bTrackingReferences = m_settings.ShouldDrawTrackingReferences() &&
                                     !bSkyboxOverride && frame.flSceneVisibility < 0.1f;
    PerDevice_t<bool> onScrollableOverlay{};
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice)
        onScrollableOverlay[unDevice] = m_laserMouse.IsDeviceOnScrollableOverlay(unDevice);
    // Gets both reasons for drawing: with the system's scene off, the call is reached only because
    // some kind of device is mirrored.
    m_trackedDevices.BuildRenderList(params, bTrackingReferences, bSystemScene, mirrored,
                                     frame.devicePoses, frame.devicePosesValid, onScrollableOverlay,
                                     componentOverlays);
}

void CSystemLayer::UpdateAfterInput(const RenderFrameState& frame,
                                    std::span<const std::string> drawnStageModels) {
    // Runs before anything is published, so that what follows builds on this frame's input.
    DoInputWork(frame);
    uint32_t unSceneFlags = frame.unVisibleSceneProcessId != 0 ? SceneFlag_Frames : ESceneFlag{};
    bool bKeyboardShown = false;
    std::string sStage;
    bool bStageDrawn = false;
    // What the later steps need is copied out under one lock. The events and the calls to other
    // interfaces come after its release.
    if (const auto pState = m_sharedState.Lock()) {
        m_fades.Publish(*pState, GetSecondsSinceStart());
        pState->bFrameFlag = false;
        bKeyboardShown = pState->IsKeyboardShown();

        if (pState->HasSkyboxOverride())
            unSceneFlags |= SceneFlag_Skybox;
        // The stage counts towards the flags as soon as a path is set, but as drawn only if the
        // renderer lists that very model.
        if (pState->stage.rchPath[0] != '\0') {
            unSceneFlags |= SceneFlag_Stage;
            sStage = StringFromBuffer(pState->stage.rchPath);
            bStageDrawn = std::ranges::find(drawnStageModels, sStage) != drawnStageModels.end();
        }
    }
    // Asks about the scene's process even if its frames are not visible, since the fade may be
    // what covers them.
    if (m_fades.IsFadingToColor(frame.unSceneProcessId))
        unSceneFlags |= SceneFlag_Fade;
    PublishSceneApplication(frame, unSceneFlags);
    PublishDevicesDrawn();
    m_visibility.UpdateSecondaryOverlayVisibility();

    // Applications could tell what is typed from where the hands point.
    const bool bPrivate = bKeyboardShown && !m_settings.IsKeyboardPrivacyDisabled();
    if (m_keyboardPrivacy.Set(bPrivate))
        vr_internal::SceneMixerSystemInternal()->SetDevicePoseOverrides(bPrivate);
    // Once for each stage: in every frame it would crowd out the events of clients that read
    // theirs only now and then.
    if (sStage.empty())
        m_sAnnouncedStage.clear();
    // The first frame that draws a stage posts the event and the next ones do not. Once the stage
    // has been taken away the remembered name is empty, so the same stage is announced again when
    // it returns.
    if (bStageDrawn && sStage != m_sAnnouncedStage) {
        m_sAnnouncedStage = sStage;
        PostGlobalEvent(VREvent_Compositor_StageOverrideReady);
    }
}

void CSystemLayer::PublishDevicesDrawn() {
    // Reading every device's container in every frame cost more than the rest of the frame's CPU
    // work; only this process writes these values, so a read is needed only before the first write.
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        const bool bDrawn = m_devicesDrawn[unDevice];
        // Empty until the first pass, which reads what the container holds, perhaps from an
        // earlier run. After that the comparison needs no read.
        std::optional<bool>& published = m_devicesPublished[unDevice];
        if (!published)
            published = WasDeviceDrawn(unDevice);
        // Since a failed write is remembered as not drawn, a device that is still drawn differs
        // again in the next frame and the write is tried anew.
        if (*published == bDrawn)
            continue;
        // A device that has gone takes its container along: its next one starts as not drawn.
        published = SetDeviceWasDrawn(unDevice, bDrawn) == TrackedProp_Success ? bDrawn : false;
    }
}

void CSystemLayer::DoInputWork(const RenderFrameState& frame) {
    VR_TRACE_SCOPE("vr::CSystemLayer::DoInputWork", "%s", "");
    // The list is built afresh from the panels of the last walk, so a panel that is gone can no
    // longer be hit.
    m_laserMouse.ClearHitTestOverlays();
    if (const auto pState = m_sharedState.Lock()) {
        for (const SGPanelRenderEntry& panel : m_sceneGraphs.GetPanels()) {
            const VROverlayHandle_t ulOverlay = panel.pPanel->m_ulOverlay;
            // An overlay may have been destroyed since the walk. The test also guards the slot
            // lookup in the next line, whose result is used directly.
            if (pState->GetOverlay(ulOverlay))
                m_laserMouse.AddHitTestOverlay(*GetOverlaySlot(ulOverlay), *pState, panel);
        }
    }

    CLaserMouse::Poses_t poses{};
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        // The frame carries only one bit per device, so it stands for both a valid pose and a
        // connected device, and the tracking result is always given as running.
        const bool bValid = frame.devicePosesValid[unDevice];
        poses[unDevice] = {.xfDeviceToAbsoluteTracking = frame.devicePoses[unDevice],
                           .eTrackingResult = TrackingResult_Running_OK,
                           .bPoseIsValid = bValid,
                           .bDeviceConnected = bValid};
    }
    // The headset's entry from the loop is overwritten with the frame's head pose. Any tracking
    // state but lost counts as valid.
    poses[k_unTrackedDeviceIndex_Hmd].xfDeviceToAbsoluteTracking = frame.xfHead;
    poses[k_unTrackedDeviceIndex_Hmd].bPoseIsValid =
        frame.eHeadTracking != EHeadTrackingState::Lost;

    // Precedes the gathering of action sets, so that those of the laser reflect the activation
    // just decided.
    m_laserMouse.UpdateAutoActivation();
    std::vector<ActiveActionSet_t> sets;
    // The scene graph can limit which sets are active. The dashboard's sets come first in the
    // list, the laser's are added behind them.
    m_dashboard.GetActiveActionSets(
        sets, m_sceneGraphs.GetRenderer().GetConstructGlobals().nAllowedActionSets);
    m_laserMouse.GetActiveActionSets(sets);
    // The action state must be refreshed before the dashboard and the laser read it below, or they
    // would work with the last frame's buttons.
    if (IVRInput* pInput = vr_internal::VRInput())
        pInput->UpdateActionState(sets.data(), sizeof(ActiveActionSet_t),
                                  static_cast<uint32_t>(sets.size()));
    m_dashboard.ProcessActions();
    m_laserMouse.ProcessFrame(poses, m_sceneGraphs.GetRenderer().AllowsDismissOnClick());
    m_laserMouse.PublishInputCapture();
    // Comes after ProcessFrame because ray, mouse events and hovered panel are its results.
    PassLaserToSceneGraphs();
    m_dashboard.UpdateTutorial();
}

void CSystemLayer::PassLaserToSceneGraphs() {
    std::optional<SGFrameInputs_t::Ray_t> ray;
    // Without a pointing ray the optional stays empty, and the scene graphs are told that there is
    // none.
    if (const auto pointing = m_laserMouse.GetRay(0))
        ray = SGFrameInputs_t::Ray_t{pointing->vOrigin, pointing->vDirection};
    std::vector<SGPanelEvent_t> events;
    for (const LaserMouseEvent_t& sent : m_laserMouse.GetMouseEvents()) {
        // Events with a panel id of 0 belong to no scene graph panel and are left out.
        if (sent.unPanelId != 0)
            events.push_back({sent.event.eType, sent.unPanelId, sent.vHitPoint, sent.vRayOrigin});
    }
    m_sceneGraphs.SetLaserInputs(m_laserMouse.IsActive(), ray, std::move(events));
    // With the setting off an empty reference is passed, so that no panel is raised.
    m_sceneGraphs.SetRaisedPanel(m_bHoverPanelShift ? m_laserMouse.GetHoverOverlay()
                                                    : LaserOverlayRef_t{});
}

void CSystemLayer::PublishSceneApplication(const RenderFrameState& frame, uint32_t unSceneFlags) {
    const uint32_t unRendering = frame.unVisibleSceneProcessId;
    // The last process is kept in the shared state and swapped in one step; the lock is gone again
    // before the event is posted. When process 100 stops rendering, the event carries 0 as the new
    // and 100 as the old one.
    const uint32_t unPrevious =
        std::exchange(m_context.compositorState.Lock()->unLastFrameProcessId, unRendering);
    if (unRendering != unPrevious)
        PostGlobalEvent(VREvent_SceneApplicationChanged, {.process = {unRendering, unPrevious}});

    // The flags are written only while the applications interface names the same process as the
    // frame. During a change of scene, the state of the old one would otherwise be put on the new
    // one.
    if (vr_internal::VRApplications()->GetCurrentSceneProcessId() == frame.unSceneProcessId &&
        vr_internal::VRApplicationsInternal()->SetSceneApplicationFlags(frame.bSceneUnresponsive,
                                                                        unSceneFlags))
        PostGlobalEvent(VREvent_SceneApplicationStateChanged);
}

void CSystemLayer::HandleCompositorPaused() {
    VR_TRACE_SCOPE("vr::CSystemLayer::HandleCompositorPaused", "%s", "");
    // Tells the overlays that they are out of sight. This method changes no shown bit itself, and
    // HandleCompositorResumed sends the opposite event.
    m_visibility.TellVisibleOverlays(VREvent_OverlayHidden);
}

void CSystemLayer::HandleCompositorResumed() {
    VR_TRACE_SCOPE("vr::CSystemLayer::HandleCompositorResumed", "%s", "");
    m_visibility.TellVisibleOverlays(VREvent_OverlayShown);
}

bool CSystemLayer::IsDashboardVisible() const {
    // The leading colons pick the global function; without them the method would call itself.
    return ::IsDashboardVisible();
}

bool CSystemLayer::IsWaitingForSceneGraph() const {
    // Once a scene graph has come, the setting no longer matters.
    return !m_sceneGraphs.HasReceivedSceneGraph() && m_settings.ShouldWaitForSceneGraph();
}

EVROverlayError CSystemLayer::FindOverlay(const char* pchKey, VROverlayHandle_t* pulOverlay) {
    if (!pulOverlay)
        return VROverlayError_InvalidParameter;
    *pulOverlay = k_ulOverlayHandleInvalid;
    // A null key is looked up as an empty one. The result was set to invalid beforehand, so a
    // caller gets no stale handle from the failures below.
    const std::string_view svKey = EmptyIfNull(pchKey);
    // The limit includes the terminating null, so a key of exactly that length is already too
    // long.
    if (svKey.size() >= k_unMaxOverlayKeyLength)
        return VROverlayError_KeyTooLong;
    const auto pState = m_sharedState.Lock();
    return pState ? SharedOverlay_Find(*pState, svKey, *pulOverlay) : VROverlayError_UnknownOverlay;
}

std::string CSystemLayer::GetOverlayKey(VROverlayHandle_t ulOverlay) {
    const auto pState = m_sharedState.Lock();
    // The text is copied into a string of its own while the lock is still held, because the view
    // points to the shared block. Without a block the result is empty.
    return std::string(pState ? pState->GetOverlayKey(ulOverlay) : "");
}

} // namespace vr
