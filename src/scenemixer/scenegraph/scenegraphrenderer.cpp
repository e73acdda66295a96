/*
 * Walks the scene graphs once a frame and fills the render lists from them. Trees, retired ids,
 * dashboard changes and transform requests wait in an inbox under a mutex until BuildRenderLists
 * takes them all at once. VisitNode lets a node's Visit change m_state for its children and
 * m_result for the walk, then restores m_state for the siblings. A node that needs something not
 * yet visited is deferred and tried again after all the trees. The Visit methods rely on m_pFrame,
 * which is set only during BuildRenderLists.
 */
#include "scenemixer/scenegraph/scenegraphrenderer.h"

#include "scenemixer/scenegraph/nodes/panelnodes.h"
#include "scenemixer/scenegraph/nodes/quadnodes.h"
#include "scenemixer/scenegraph/nodes/transformnodes.h"

#include "vrcore/json.h"
#include "vrcore/tracing.h"

#include <chrono>

using namespace vr;

namespace {

/// Where a frame is docked, or previewed.
uint32_t GetActiveDock(const sg::CFrameNode& frame) {
    return frame.m_unDockLocationPreview != 0 ? frame.m_unDockLocationPreview
                                              : frame.m_unDockLocation;
}

/// Mounts can chain trees to any depth; the stack cannot follow.
constexpr uint32_t k_unMaxDepth = 1024;

Json::Value VectorToJson(const HmdVector3_t& vector) {
    Json::Value json;
    json["x"] = vector.v[0];
    json["y"] = vector.v[1];
    json["z"] = vector.v[2];
    return json;
}

// The scale is taken off before the push, so the distance holds at any size: without rotation, a
// push of 0.5 moves the point by -0.5 in z even if the transform scales by 2.
Json::Value TransformToJson(const HmdMatrix34_t& transform, float flPushDistance) {
    const HmdMatrix34_t rigid = Matrix34_RemoveScale(transform);
    const HmdQuaternion_t q = Quaternion_Normalize(Quaternion_FromMatrix34(rigid));
    Json::Value json;
    json["translation"] = VectorToJson(Matrix34_TransformPoint(rigid, {{0, 0, -flPushDistance}}));
    json["rotation"] = VectorToJson(Vector_ToFloat({{q.x, q.y, q.z}}));
    json["rotation"]["w"] = q.w;
    json["scale"] = VectorToJson(Matrix34_GetScale(transform));
    return json;
}

template <class T>
T& GetOrEmplace(std::optional<T>& value) {
    return value ? *value : value.emplace();
}

} // namespace

void CSceneGraphRenderer::SetSceneGraph(VROverlayHandle_t ulOwner, std::shared_ptr<sg::INode> pRoot,
                                        std::span<const uint32_t> retiredSGIDs) {
    const std::lock_guard lock(m_inboxMutex);
    Inbox_t& inbox = GetOrEmplace(m_inbox);
    // Queued when the tree is sent, not when it is walked. One sending thus relatches once,
    // however many frames the tree lasts, and does so even if another tree replaces it in the
    // inbox.
    if (const auto* pOptions = dynamic_cast<const sg::CRoot*>(pRoot.get());
        pOptions && pOptions->m_bRelatchDashboardTransform)
        inbox.dashboardChanges.push_back({DashboardChange_t::EKind::Relatch});
    inbox.retiredSGIDs.insert(inbox.retiredSGIDs.end(), retiredSGIDs.begin(), retiredSGIDs.end());
    // A tree that was still waiting here moves into pRoot. Parameters outlive the lock guard, so
    // its nodes are destroyed after the mutex is released.
    inbox.roots[ulOwner].swap(pRoot);
}

void CSceneGraphRenderer::QueueTransformRequest(const Json::Value& request) {
    const std::lock_guard lock(m_inboxMutex);
    GetOrEmplace(m_inbox).transformRequests.push_back(request);
}

