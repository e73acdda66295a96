#pragma once

#include "scenemixer/context/debugcommandlist.h"
#include "scenemixer/context/mixercontext.h"
#include "scenemixer/passes/renderframestate.h"
#include "scenemixer/passes/systemlayerframeparams.h"
#include "scenemixer/systemlayer/autocenter.h"
#include "scenemixer/systemlayer/behaviorflag.h"
#include "scenemixer/systemlayer/dashboard.h"
#include "scenemixer/systemlayer/departures.h"
#include "scenemixer/systemlayer/fades.h"
#include "scenemixer/systemlayer/lasermouse.h"
#include "scenemixer/systemlayer/notificationsmanager.h"
#include "scenemixer/systemlayer/overlayloads.h"
#include "scenemixer/systemlayer/overlayvisibility.h"
#include "scenemixer/systemlayer/pipoverlay.h"
#include "scenemixer/systemlayer/room.h"
#include "scenemixer/systemlayer/roomsetup.h"
#include "scenemixer/systemlayer/roomview.h"
#include "scenemixer/systemlayer/roomviewrequest.h"
#include "scenemixer/systemlayer/scenegraphs.h"
#include "scenemixer/systemlayer/skyboxtextures.h"
#include "scenemixer/systemlayer/standaloneoverlaymanager.h"
#include "scenemixer/systemlayer/systemlayercommands.h"
#include "scenemixer/systemlayer/systemlayersettings.h"
#include "scenemixer/systemlayer/trackeddevicerenderer.h"
#include "scenemixer/systemlayer/videocapturequads.h"
#include "tandril/internal/systemlayerinternal.h"
#include "vrcommon/sharedstate/messageoverlaystate.h"

class CRemotePerfStats;

namespace vr {

/// Everything that the system itself shows in the headset, and the block through which clients
/// take part in it. It owns the members that do the work, and gives each its turn.
class CSystemLayer final : public IVRSystemLayerInternal {
public:
    explicit CSystemLayer(CMixerContext& context);
    ~CSystemLayer();

    /// @name The main thread
    ///@{
    /// Opens the block, and sets it up unless an earlier compositor has.
    EVRInitError PreInit();
    EVRInitError Init();
    void RunFrame();
    void ProcessEvent(const VREvent_t& event);
    /// After the render thread has ended.
    void ReleaseResources();

    const std::vector<std::string>& GetDebugCommands() const { return m_debugCommands.GetNames(); }
    ///@}

    /// @name The render thread, in the order of a frame
    ///@{
    void PrepareForFrame();
    void ComputeSystemLayerParams(const RenderFrameState& frame, gpu::IDevice& device,
                                  SystemLayerFrameParams& params);
    /// With the state of the frame rendered last. Publishes the fades and what shows.
    /// The stage models are those that the last frame drew.
    void UpdateAfterInput(const RenderFrameState& frame,
                          std::span<const std::string> drawnStageModels);

    void HandleCompositorPaused();
    void HandleCompositorResumed();
    ///@}

    /// @name Any thread
    ///@{
    bool IsDashboardVisible() const;
    /// Whether the headset is to keep its start colour, because no scene graph has come yet.
    bool IsWaitingForSceneGraph() const;

    EVROverlayError FindOverlay(const char* pchKey, VROverlayHandle_t* pulOverlay) override;
    std::string GetOverlayKey(VROverlayHandle_t ulOverlay) override;
    ///@}

private:
    void RegisterHandlers();
    /// Those that no part of the system layer owns alone.
    void RegisterDebugCommands();
    void LoadActionManifest();
    /// The laser mouse and the system's actions, with the poses of the frame just rendered.
    void DoInputWork(const RenderFrameState& frame);
    /// The laser's ray and the events it sent to panels, for the scene graphs' next walk.
    void PassLaserToSceneGraphs();
    /// What the headset shows until the dashboard's first scene graph comes.
    void CreateSplashOverlay();
    /// The headset shows the room itself, or its camera's frames can be shown and its firmware
    /// allows it.
    bool IsCameraRoomViewCapable() const;
    void ClearSplashOverlayOnceASceneGraphCame();
    void MirrorHeadsetProperties();
    void ProcessCameraEvent(const VREvent_t& event);
    void PublishSceneApplication(const RenderFrameState& frame, uint32_t unSceneFlags);
    /// The backs of overlays take the configured colour.
    void ApplyOverlayBacksides(std::vector<OverlayRenderEntry>& overlays) const;
    void BuildDeviceModels(const RenderFrameState& frame, SystemLayerFrameParams& params);
    /// Tells other processes which devices the last frame drew, when that changed.
    void PublishDevicesDrawn();

