// The play-area nodes: they hand their drawing parameters to the frame's play-area editor, and turn
// the laser's events on their target panel into edits of the play area. Edits use x and z of
// points mapped from standing space into the play area; heights are the play area's y.

#include "scenemixer/scenegraph/scenegraphrenderer.h"

#include "scenemixer/scenegraph/nodes/playareanodes.h"

#include <algorithm>
#include <cmath>

using namespace vr;

namespace {

/// How near the laser must come to the edge of a round play area to take hold of it.
constexpr float k_flCirclePerimeterReach = 0.2f;
/// The floor stays at least this far below the lowest controller.
constexpr float k_flFloorBelowControllers = 0.1f;
/// A floor this near the lowest controller again after it was far takes the controller's height.
constexpr float k_flFloorSnapDistance = 0.2f;
/// A floor farther than this below the lowest controller is far from the controllers.
constexpr float k_flFloorFarDistance = 0.6f;
// The laser's length when the floor is taken hold of is clamped to this range. It then acts as the
// lever of the whole drag: the longer it is, the more the floor moves for the same turn of the
// hand.
constexpr float k_flMinGrabDistance = 0.25f;
constexpr float k_flMaxGrabDistance = 2;
/// Looking nearly straight up or down gives no forward direction.
constexpr float k_flMinForwardLengthSquared = 0.1f;

// The second component is z, not y; the distances and edits in the plane of the floor all use this
// layout.
HmdVector2_t Horizontal(const HmdVector3_t& vPoint) {
    return {{vPoint.v[0], vPoint.v[2]}};
}

float HorizontalDistance(const HmdVector3_t& a, const HmdVector3_t& b) {
    return Vector_Length(Horizontal(a) - Horizontal(b));
}

// A hit at exactly the origin stands for a laser that misses the panel.
bool IsValidHit(const SGPanelEvent_t& event) {
    return Vector_LengthSquared(event.vHit) > 0;
}

// The bounds themselves are outside, so an empty or reversed range contains nothing.
bool IsStrictlyWithin(float flValue, const HmdVector2_t& vRange) {
    return vRange.v[0] < flValue && flValue < vRange.v[1];
}

/// Unlike std::clamp, it takes a range whose bounds are the wrong way round.
float ClampToRange(float flValue, const HmdVector2_t& vRange) {
    // With reversed bounds the first one wins: 2 in a range from 3 to 1 gives 3.
    return std::max(vRange.v[0], std::min(flValue, vRange.v[1]));
}

// Losing the focus counts as letting go, since the release may then never arrive here.
bool EndsInteraction(const SGPanelEvent_t& event) {
    return event.eType == VREvent_MouseButtonUp || event.eType == VREvent_FocusLeave;
}

/// The floor never rises above the lowest controller, and takes its height again when it comes
/// near after having been far.
void KeepFloorByControllers(PlayAreaEditState& edit, CPlayspaceFloorAdjustInteractionState& state,
                            float flLowest) {
    // The mark keeps the floor from following a controller that merely moves about near it. Say
    // the floor is at 0 and the controller at 0.9, which sets the mark; put down at 0.1, it comes
    // within reach, the floor takes 0.1, and the mark is cleared.
    if (state.bFarFromControllers &&
        std::abs(flLowest - edit.flFloorHeight) < k_flFloorSnapDistance) {
        edit.flFloorHeight = flLowest;
        edit.eFloorState = EFloorState::Chosen;
        state.bFarFromControllers = false;
    }
    // This holds without the mark: a controller at -0.05 pulls a floor at 0 down to it.
    if (flLowest < edit.flFloorHeight) {
        edit.flFloorHeight = flLowest;
        edit.eFloorState = EFloorState::Chosen;
    }
    // Between the snap distance and this one nothing changes, so the mark does not flicker when a
    // controller hovers around a single threshold.
    if (std::abs(flLowest - edit.flFloorHeight) > k_flFloorFarDistance)
        state.bFarFromControllers = true;
}

/// A floor that the cameras detected replaces any that the user has not chosen or is dragging.
void TakePendingFloor(PlayAreaEditState& edit, bool bDragging) {
    // A height of exactly zero counts as none. The pending height is fetched in every call, also
    // when a drag or the state of the floor then keeps it from being used.
    const float flPending = edit.TakePendingFloorHeight();
    if (flPending != 0 && !bDragging && edit.eFloorState != EFloorState::None &&
        edit.eFloorState != EFloorState::Chosen) {
        edit.flFloorHeight = flPending;
        edit.eFloorState = EFloorState::Detected;
    }
}

} // namespace