void CSceneGraphRenderer::ClearDashboardTransform(std::string sReason) {
    const std::lock_guard lock(m_inboxMutex);
    GetOrEmplace(m_inbox).dashboardChanges.push_back(
        {DashboardChange_t::EKind::Clear, std::move(sReason)});
}

void CSceneGraphRenderer::OverrideDashboardTransform(const HmdMatrix34_t& transform) {
    const std::lock_guard lock(m_inboxMutex);
    GetOrEmplace(m_inbox).dashboardChanges.push_back(
        {DashboardChange_t::EKind::Override, {}, transform});
}

bool CSceneGraphRenderer::IsIdle() const {
    const std::lock_guard lock(m_inboxMutex);
    return !m_inbox && !m_bBusy;
}

std::vector<Json::Value> CSceneGraphRenderer::ReceiveInbox(double flNow) {
    std::unique_lock lock(m_inboxMutex);
    std::optional<Inbox_t> inbox = std::exchange(m_inbox, std::nullopt);
    // The inbox is now local, so senders need not wait while it is applied.
    lock.unlock();
    if (!inbox)
        return {};

    // A null root is stored as well: this is how an owner withdraws its tree, which
    // BuildRenderLists then erases.
    for (auto& [ulOwner, pRoot] : inbox->roots)
        m_roots[ulOwner] = std::move(pRoot);
    // A retired node lets go of the panel it held, as does a panel of the one that held it.
    for (const uint32_t unSGID : inbox->retiredSGIDs) {
        m_states.erase(unSGID);
        RemoveInteractionPairs(unSGID, unSGID);
    }
    for (const DashboardChange_t& change : inbox->dashboardChanges)
        m_dashboard.Apply(change, flNow);
    return std::move(inbox->transformRequests);
}

void CSceneGraphRenderer::BuildRenderLists(const SGFrameInputs_t& frame, SGRenderLists_t& lists) {
    VR_TRACE_SCOPE("CSceneGraphRenderer::BuildRenderLists", "%s", "");
    // Taken together with the trees, a request is answered from the tree that was sent before it.
    std::vector<Json::Value> requests = ReceiveInbox(frame.flNow);
    // Walk dereferences each root without a check, so null ones must go first. An owner whose
    // overlay is not found loses its tree until it sends one again.
    std::erase_if(m_roots,
                  [&](const auto& root) { return !root.second || !frame.findOverlay(root.first); });

    m_pFrame = &frame;
    m_pLists = &lists;
    // The first walk has no predecessor and counts as 0 seconds long.
    m_flFrameSeconds = static_cast<float>(frame.flNow - m_flLastWalkTime.value_or(frame.flNow));
    m_flLastWalkTime = frame.flNow;
    m_walk.Start();
    Walk();
    m_dashboard.EndFrame(frame);
    OrderSubPanels();
    UpdateVideoCaptureNotification();
    // Answers read the placements of this walk, so they must wait until the deferred nodes have
    // had their turns.
    for (Json::Value& request : requests)
        AnswerTransformRequest(std::move(request));

    m_pFrame = nullptr;
    m_pLists = nullptr;
    // Keeps IsIdle false while a tree or a dashboard transform remains, even if nothing new
    // arrives.
    m_bBusy = !m_roots.empty() || m_dashboard.Get();
}

void CSceneGraphRenderer::Walk() {
    VR_TRACE_SCOPE("VisitNodes", "%s", "");
    for (const auto& [ulOwner, pRoot] : m_roots) {
        // pTree points into m_roots, and deferred visits hold bare node pointers, so m_roots must
        // not change before the walk ends.
        m_state = {.ulRootOverlay = ulOwner, .pTree = &pRoot};
        VisitNode(*pRoot);
    }
    // Passes go on while at least one node gets through. If A waits for B and both were deferred
    // in that order, the first pass settles B, the second A, and the third finds nothing and ends
    // the loop. Nodes that wait for each other make no progress and are left out of this frame.
    for (bool bProgress = true; std::exchange(bProgress, false);) {
        // VisitNode may append to the deferred list during the pass, so the pass must run over a
        // separate one.
        std::swap(m_walk.retrying, m_walk.deferred);
        m_walk.deferred.clear();
        for (const SGDeferredVisit& visit : m_walk.retrying) {
            m_state = visit.state;
            m_walk.pRetried = visit.pNode;
            bProgress |= VisitNode(*visit.pNode);
        }
    }
    m_walk.retrying.clear();
}

