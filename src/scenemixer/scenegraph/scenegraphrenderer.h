#pragma once

#include "scenemixer/scenegraph/dashboardtransform.h"
#include "scenemixer/scenegraph/followers.h"
#include "scenemixer/scenegraph/grabtransformstate.h"
#include "scenemixer/scenegraph/nodes/quadnodes.h"
#include "scenemixer/scenegraph/nodes/statenodes.h"
#include "scenemixer/scenegraph/playareaeditor.h"
#include "scenemixer/scenegraph/remoteposes.h"
#include "scenemixer/scenegraph/resizehandlestate.h"
#include "scenemixer/scenegraph/walkmap.h"

#include <json/value.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <span>
#include <variant>

/// Walks the scene graphs, one for each owning overlay, and makes a frame's render lists of them.
///
/// A node that needs another one which has not been visited yet is put off, and tried again for as
/// long as the walk makes progress. What still waits then is not drawn in that frame.
class CSceneGraphRenderer final : private sg::ISGVisitor {
public:
    struct TransformResponse_t {
        Json::Value request;
        Json::Value response;
    };

    /// @name Any thread. Each takes effect with the next walk.
    ///@{
    /// The root may be null. What is remembered about the retired nodes is forgotten.
    void SetSceneGraph(vr::VROverlayHandle_t ulOwner, std::shared_ptr<sg::INode> pRoot,
                       std::span<const uint32_t> retiredSGIDs = {});
    void QueueTransformRequest(const Json::Value& request);
    void ClearDashboardTransform(std::string sReason);
    /// Places the dashboard, also for a while when no tree uses that place.
    void OverrideDashboardTransform(const vr::HmdMatrix34_t& transform);
    /// Whether a walk would find nothing to do.
    bool IsIdle() const;
    ///@}

    /// @name The render thread
    ///@{
    /// Appends to the lists.
    void BuildRenderLists(const SGFrameInputs_t& frame, SGRenderLists_t& lists);
    bool HasTransformResponses() const { return !m_responses.empty(); }
    /// The oldest answer, with the request it answers. Only while there is one.
    TransformResponse_t PopTransformResponse();
    /// For the page that shows the camera: one when its picture stops being drawn. Nothing once
    /// all are taken.
    std::optional<Json::Value> PopVideoCaptureNotification();
    bool AllowsDismissOnClick() const { return m_bAllowDismissOnClick; }
    const SGConstructGlobals_t& GetConstructGlobals() const { return m_constructGlobals; }
    /// The texture of a CTexture node's id, or CTexture::k_nNone.
    int32_t FindTextureSource(const std::string& sTextureId) const;
    /// Nothing while the dashboard has no place.
    const std::optional<vr::HmdMatrix34_t>& GetDashboardTransform() const {
        return m_dashboard.Get();
    }
    ///@}

private:
    using Roots_t = std::map<vr::VROverlayHandle_t, std::shared_ptr<sg::INode>>;
    using NodeState_t =
        std::variant<CSGPinToViewTransformState, CSGElasticHeadTransformState,
                     CSGGrabTransformState, CSGFrameNodeState, CSGResizeHandleState,
                     CPlayspaceElementInteractionState, CPlayspaceFloorAdjustInteractionState>;

    /// What has come from other threads since the last walk.
    struct Inbox_t {
        Roots_t roots;
        std::vector<uint32_t> retiredSGIDs;
        std::vector<Json::Value> transformRequests;
        std::vector<DashboardChange_t> dashboardChanges; ///< In the order asked.
    };

    struct Placement_t {
        vr::HmdMatrix34_t transform = k_identityMatrix34;
        float flCurvaturePitch = 0;
    };

    /// What a node inherits.
    struct SGVisitState {
        Placement_t place;
        vr::HmdColor_t tint{1, 1, 1, 1};
        vr::VROverlayHandle_t ulRootOverlay = 0;
        const std::shared_ptr<sg::INode>* pTree = nullptr; ///< Of that owner, while it is walked.
        sg::TrackingVisibility_t visibility = sg::k_visibleWithFullTracking;
        bool bConstruct = false;
        bool bGrabMoving = false;
        std::optional<size_t> unPanel;              ///< The entry of the nearest panel above.
        const sg::CFrameNode* pFrameNode = nullptr; ///< The frame that the node is in.
    };