void CSceneGraphRenderer::AddInteractionPair(uint32_t unNodeSGID, uint32_t unPanelSGID) {
    // Clears every pair with either id first, so that a node holds one panel at most and a panel
    // has one holder at most.
    RemoveInteractionPairs(unNodeSGID, unPanelSGID);
    m_interactionPairs.emplace_back(unNodeSGID, unPanelSGID);
}

void CSceneGraphRenderer::RemoveInteractionPairs(uint32_t unNodeSGID, uint32_t unPanelSGID) {
    // Each id is compared with both halves of a pair. Removing node 5 and panel 9 from (5, 9), (6,
    // 9), (5, 8) and (7, 4) leaves only (7, 4).
    std::erase_if(m_interactionPairs, [&](const InteractionPair_t& pair) {
        return pair.first == unNodeSGID || pair.second == unNodeSGID || pair.first == unPanelSGID ||
               pair.second == unPanelSGID;
    });
}

void CSceneGraphRenderer::EstimateFloor(PlayAreaEditState& edit, const HmdVector3_t& vHead) const {
    // While the headset is not active the state stays as it is, so the estimate is made in a later
    // frame.
    if ((edit.eFloorState != EFloorState::AwaitingEstimate &&
         edit.eFloorState != EFloorState::AwaitingEstimateIfImplausible) ||
        !m_pFrame->bHeadsetActive)
        return;
    const float flHeadHeight = vHead.v[1];
    // When only an implausible height calls for an estimate, a head between 0.5 and 2 leaves the
    // floor at standing height 0.
    const bool bEstimate = edit.eFloorState == EFloorState::AwaitingEstimate ||
                           flHeadHeight < 0.5f || flHeadHeight > 2.0f;
    // A head at 1.7 that awaits an estimate puts the floor at 0.7 in standing space; one at 0.3
    // puts it at -0.7. The result is mapped into the play area, and the new state keeps the
    // estimate from being made again.
    edit.flFloorHeight = ToPlayArea({{0, bEstimate ? flHeadHeight - 1 : 0, 0}}).v[1];
    edit.eFloorState = EFloorState::Estimated;
}

HmdVector3_t CSceneGraphRenderer::ToPlayArea(const HmdVector3_t& vStanding) const {
    // Without a mapping, standing space itself is taken for the play area.
    return Matrix34_TransformPoint(m_pFrame->xfPlayAreaFromStanding.value_or(k_identityMatrix34),
                                   vStanding);
}

std::optional<float> CSceneGraphRenderer::LowestControllerHeight() const {
    std::optional<float> flLowest;
    if (m_pFrame->getControllerLowestPoints) {
        // The points are mapped before they are compared, because the lowest one is wanted in
        // play-area heights. An empty list leaves the result empty, which callers tell apart from
        // a height of zero.
        for (const HmdVector3_t& vPoint : m_pFrame->getControllerLowestPoints())
            flLowest = std::min(flLowest.value_or(INFINITY), ToPlayArea(vPoint).v[1]);
    }
    return flLowest;
}