void CSceneGraphRenderer::Walk_t::Start() {
    deferred.clear();
    retrying.clear();
    placementsById.StartWalk();
    mountablesById.StartWalk();
    panelsById.StartWalk();
    panelsByAnchorId.StartWalk();
    panelsByOverlay.StartWalk();
    panelStatesByOverlayKey.StartWalk();
    framesByTree.StartWalk();
    pRetried = nullptr;
    unDepth = 0;
}

bool CSceneGraphRenderer::VisitNode(sg::INode& node) {
    const bool bTracked = node.IgnoresTrackingStateVisibility() ||
                          m_state.visibility[static_cast<size_t>(m_pFrame->eTracking)];
    // A skipped node counts as done, not as deferred, and its whole subtree is skipped with it.
    if (!node.m_bVisible || !bTracked || m_walk.unDepth == k_unMaxDepth)
        return true;

    // Taken before Accept, this copy serves twice: it is restored for the siblings, and a deferred
    // node is retried with it, free of whatever its Visit had already changed.
    const SGVisitState inherited = m_state;
    m_result = {.pChildrenSource = &node};
    node.Accept(*this);
    // The visits of the children overwrite m_result, so it is copied first.
    const SGVisitResult result = m_result;
    if (result.bDefer) {
        m_walk.deferred.push_back({inherited, &node});
    } else if (result.pChildrenSource) {
        // Recorded after Accept, so the placement includes the node's own transform. A node that
        // stops its children is not recorded here.
        if (!node.m_sId.empty())
            m_walk.placementsById[node.m_sId] = m_state.place;
        ++m_walk.unDepth;
        for (const auto& pChild : result.pChildrenSource->GetChildren())
            VisitNode(*pChild);
        --m_walk.unDepth;
    }
    m_state = inherited;
    return !result.bDefer;
}

const CSceneGraphRenderer::Placement_t*
CSceneGraphRenderer::FindNodeTransform(const std::string& sId) const {
    return m_walk.placementsById.Find(sId);
}

// On null the node is already deferred, and the calling Visit has only to return.
const CSceneGraphRenderer::Placement_t*
CSceneGraphRenderer::AwaitPlacement(const std::string& sId) {
    const Placement_t* pPlacement = FindNodeTransform(sId);
    if (!pPlacement)
        DeferNode();
    return pPlacement;
}

// The caller must know that a response is waiting: taking the front of an empty queue is
// undefined.
CSceneGraphRenderer::TransformResponse_t CSceneGraphRenderer::PopTransformResponse() {
    TransformResponse_t response = std::move(m_responses.front());
    m_responses.pop_front();
    return response;
}

std::optional<Json::Value> CSceneGraphRenderer::PopVideoCaptureNotification() {
    if (m_videoCaptureNotifications.empty())
        return std::nullopt;
    Json::Value notification = std::move(m_videoCaptureNotifications.front());
    m_videoCaptureNotifications.pop_front();
    return notification;
}

void CSceneGraphRenderer::AnswerTransformRequest(Json::Value request) {
    const std::string sId = JsonGetString(request, "id");
    Json::Value response;
    response["type"] = "transform_response";
    response["id"] = sId;
    // A request for an unknown id is answered too, but without a "transform" member.
    if (const Placement_t* pPlacement = FindNodeTransform(sId))
        response["transform"] =
            TransformToJson(pPlacement->transform, JsonGetFloat(request, "flPushDistance"));
    m_responses.push_back({std::move(request), std::move(response)});
}

void CSceneGraphRenderer::MultiplyTint(const HmdColor_t& color) {
    m_state.tint.r *= color.r;
    m_state.tint.g *= color.g;
    m_state.tint.b *= color.b;
}

