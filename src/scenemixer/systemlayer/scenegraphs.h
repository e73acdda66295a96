#pragma once

#include "scenemixer/passes/systemlayerframeparams.h"
#include "scenemixer/scenegraph/scenegraphrenderer.h"
#include "scenemixer/systemlayer/animation.h"
#include "scenemixer/systemlayer/lasermousetypes.h"
#include "scenemixer/systemlayer/roomsetup.h"
#include "tandril/events.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <tuple>
#include <unordered_map>

namespace gpu {
class IDevice;
}

/// Joins the scene-graph renderer to the system: it takes trees and questions from the mailbox,
/// tells the renderer of overlays and devices, and hands its panels to the overlay pass.
class CSceneGraphs {
public:
    /// The play-area nodes edit the drawing of the room setup.
    CSceneGraphs(CSharedBlock<SystemLayerSharedState_t>& sharedState, CVRMailbox& mailbox,
                 CRoomSetup& roomSetup)
        : m_sharedState(sharedState), m_mailbox(mailbox), m_roomSetup(roomSetup) {}

    /// @name The main thread
    ///@{
    void RegisterHandlers();
    void ProcessEvent(const vr::VREvent_t& event);
    ///@}

    /// For the render thread. Appends to the lists, and answers the requests for transforms.
    void BuildFrame(const RenderFrameState& frame, gpu::IDevice& device,
                    SystemLayerFrameParams& params);
    /// @name The render thread
    ///@{
    /// The panels of the last frame, valid until the next one is built.
    const std::vector<SGPanelRenderEntry>& GetPanels() const { return m_lists.panels; }
    /// What the laser did in the frame just rendered, for the next walk.
    void SetLaserInputs(bool bActive, std::optional<SGFrameInputs_t::Ray_t> ray,
                        std::vector<SGPanelEvent_t> events) {
        m_bLaserActive = bActive;
        m_laserRay = ray;
        m_laserEvents = std::move(events);
    }
    /// The panel that the laser offers to capture it, drawn a little nearer than it lies; none
    /// for nothing.
    void SetRaisedPanel(const LaserOverlayRef_t& panel) { m_raisedPanel = panel; }
    ///@}

    /// @name Any thread
    ///@{
    bool HasReceivedSceneGraph() const { return m_bSceneGraphReceived; }
    CSceneGraphRenderer& GetRenderer() { return m_renderer; }
    ///@}

private:
    void OnUpdateSceneGraph(const Json::Value& message);
    void OnSetAnimatedValue(const Json::Value& message);
    vr::VROverlayHandle_t FindOwner(const Json::Value& message);

    SGFrameInputs_t GatherInputs(const RenderFrameState& frame, gpu::IDevice& device);
    SGAnimationDrivers_t StepAnimations(double flNow);
    std::optional<SGOverlay_t> FindOverlay(vr::VROverlayHandle_t ulOverlay, gpu::IDevice& device);
    std::optional<vr::HmdVector2_t> GetTextureSize(vr::SharedTextureHandle_t ulTexture,
                                                   gpu::IDevice& device);
    /// Where each sound comes from in the head's space, as path values.
    void PublishAudioSources(const vr::HmdMatrix34_t& head,
                             const std::vector<AudioSourceDraw_t>& sources);
    void AppendPanels(const RenderFrameState& frame, std::vector<OverlayRenderEntry>& overlays);
    void GatherPlayAreaInputs(const RenderFrameState& frame, SGFrameInputs_t& inputs);
    std::vector<vr::HmdVector3_t> FindControllerLowestPoints(const RenderFrameState& frame);
    /// The vertices of the device's model, in its space; empty while it loads, or has none.
    const std::vector<vr::HmdVector3_t>& FindModelPoints(vr::TrackedDeviceIndex_t unDevice);

    CSharedBlock<SystemLayerSharedState_t>& m_sharedState;
    CVRMailbox& m_mailbox;
    CRoomSetup& m_roomSetup;
    CSceneGraphRenderer m_renderer;
    std::atomic<bool> m_bSceneGraphReceived = false;
    std::atomic<bool> m_bRoomSetupCommitted = false;
    std::atomic<float> m_flGrabAcceleration = 0;

    std::mutex m_animationMutex;
    std::array<AnimatedValue_t, 2> m_animatedValues;
    double m_flAnimationTime = 0;

    // The render thread's.
    SGRenderLists_t m_lists;
    bool m_bLaserActive = false;
    std::optional<SGFrameInputs_t::Ray_t> m_laserRay;
    std::vector<SGPanelEvent_t> m_laserEvents;
    LaserOverlayRef_t m_raisedPanel;
    std::unordered_map<std::string, std::vector<vr::HmdVector3_t>> m_modelPoints;
    PlayAreaEditorParams m_playAreaEditor; ///< Points at the drawing while the walk holds it.
    std::unordered_map<vr::SharedTextureHandle_t, vr::HmdVector2_t> m_textureSizes;
    using AudioSourcePlace_t = std::tuple<std::string, std::string, vr::HmdVector3_t>;
    std::optional<std::vector<AudioSourcePlace_t>> m_publishedAudioSources;
};