template <class State>
std::optional<std::vector<SGPanelEvent_t>>
CSceneGraphRenderer::AwaitInteractionEvents(const sg::INode& node, const std::string& sTargetId,
                                            uint32_t& unPanelSGID) {
    const SGPanelRenderEntry* pEntry = AwaitPanel(m_walk.panelsById, sTargetId);
    if (!pEntry)
        return std::nullopt;
    // Set only once the panel is found; when the node is put off, the caller's value stays
    // untouched.
    unPanelSGID = pEntry->pPanel->m_SGID;
    std::vector<SGPanelEvent_t> events;
    for (const SGPanelEvent_t& event : m_pFrame->panelEvents) {
        if (event.unPanelSGID == unPanelSGID)
            events.push_back(event);
    }
    // The panel belongs to whichever node took hold of it first, until that node's pair is
    // removed. A pair of this node itself does not count as busy.
    const bool bBusy = std::ranges::any_of(m_interactionPairs, [&](const InteractionPair_t& pair) {
        return pair.second == unPanelSGID && pair.first != k_unInvalidSGID &&
               pair.first != node.m_SGID;
    });
    // Without events there is nothing to undo, so the state is left alone even when another node
    // holds the panel.
    if (!bBusy || events.empty())
        return events;

    State& state = GetOrCreateState<State>(node);
    state.bHovering = false;
    state.bDragging = false;
    // The floor node keeps its hover point in its own state, while the others share the one in the
    // edit state. The caller must already have checked that the editor and its edit state exist.
    if constexpr (std::is_same_v<State, CPlayspaceFloorAdjustInteractionState>)
        state.vHoverPoint = {};
    else
        m_pFrame->pPlayAreaEditor->pEditState->vHoverPoint.reset();
    // Empty rather than nothing: the node is not put off, and its caller goes on with the rest of
    // its work.
    return std::vector<SGPanelEvent_t>{};
}

template <class Interaction>
void CSceneGraphRenderer::RunElementInteraction(const sg::INode& node, const std::string& sTargetId,
                                                Interaction&& interaction) {
    PlayAreaEditorParams* pEditor = m_pFrame->pPlayAreaEditor;
    if (!pEditor || !pEditor->pEditState)
        return;
    uint32_t unPanelSGID = 0;
    const auto events =
        AwaitInteractionEvents<CPlayspaceElementInteractionState>(node, sTargetId, unPanelSGID);
    if (!events)
        return;
    PlayAreaEditState& edit = *pEditor->pEditState;
    // The state is kept by node id from frame to frame, so a drag may begin in one frame and go on
    // in later ones.
    auto& state = GetOrCreateState<CPlayspaceElementInteractionState>(node);
    for (const SGPanelEvent_t& event : *events) {
        const HmdVector2_t vPoint = Horizontal(ToPlayArea(event.vHit));
        // Handled before all else, so the event that ends a drag does not move anything.
        if (EndsInteraction(event)) {
            edit.vHoverPoint.reset();
            state = {};
            pEditor->bHover = false;
            RemoveInteractionPairs(node.m_SGID, unPanelSGID);
            continue;
        }
        if (event.eType == VREvent_MouseMove && IsValidHit(event)) {
            // This is also asked during a drag, but the drag goes on when the laser leaves the
            // place where it took hold. The hover point is shown only while nothing is dragged.
            state.bHovering = interaction.IsOver(event, vPoint);
            if (!state.bHovering || state.bDragging)
                edit.vHoverPoint.reset();
            else
                edit.vHoverPoint = vPoint;
        } else if (event.eType == VREvent_MouseButtonDown && state.bHovering) {
            // A press counts only where an earlier move has found something to take hold of. The
            // pair then keeps the panel's events from other interaction nodes until the release.
            AddInteractionPair(node.m_SGID, unPanelSGID);
            state.bDragging = true;
            edit.vHoverPoint.reset();
            interaction.Begin(vPoint);
        }
        // Not part of the branches above, so the press itself already drags once, right after
        // Begin. Events that miss the panel leave the edit as it was, without ending the drag.
        if (state.bDragging && IsValidHit(event))
            interaction.Drag(vPoint);
    }
}

