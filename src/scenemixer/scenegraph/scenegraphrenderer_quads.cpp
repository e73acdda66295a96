/*
 * Turns quad and audio nodes of the scene graph into draws queued on the current lists. The visits
 * share ResolveTargetQuad, which starts from the walk's current transform and, for a node that
 * names a panel, takes the placement from that panel's render entry. If the entry isn't found, the
 * node is deferred and nothing is queued. UpdateVideoCaptureNotification reads the finished list,
 * so it has to run after the visits.
 */
#include "scenemixer/scenegraph/scenegraphrenderer.h"

#include "scenemixer/scenegraph/nodes/quadnodes.h"

using namespace vr;

std::optional<PlacedItem_t<TargetQuad_t>>
CSceneGraphRenderer::ResolveTargetQuad(const sg::CTargetQuad& node) {
    PlacedItem_t<TargetQuad_t> placed{m_state.place.transform, node.m_quad};
    if (node.m_sTargetId.empty())
        return placed;
    const SGPanelRenderEntry* pTarget = FindPanelEntry(node.m_sTargetId);
    if (!pTarget) {
        DeferNode();
        return std::nullopt;
    }
    const CurvedPanel& panel = pTarget->geometry;
    TargetQuad_t& quad = placed.params;
    // Zero means unset, for each axis by itself: a node 0.5 wide and 0 high on a panel of 2 by 1
    // becomes 0.5 by 1.
    if (quad.flWidth == 0)
        quad.flWidth = panel.flWidth;
    if (quad.flHeight == 0)
        quad.flHeight = panel.flHeight;
    // Curvature and pose come from the panel whatever the node holds, so that the quad follows its
    // surface.
    quad.flCurvature = panel.flCurvature;
    quad.flPitch = panel.flCurvature != 0 ? panel.flPitch : 0;
    placed.transform = panel.pose;
    return placed;
}

void CSceneGraphRenderer::Visit(sg::CLTCQuad& node) {
    const auto placed = ResolveTargetQuad(node);
    if (!placed)
        return;
    const LTCQuadParams_t params{.quad = placed->params,
                                 .flDiffuseSize = node.m_flDiffuseSize,
                                 .nDiffuseResolution =
                                     static_cast<int32_t>(node.m_unDiffuseResolution),
                                 .vColor = {{node.m_color.r, node.m_color.g, node.m_color.b}}};
    QueueLTCQuadDraw(&m_pLists->items.ltcQuads, placed->transform, &params);
}

/// While the user carries it, the camera's picture would smear.
void CSceneGraphRenderer::Visit(sg::CVideoCaptureQuad& node) {
    if (m_state.bGrabMoving)
        return;
    if (const auto placed = ResolveTargetQuad(node))
        QueueVideoCaptureQuadDraw(&m_pLists->items.videoCaptureQuads, placed->transform,
                                  &placed->params);
}

void CSceneGraphRenderer::Visit(sg::CAudioSource& node) {
    const auto placed = ResolveTargetQuad(node);
    if (!placed)
        return;
    const AudioSourceParams_t params{placed->params, node.m_sName, node.m_sChannel};
    QueueAudioSourceDraw(&m_pLists->items.audioSources, placed->transform, &params, nullptr);
}

void CSceneGraphRenderer::UpdateVideoCaptureNotification() {
    const bool bShown = !m_pLists->items.videoCaptureQuads.empty();
    // The exchange stores the new state whatever the outcome, so one hide is pushed on the change
    // from shown to hidden, not one for each frame without a quad.
    if (std::exchange(m_bVideoCaptureShown, bShown) && !bShown) {
        Json::Value hide;
        hide["type"] = "videocapturequad_hide";
        m_videoCaptureNotifications.push_back(std::move(hide));
    }
}