/// It has no effect but to hold its children.
void CSceneGraphRenderer::Visit(sg::CEmpty&) {}

// With several trees, the root visited last decides.
void CSceneGraphRenderer::Visit(sg::CRoot& node) {
    m_bAllowDismissOnClick = node.m_bAllowDismissOnClick;
}

void CSceneGraphRenderer::Visit(sg::CContext& node) {
    m_state.bConstruct = node.m_bConstruct;
}

void CSceneGraphRenderer::Visit(sg::CTint& node) {
    MultiplyTint(node.m_color);
}

void CSceneGraphRenderer::Visit(sg::CTintAnim& node) {
    // This is the system clock's time since its epoch, not flNow, so the phase of the animation
    // does not depend on when the process started.
    const std::chrono::duration<double> wallClock =
        std::chrono::system_clock::now().time_since_epoch();
    MultiplyTint(node.GetColorAt(wallClock.count()));
}

void CSceneGraphRenderer::Visit(sg::COpacity& node) {
    m_state.tint.a *= node.m_opacity.Evaluate(m_pFrame->drivers);
}

void CSceneGraphRenderer::Visit(sg::CTrackingStateVisibility& node) {
    // This replaces the inherited set and does not narrow it. The node itself has already been
    // tested against the inherited one.
    m_state.visibility = node.m_visibility;
}

// Nothing below it shows where it stands. It is only registered, with its owner and tree, for a
// CMountedSceneGraph to take up.
void CSceneGraphRenderer::Visit(sg::CMountable& node) {
    if (!node.m_sId.empty())
        m_walk.mountablesById.TryEmplace(node.m_sId,
                                         Mountable_t{&node, m_state.ulRootOverlay, m_state.pTree});
    StopChildren();
}

void CSceneGraphRenderer::Visit(sg::CMountedSceneGraph& node) {
    if (node.m_sMountableId.empty())
        return StopChildren();
    Mountable_t* pMountable = m_walk.mountablesById.Find(node.m_sMountableId);
    if (!pMountable)
        return DeferNode();
    Mountable_t& mountable = *pMountable;
    // Only the first mount of an id gets the content; a later one goes on with its own children.
    // This also stops a mountable that contains its own mount from recursing.
    if (std::exchange(mountable.bMounted, true))
        return;
    // The content takes its place and tint from the mount, but its owner and tree from the
    // mountable, so that frame ids are looked up in the tree that the content came from. The
    // children of the mount itself are not visited.
    m_walk.placementsById[node.m_sMountableId] = m_state.place;
    m_state.ulRootOverlay = mountable.ulRootOverlay;
    m_state.pTree = mountable.pTree;
    m_result.pChildrenSource = mountable.pNode;
}

void CSceneGraphRenderer::Visit(sg::CConstructGlobals& node) {
    const SGAnimationDrivers_t& drivers = m_pFrame->drivers;
    // The whole struct is replaced, so an optional that this node leaves unset also clears the
    // value of an earlier node.
    m_constructGlobals = {.flSceneColorMult = node.m_sceneColorMult.Evaluate(drivers),
                          .flFloorColorMult = node.m_floorColorMult.Evaluate(drivers),
                          .flSceneReflectionMult = node.m_sceneReflectionMult.Evaluate(drivers),
                          .flSkydomeMult = node.m_skydomeMult.Evaluate(drivers),
                          .vRoomViewMult = node.m_roomViewMult.Evaluate(drivers),
                          .nAllowedActionSets = node.m_nAllowedActionSets,
                          .bInhibitBoundsRendering = node.m_bInhibitBoundsRendering,
                          .bPauseNotifications = node.m_bPauseNotifications,
                          .bRoomViewEnableOverride = node.m_bRoomViewEnableOverride,
                          .bSystemLayerMsaaEnableOverride = node.m_bSystemLayerMsaaEnableOverride,
                          .flConstructAlphaOverride = node.m_flConstructAlphaOverride};
}