    CMixerContext& m_context;
    CSharedBlock<SystemLayerSharedState_t> m_sharedState;
    /// Held for the system's life, so that messages wait for their renderer whoever asked.
    CSharedBlock<VRMessageOverlayState_t> m_messageOverlayState;
    CVRMailbox m_mailbox;
    CDebugCommandList m_debugCommands{m_mailbox, k_pchSystemLayerMailbox};

    CFades m_fades{m_context.compositorState};
    CSkyboxTextures m_skyboxes;
    CSystemLayerSettings m_settings{m_fades, m_skyboxes};
    COverlayVisibility m_visibility{m_sharedState};
    CDepartures m_departures{m_sharedState, m_fades};
    CRoomSetup m_roomSetup;
    CSceneGraphs m_sceneGraphs{m_sharedState, m_mailbox, m_roomSetup};
    COverlayLoads m_overlayLoads{m_sharedState};
    CStandaloneOverlayManager m_standaloneOverlays{m_sharedState, m_sceneGraphs.GetRenderer()};
    CTrackedDeviceRenderer m_trackedDevices;
    CRoom m_room{m_sharedState};
    CAutoCenter m_autoCenter;
    CRoomViewRequest m_roomViewRequest{m_sharedState};
    CVideoCaptureQuads m_videoCaptureQuads;
    CRoomView m_roomView{m_sharedState};
    CVRPIPOverlay m_pictureInPicture{m_sharedState};
    CNotificationsManager m_notifications{m_sharedState};
    CLaserMouse m_laserMouse;
    CDashboard m_dashboard{m_sharedState, m_laserMouse, m_notifications, m_roomView};
    CSystemLayerCommands m_commands{m_sharedState, m_mailbox, m_debugCommands,
                                    m_dashboard,   m_room,    m_trackedDevices};
    std::unique_ptr<CRemotePerfStats> m_pRemotePerfStats;

    VROverlayHandle_t m_ulSplashOverlay = k_ulOverlayHandleInvalid; ///< The main thread's.
    std::vector<std::pair<ETrackedDeviceProperty, CBehaviorFlag>> m_headsetFlags;
    CBehaviorFlag m_keyboardPrivacy{SystemBehaviorFlag_HoldPoses};
    std::string m_sAnnouncedStage;      ///< The stage last announced as ready, while it is shown.
    PerDevice_t<bool> m_devicesDrawn{}; ///< By the last frame's parameters.
    /// What the device's container holds, as far as this process wrote it; empty until read.
    PerDevice_t<std::optional<bool>> m_devicesPublished{};
    /// Seconds after the headset is put on.
    static constexpr double k_flDashboardTransformClearDelay = 0.5;
    double m_flDashboardTransformClearTime = 0; ///< The main thread's; 0 while none is due.
    bool m_bHoverPanelShift = false;            ///< Read once, at start.
    std::optional<double> m_flLastParamsTime;   ///< The render thread's, in seconds.
    /// Asked for on the main thread, carried out by the render thread.
    std::atomic<uint32_t> m_unRenderModelCacheClears = 0;
    std::atomic<uint32_t> m_unRenderModelTextureClears = 0;
    std::atomic<uint64_t> m_ulUniverseId = 0;
};

} // namespace vr