void CSceneGraphRenderer::Visit(sg::CPlayspaceCirclePerimeterInteraction& node) {
    struct Interaction_t {
        PlayAreaEditorParams& editor;
        const sg::CPlayspaceCirclePerimeterInteraction& node;

        bool IsOver(const SGPanelEvent_t&, const HmdVector2_t& vPoint) {
            // With a radius of 1.5, the edge can be taken hold of between 1.3 and 1.7 from the
            // centre. Without a centre there is no circle to grab.
            const std::optional<HmdVector2_t> vCenter = editor.pEditState->GetCenter();
            editor.bHover =
                vCenter && std::abs(Vector_Length(vPoint - *vCenter) -
                                    editor.pEditState->flCircleRadius) < k_flCirclePerimeterReach;
            return editor.bHover;
        }
        void Begin(const HmdVector2_t&) {}
        void Drag(const HmdVector2_t& vPoint) {
            // The edge jumps to the laser's point instead of keeping its offset from where it was
            // taken hold of, within the node's range.
            if (const std::optional<HmdVector2_t> vCenter = editor.pEditState->GetCenter())
                editor.pEditState->flCircleRadius =
                    ClampToRange(Vector_Length(vPoint - *vCenter), node.m_vRadiusRange);
        }
    };
    // Needed before the call, because the interaction holds a reference to the editor. The edit
    // state may still be null here; RunElementInteraction checks it before it uses the
    // interaction.
    if (m_pFrame->pPlayAreaEditor)
        RunElementInteraction(node, node.m_sTargetId,
                              Interaction_t{*m_pFrame->pPlayAreaEditor, node});
}

void CSceneGraphRenderer::Visit(sg::CPlayspaceDrawInteraction& node) {
    struct Interaction_t {
        PlayAreaEditState& edit;
        const sg::CPlayspaceDrawInteraction& node;
        HmdVector3_t vHead;

        /// Within range of the head, or of the centre.
        bool IsOver(const SGPanelEvent_t& event, const HmdVector2_t& vPoint) {
            // The two cases use different spaces: the head and the event's hit are both in
            // standing space, while the centre lies in the play area and is compared with the
            // mapped point. With neither a head-relative range nor a centre, no stroke can begin.
            std::optional<float> flDistance;
            if (node.m_bInteractionRangeHeadRelative)
                flDistance = HorizontalDistance(event.vHit, vHead);
            else if (const auto vCenter = edit.GetCenter())
                flDistance = Vector_Length(vPoint - *vCenter);
            return flDistance && IsStrictlyWithin(*flDistance, node.m_vInteractionRange);
        }
        void Begin(const HmdVector2_t& vPoint) { edit.StartStroke(vPoint); }
        void Drag(const HmdVector2_t& vPoint) { edit.AddPoint(vPoint); }
    };
    PlayAreaEditorParams* pEditor = m_pFrame->pPlayAreaEditor;
    if (pEditor && pEditor->pEditState)
        RunElementInteraction(node, node.m_sTargetId,
                              Interaction_t{*pEditor->pEditState, node,
                                            Matrix34_GetTranslation(m_pFrame->GetHead())});
}

