/// What goes into a walk of the scene graphs, and what comes out. All is in standing space.
#pragma once

#include "scenemixer/passes/renderframestate.h"
#include "scenemixer/passes/renderlists.h"
#include "scenemixer/scenegraph/nodes/panelnodes.h"
#include "tandril/eventtypes.h"
#include "tandril/internal/camerapassthroughinternal.h"
#include "tandril/internal/trackingrecords.h"
#include "vrcommon/math/curvedpanel.h"

#include <array>
#include <functional>
#include <optional>
#include <utility>

struct SGOverlay_t {
    std::string sKey;
    vr::VRTextureBounds_t textureBounds = vr::k_fullTextureBounds;
    vr::HmdVector2_t vTextureSize{{1, 1}}; ///< In pixels, and never 0.
    float flTexelAspect = 1;
};

struct PlayAreaEditorParams;

/// Trees take transforms from, and send them on, two channels that a streaming driver carries.
inline constexpr uint32_t k_unRemoteTransformChannels = 2;
using SGRemoteTransforms_t =
    std::array<std::optional<vr::HmdMatrix34_t>, k_unRemoteTransformChannels>;

/// The channel that a node names, if there is such a channel.
inline std::optional<uint32_t> GetRemoteTransformChannel(const std::optional<double>& flChannel) {
    if (!flChannel || !(*flChannel >= 0 && *flChannel < k_unRemoteTransformChannels))
        return std::nullopt;
    return static_cast<uint32_t>(*flChannel);
}

/// What the laser did to a panel of the scene graphs in this frame.
struct SGPanelEvent_t {
    vr::EVREventType eType; ///< A mouse move, button down, button up or focus leave.
    uint32_t unPanelSGID;
    vr::HmdVector3_t vHit;    ///< 0 when the laser is not on the panel.
    vr::HmdVector3_t vOrigin; ///< Of the laser.
};

struct SGFrameInputs_t {
    double flNow = 0; ///< Seconds since the start.
    EHeadTrackingState eTracking = EHeadTrackingState::Lost;
    PerDevice_t<vr::HmdMatrix34_t> poses{};
    vr::HmdMatrix34_t xfStandingFromSeated = k_identityMatrix34;
    vr::HmdMatrix34_t xfStandingFromRaw = k_identityMatrix34;
    SGAnimationDrivers_t drivers{};
    float flGrabAcceleration = 0;
    bool bLaserActive = false;
    struct Ray_t {
        vr::HmdVector3_t vOrigin;
        vr::HmdVector3_t vDirection;
    };
    /// The first pointer's laser, while it points.
    std::optional<Ray_t> laserRay;
    bool bRoomSetupCommitted = false; ///< Since the last frame.
    /// What each channel received for this frame; nothing on one that has nothing current.
    SGRemoteTransforms_t remoteTransforms;

    /// Nothing for a handle that names no overlay.
    std::function<std::optional<SGOverlay_t>(vr::VROverlayHandle_t)> findOverlay;
    /// The pose of an input path, such as a controller's tip. Nothing while no device has it.
    struct PathPose_t {
        vr::TrackedDeviceIndex_t unDevice; ///< Below vr::k_unMaxTrackedDeviceCount.
        vr::HmdMatrix34_t xfDeviceFromPath;
    };
    std::function<std::optional<PathPose_t>(vr::PathHandle_t)> findPathPose;
    /// The timed pose that another process last published on the path.
    std::function<std::optional<vr::PoseSample_t>(vr::PathHandle_t)> readPoseSample;

    // The editing of the play area. The editor is null while nobody edits it.
    PlayAreaEditorParams* pPlayAreaEditor = nullptr;
    /// Nothing when the play area's place in standing space cannot be read.
    std::optional<vr::HmdMatrix34_t> xfPlayAreaFromStanding;
    std::vector<SGPanelEvent_t> panelEvents;
    bool bHeadsetActive = false;
    /// The lowest points of the tracked controllers' models.
    std::function<std::vector<vr::HmdVector3_t>()> getControllerLowestPoints;
    struct FloorDetection_t {
        double flTime = 0; ///< Changes with the points.
        std::vector<vr::FloorDetectionPoint_t> points;
    };
    std::function<FloorDetection_t()> getFloorDetection;

    const vr::HmdMatrix34_t& GetHead() const { return poses[vr::k_unTrackedDeviceIndex_Hmd]; }
};

struct SGPanelRenderEntry {
    /// Keeps its tree alive, so that the entry outlives a tree that is replaced or dropped.
    std::shared_ptr<const sg::CPanel> pPanel;
    vr::VROverlayHandle_t ulRootOverlay = 0; ///< The owner of the tree.
    uint32_t unSequence = 0;                 ///< From 1, in the order of the visits.
    CurvedPanel geometry;
    vr::HmdColor_t tint{1, 1, 1, 1};
    bool bConstruct = false;
    bool bAllowInputCapture = false; ///< The panel's, or its frame's.
    bool bSuppressBacksides = false; ///< The panel's, or its frame's.

    // Of a sub-panel, which has its parent's geometry.
    uint32_t unParentSequence = 0;
    int32_t nChildOrder = 0; ///< From 1.
    vr::VRTextureBounds_t subRectangle = vr::k_fullTextureBounds;
};

/// What the trees ask of the surroundings. It keeps the values of the last tree that set them.
struct SGConstructGlobals_t {
    float flSceneColorMult = 1;
    float flFloorColorMult = 1;
    float flSceneReflectionMult = 1;
    float flSkydomeMult = 1;
    vr::HmdVector3_t vRoomViewMult{{1, 1, 1}};
    int32_t nAllowedActionSets = 0;
    std::optional<bool> bInhibitBoundsRendering;
    std::optional<bool> bPauseNotifications;
    std::optional<bool> bRoomViewEnableOverride;
    std::optional<bool> bSystemLayerMsaaEnableOverride;
    std::optional<double> flConstructAlphaOverride;
};

struct SGRenderLists_t {
    std::vector<SGPanelRenderEntry> panels; ///< Sub-panels come last.
    GraphicsDeviceItemLists items;
    SGRemoteTransforms_t sentRemoteTransforms; ///< What the trees send on each channel.
};