void CSceneGraphRenderer::Visit(sg::CTexture& node) {
    // A node without an index leaves the last source known for its id in place.
    if (!node.m_sId.empty() && node.m_nTextureIndex != sg::CTexture::k_nNone)
        m_textureSources[node.m_sId] = node.m_nTextureIndex;
}

int32_t CSceneGraphRenderer::FindTextureSource(const std::string& sTextureId) const {
    const auto it = m_textureSources.find(sTextureId);
    return it != m_textureSources.end() ? it->second : sg::CTexture::k_nNone;
}

void CSceneGraphRenderer::Visit(sg::CFrameNode& node) {
    m_state.pFrameNode = &node;
    // The state is created here; GetFrameScale and the resize handle only look it up, and do
    // without it until the frame has been visited.
    GetOrCreateState<CSGFrameNodeState>(node).Enter(GetActiveDock(node));
}

float CSceneGraphRenderer::GetFrameScale() {
    const sg::CFrameNode* pFrame = m_state.pFrameNode;
    const auto* pState = pFrame ? FindState<CSGFrameNodeState>(*pFrame) : nullptr;
    return pState ? pState->GetScale(GetActiveDock(*pFrame)) : 1;
}

void CSceneGraphRenderer::Visit(sg::CResizeHandle& node) {
    if (node.m_sTargetId.empty())
        return StopChildren();
    const SGPanelRenderEntry* pTarget = FindPanelEntry(node.m_sTargetId);
    const sg::CFrameNode* pFrame = m_state.pFrameNode;
    auto* pFrameState = pFrame ? FindState<CSGFrameNodeState>(*pFrame) : nullptr;
    // The target's panel must already be in this walk's lists, since the drag is measured on its
    // geometry.
    if (!pTarget || !pFrameState)
        return DeferNode();

    const uint32_t unDock = GetActiveDock(*pFrame);
    float flScale = pFrameState->GetScale(unDock);
    auto& handle = GetOrCreateState<CSGResizeHandleState>(node);
    if (node.m_bIsActive) {
        flScale = handle.Drag(pTarget->geometry, m_pFrame->laserRay, flScale,
                              pFrame->m_flFrameResizeScaleMin, pFrame->m_flFrameResizeScaleMax);
        // Whatever read the scale earlier in this walk keeps the old one until the next frame.
        pFrameState->SetScale(unDock, flScale);
    } else {
        handle.Release();
    }
    // Multiplied on the right, the scale acts along the handle's own y: at 1.5, a child at y = 1
    // moves to 1.5, while x and z stay.
    m_state.place.transform = m_state.place.transform * Matrix34_FromScale({{1, flScale, 1}});
}

void CSceneGraphRenderer::Visit(sg::CAssociatedFrameNode& node) {
    // The index is fixed for the walk, so an id that is not in the tree is deferred in vain, and
    // the node's children do not show.
    if (const sg::CFrameNode* pFrame = FindFrameNode(node.m_unFrameId))
        m_state.pFrameNode = pFrame;
    else
        DeferNode();
}

// Lists the tree's frames once, at the first lookup in it, and searches that list from then on.
// The listing follows GetChildren and not the walk, so it also finds frames that are hidden,
// unmounted or yet to be visited.
const sg::CFrameNode* CSceneGraphRenderer::FindFrameNode(uint32_t unFrameId) {
    const sg::INode& tree = **m_state.pTree;
    FrameNodes_t* pFrames = m_walk.framesByTree.Find(&tree);
    if (!pFrames) {
        pFrames = &m_walk.framesByTree[&tree];
        const auto index = [pFrames](const auto& self, const sg::INode& node) -> void {
            if (const auto* pFrame = dynamic_cast<const sg::CFrameNode*>(&node))
                pFrames->emplace_back(pFrame->m_unFrameId, pFrame);
            for (const auto& pChild : node.GetChildren())
                self(self, *pChild);
        };
        index(index, tree);
    }
    // The first of an id in the tree's order holds.
    const auto it = std::ranges::find(*pFrames, unFrameId, &FrameNodes_t::value_type::first);
    return it != pFrames->end() ? it->second : nullptr;
}