void CSceneGraphRenderer::Visit(sg::CPlayspaceFloorHeightAdjust& node) {
    PlayAreaEditorParams* pEditor = m_pFrame->pPlayAreaEditor;
    // The other interaction nodes do without a mapping, but here a missing one ends the visit, as
    // does a floor that is not being edited.
    if (!pEditor || !pEditor->pEditState || pEditor->pEditState->eFloorState == EFloorState::None ||
        !m_pFrame->xfPlayAreaFromStanding)
        return;
    PlayAreaEditState& edit = *pEditor->pEditState;
    const HmdVector3_t vHead = Matrix34_GetTranslation(m_pFrame->GetHead());
    // Comes before the wait for the target panel, so the floor gets its estimate even in a turn
    // that puts the node off.
    EstimateFloor(edit, vHead);

    std::optional<std::vector<SGPanelEvent_t>> events;
    uint32_t unPanelSGID = 0;
    // A node without a target takes no laser events, but its floor is still kept by the
    // controllers and the detection below.
    if (!node.m_sTargetId.empty()) {
        events = AwaitInteractionEvents<CPlayspaceFloorAdjustInteractionState>(
            node, node.m_sTargetId, unPanelSGID);
        if (!events)
            return;
    }
    auto& state = GetOrCreateState<CPlayspaceFloorAdjustInteractionState>(node);

    const std::optional<float> flLowestController = LowestControllerHeight();
    // A lowest controller at 0.05 puts the limit at -0.05. Without controllers the limit is -0.1.
    const float flFloorLimit = flLowestController.value_or(0) - k_flFloorBelowControllers;

    for (const SGPanelEvent_t& event : events.value_or(std::vector<SGPanelEvent_t>{})) {
        const HmdVector3_t vHit = ToPlayArea(event.vHit);
        const HmdVector3_t vOrigin = ToPlayArea(event.vOrigin);
        switch (event.eType) {
        case VREvent_MouseButtonUp:
            // Hovering and the hover point stay as they are; the next move decides about them.
            state.bDragging = false;
            state.flGrabDistance = 0;
            RemoveInteractionPairs(node.m_SGID, unPanelSGID);
            break;
        case VREvent_MouseButtonDown:
            if (IsValidHit(event) && state.bHovering) {
                AddInteractionPair(node.m_SGID, unPanelSGID);
                state.bDragging = true;
                // A hit 3 away is held as if it were 2 away. The hover point set below then stays
                // fixed during the drag, as moves do not change it while dragging.
                state.flGrabDistance = std::clamp(Vector_Length(vHit - vOrigin),
                                                  k_flMinGrabDistance, k_flMaxGrabDistance);
                state.vHoverPoint = Horizontal(vHit);
                state.flHoverHeight = vHit.v[1];
            }
            break;
        case VREvent_MouseMove:
            // Cleared first, so that a move that misses the panel ends the hovering. During a drag
            // it stays cleared, so another press needs a new move after the release.
            state.bHovering = false;
            if (!IsValidHit(event))
                break;
            if (state.bDragging) {
                // Follows the laser's direction at the held distance. From an origin at 1.2 with a
                // distance of 2, a direction whose y is -0.7 gives 1.2 - 1.4 = -0.2.
                const float flHeight =
                    vOrigin.v[1] + state.flGrabDistance * Vector_Normalize(vHit - vOrigin).v[1];
                // A height at or above the limit is dropped rather than clamped, so the floor
                // keeps its last height until the laser points low enough.
                if (flHeight < flFloorLimit) {
                    edit.flFloorHeight = flHeight;
                    edit.eFloorState = EFloorState::Chosen;
                }
            } else {
                // A floor above the limit is held by a controller lying near it, so it cannot be
                // taken hold of: with the lowest one at 0.05, a floor at 0 is above -0.05.
                state.bHovering = !(flLowestController && edit.flFloorHeight > flFloorLimit) &&
                                  IsStrictlyWithin(HorizontalDistance(vHit, ToPlayArea(vHead)),
                                                   node.m_vInteractionRange);
                state.vHoverPoint = state.bHovering ? Horizontal(vHit) : HmdVector2_t{};
                state.flHoverHeight = state.bHovering ? vHit.v[1] : 0;
            }
            break;
        case VREvent_FocusLeave:
            // Resets the whole state, bFarFromControllers included, which a release leaves alone.
            state = {};
            RemoveInteractionPairs(node.m_SGID, unPanelSGID);
            break;
        default:
            break;
        }
    }

    // Runs after the events, so a controller has the last word over a drag in the same frame. It
    // needs no laser, and works in frames without events too.
    if (flLowestController)
        KeepFloorByControllers(edit, state, *flLowestController);
    TakePendingFloor(edit, state.bDragging);

    // The assignment overwrites the whole block, so the values of this frame have to be filled in
    // after it.
    pEditor->floorAdjust = node.m_params;
    pEditor->floorAdjust.bActive = state.bHovering || state.bDragging;
    pEditor->floorAdjust.bDragging = state.bDragging;
    pEditor->floorAdjust.vHoverPoint = state.vHoverPoint;
    pEditor->floorAdjust.flHoverHeight = state.flHoverHeight;
}