    struct SGDeferredVisit {
        SGVisitState state;
        sg::INode* pNode;
    };

    /// What a visit asks of the walk.
    struct SGVisitResult {
        sg::INode* pChildrenSource = nullptr; ///< Null to leave the children out.
        bool bDefer = false;
    };

    struct Mountable_t {
        sg::CMountable* pNode;
        vr::VROverlayHandle_t ulRootOverlay;
        const std::shared_ptr<sg::INode>* pTree;
        bool bMounted = false;
    };

    using PanelsById_t = CWalkMap<std::string, size_t>;
    /// Each tree's frame nodes in the order of the tree, with their frame ids.
    using FrameNodes_t = std::vector<std::pair<uint32_t, const sg::CFrameNode*>>;

    /// What one walk has found so far. Panels are indices into the list. It is kept from walk to
    /// walk, with its capacity, so that a steady frame's walk allocates nothing.
    struct Walk_t {
        void Start();

        std::vector<SGDeferredVisit> deferred;
        std::vector<SGDeferredVisit> retrying; ///< Those put off in the round before.
        CWalkMap<std::string, Placement_t> placementsById;
        CWalkMap<std::string, Mountable_t> mountablesById;
        PanelsById_t panelsById;
        PanelsById_t panelsByAnchorId;
        CWalkMap<vr::VROverlayHandle_t, std::vector<size_t>> panelsByOverlay; ///< In their order.
        CWalkMap<std::string, SGVisitState> panelStatesByOverlayKey;
        /// Of each tree that associated frame nodes asked for.
        CWalkMap<const sg::INode*, FrameNodes_t> framesByTree;
        const sg::INode* pRetried = nullptr; ///< The node that was put off and has its turn now.
        uint32_t unDepth = 0;
    };

    std::vector<Json::Value> ReceiveInbox(double flNow);
    void Walk();
    /// False if the node was put off.
    bool VisitNode(sg::INode& node);
    void AnswerTransformRequest(Json::Value request);

    void DeferNode() { m_result.bDefer = true; }
    void StopChildren() { m_result.pChildrenSource = nullptr; }
    void MultiplyTint(const vr::HmdColor_t& color);

    /// Where a node of this walk with that id was, or null.
    const Placement_t* FindNodeTransform(const std::string& sId) const;
    /// The panel of this walk with that node id, or null.
    const SGPanelRenderEntry* FindPanelEntry(const std::string& sId) const;
    /// Null for an index that is not in this walk's list.
    const SGPanelRenderEntry* GetPanelEntry(std::optional<size_t> unIndex) const;

    /// These put the node off when they find nothing.
    const Placement_t* AwaitPlacement(const std::string& sId);
    const SGPanelRenderEntry* AwaitPanel(const PanelsById_t& panels, const std::string& sId);

    /// Senders choose the ids, so a state of another class is replaced.
    template <class State>
    State& GetOrCreateState(const sg::INode& node) {
        NodeState_t& state = m_states[node.m_SGID];
        return std::holds_alternative<State>(state) ? std::get<State>(state)
                                                    : state.emplace<State>();
    }
    template <class State>
    State* FindState(const sg::INode& node) {
        const auto it = m_states.find(node.m_SGID);
        return it != m_states.end() ? std::get_if<State>(&it->second) : nullptr;
    }
    /// How far the current frame is stretched: 1 without one.
    float GetFrameScale();
    /// Of a node that takes that part of its frame's stretching.
    float GetFrameGrowth(float flFactor);

    /// A timed pose that has lapsed also leaves the children out.
    std::optional<vr::HmdMatrix34_t> ResolveTransformPath(const SGPathRef_t& path);
    /// In the tree being walked, which the walk keeps alive.
    const sg::CFrameNode* FindFrameNode(uint32_t unFrameId);
    bool EnterParent(const sg::CTransform& node);