void CSceneGraphRenderer::Visit(sg::CPlayspaceCenter& node) {
    PlayAreaEditorParams* pEditor = m_pFrame->pPlayAreaEditor;
    if (!pEditor || !pEditor->pEditState)
        return;
    PlayAreaEditState& edit = *pEditor->pEditState;
    const HmdMatrix34_t xfHead =
        m_pFrame->xfPlayAreaFromStanding.value_or(k_identityMatrix34) * m_pFrame->GetHead();
    // One shot means that a centre that exists is left alone. Otherwise the centre is set to the
    // head again with each visit.
    if (node.m_bSetCenter && !(node.m_bOneShot && edit.GetCenter()))
        edit.SetCenter(Horizontal(Matrix34_GetTranslation(xfHead)), true);
    if (node.m_bSetForward && !(node.m_bOneShot && edit.GetForward())) {
        const HmdVector2_t vForward = Horizontal(Matrix34_TransformDirection(xfHead, {{0, 0, -1}}));
        // In a level play area this fails when the head looks more than about 71 degrees up or
        // down. The forward direction then stays as it was, and a one-shot node tries again with
        // its next visit.
        if (Vector_LengthSquared(vForward) > k_flMinForwardLengthSquared)
            edit.SetForward(Vector_Normalize(vForward));
    }
}

void CSceneGraphRenderer::Visit(sg::CPlayspaceOutline& node) {
    if (PlayAreaEditorParams* pEditor = m_pFrame->pPlayAreaEditor; pEditor && pEditor->pEditState)
        pEditor->outline.params = node.m_params;
}

void CSceneGraphRenderer::Visit(sg::CPlayspaceDots& node) {
    PlayAreaEditorParams* pEditor = m_pFrame->pPlayAreaEditor;
    if (!pEditor || !pEditor->pEditState)
        return;
    pEditor->dots.params = node.m_params;
    pEditor->dots.bEnabled = true;
    // When one of these is missing, vCenter is not written, and the editor's value stands.
    if (node.m_params.bFollowHead && node.m_params.flMaxRadius > 0 &&
        m_pFrame->xfPlayAreaFromStanding)
        pEditor->dots.vCenter =
            Horizontal(ToPlayArea(Matrix34_GetTranslation(m_pFrame->GetHead())));
}

void CSceneGraphRenderer::Visit(sg::CPlayspaceFloorDetectionGeo& node) {
    PlayAreaEditorParams* pEditor = m_pFrame->pPlayAreaEditor;
    if (!pEditor || !pEditor->pEditState)
        return;
    PlayAreaEditState& edit = *pEditor->pEditState;
    // Written on each visit, so the detection is switched off as soon as the user has chosen a
    // floor.
    pEditor->bFloorDetection = edit.eFloorState != EFloorState::Chosen;
    if (!pEditor->bFloorDetection || !m_pFrame->getFloorDetection)
        return;
    SGFrameInputs_t::FloorDetection_t detection = m_pFrame->getFloorDetection();
    // The same time means the same detection, whose points have already been filtered and stored.
    if (detection.flTime == edit.flFloorDetectionTime)
        return;
    // The points are filtered once, around the head as it is when they arrive; moving the head
    // later does not bring any back. Without a mapping they are all kept.
    if (m_pFrame->xfPlayAreaFromStanding) {
        const HmdVector3_t vHead = ToPlayArea(Matrix34_GetTranslation(m_pFrame->GetHead()));
        std::erase_if(detection.points, [&](const FloorDetectionPoint_t& point) {
            return !IsStrictlyWithin(HorizontalDistance(point.vPosition, vHead), node.m_vDrawRange);
        });
    }
    edit.floorDetectionPoints = std::move(detection.points);
    edit.flFloorDetectionTime = detection.flTime;
}