    bool ComputePanelSize(const sg::CPanel& node, const SGOverlay_t& overlay,
                          CurvedPanelSettings_t& settings);
    bool AddMainPanel(const sg::CPanel& node, const SGOverlay_t& overlay);
    /// How far the panel's frame is stretched, when the panel grows with it.
    std::optional<float> ResizeWithFrame(const sg::CPanel& node, CurvedPanelSettings_t& settings);
    bool AddSubPanels(const sg::CPanel& node, const SGOverlay_t& overlay);
    SGPanelRenderEntry& AddPanelEntry(const sg::CPanel& node, const CurvedPanel& geometry);
    void OrderSubPanels();

    /// Where the item of a quad goes: at its target panel, if it names one. Nothing while that
    /// panel is not drawn yet, when the node is put off.
    std::optional<PlacedItem_t<TargetQuad_t>> ResolveTargetQuad(const sg::CTargetQuad& node);
    void UpdateVideoCaptureNotification();

    // The editing of the play area, in scenegraphrenderer_playarea.cpp.
    using InteractionPair_t = std::pair<uint32_t, uint32_t>; ///< Node and panel.
    /// The events on the target panel of an interaction node; nothing while that panel is not
    /// drawn yet, when the node is put off. Events on a panel that another node holds are left out,
    /// and undo this node's hovering and dragging.
    template <class State>
    std::optional<std::vector<SGPanelEvent_t>> AwaitInteractionEvents(const sg::INode& node,
                                                                      const std::string& sTargetId,
                                                                      uint32_t& unPanelSGID);
    /// Hovering, taking hold with a button and dragging until it is let go; the interaction says
    /// where it can be taken hold of, and what a drag does.
    template <class Interaction>
    void RunElementInteraction(const sg::INode& node, const std::string& sTargetId,
                               Interaction&& interaction);
    void AddInteractionPair(uint32_t unNodeSGID, uint32_t unPanelSGID);
    void RemoveInteractionPairs(uint32_t unNodeSGID, uint32_t unPanelSGID);
    vr::HmdVector3_t ToPlayArea(const vr::HmdVector3_t& vStanding) const;
    /// The height of the lowest point of any controller in play-area space; none without them.
    std::optional<float> LowestControllerHeight() const;
    /// A floor still to be estimated goes a metre below the head, or stays where standing space
    /// has it unless the head's height looks implausible.
    void EstimateFloor(PlayAreaEditState& edit, const vr::HmdVector3_t& vHead) const;

#define SG_OVERRIDE_VISIT(Class, type) void Visit(sg::Class& node) override;
    SG_NODE_TYPES(SG_OVERRIDE_VISIT)
#undef SG_OVERRIDE_VISIT

    mutable std::mutex m_inboxMutex;
    std::optional<Inbox_t> m_inbox;
    std::atomic<bool> m_bBusy = false; ///< The last walk left a tree, or a dashboard transform.

    Roots_t m_roots;
    std::map<uint32_t, NodeState_t> m_states;
    SGGrabPlacements_t m_grabPlacements;
    CSGRemotePoseCache m_remotePoses;
    CDashboardTransformLatch m_dashboard;
    std::deque<TransformResponse_t> m_responses;
    std::deque<Json::Value> m_videoCaptureNotifications;
    bool m_bVideoCaptureShown = false; ///< In the last frame.
    std::optional<double> m_flLastWalkTime;
    bool m_bAllowDismissOnClick = true;
    SGConstructGlobals_t m_constructGlobals;
    std::vector<InteractionPair_t> m_interactionPairs; ///< The panels that play-area nodes hold.
    std::map<std::string, int32_t> m_textureSources;   ///< By the id of their CTexture node.

    // During a walk.
    const SGFrameInputs_t* m_pFrame = nullptr;
    SGRenderLists_t* m_pLists = nullptr;
    float m_flFrameSeconds = 0;
    Walk_t m_walk;
    SGVisitState m_state;
    SGVisitResult m_result;
};
