/*
 * Turns model, line and floor nodes into draw items of the frame's lists, placed by the state that
 * the walk has inherited. A model waits until its texture node has a source, and a line until its
 * target has a place; both are put off before anything is appended, so that a later try adds no
 * second item.
 */
#include "scenemixer/scenegraph/scenegraphrenderer.h"

#include "scenemixer/scenegraph/nodes/modelnodes.h"
#include "scenemixer/scenegraph/nodes/playareanodes.h"
#include "scenemixer/scenegraph/nodes/quadnodes.h"
#include "scenemixer/scenegraph/placement.h"

using namespace vr;

void CSceneGraphRenderer::Visit(sg::CRenderModel& node) {
    if (node.m_sSource.empty())
        return;
    RenderModelDraw_t draw{node.m_sSource, m_state.place.transform, node.m_params};
    draw.params.tint = m_state.tint;
    if (!node.m_sTextureId.empty()) {
        draw.params.nTextureId = FindTextureSource(node.m_sTextureId);
        if (draw.params.nTextureId == sg::CTexture::k_nNone)
            return DeferNode();
    }
    GraphicsDeviceItemLists& items = m_pLists->items;
    (draw.params.bStencilMask ? items.stencilModels : items.renderModels)
        .push_back(std::move(draw));
}

void CSceneGraphRenderer::Visit(sg::CLine& node) {
    const Placement_t* pTarget = AwaitPlacement(node.m_sTargetId);
    if (!pTarget)
        return;
    const HmdVector3_t vStart = Matrix34_GetTranslation(m_state.place.transform);
    const HmdVector3_t vLine = Matrix34_GetTranslation(pTarget->transform) - vStart;
    // The buffers come off the two ends: points 2 apart with buffers of 0.1 and 0.3 leave a line
    // of 1.6. When nothing is left, no line is drawn.
    const float flLength = Vector_Length(vLine) - node.m_flStartBuffer - node.m_flEndBuffer;
    if (flLength <= 0)
        return;
    // The scale acts first, so only the model's own z axis is stretched to the length before it is
    // turned and moved.
    const HmdMatrix34_t transform =
        Matrix34_FromTranslation(vStart + Vector_Normalize(vLine) * node.m_flStartBuffer) *
        LookRotation(vLine, k_vWorldUp) *
        Matrix34_FromScale({{node.m_flThickness, node.m_flThickness, flLength}});
    m_pLists->items.renderModels.push_back({"laser_pointer", transform, {.tint = m_state.tint}});
}

void CSceneGraphRenderer::Visit(sg::CTileFloor& node) {
    const SGAnimationDrivers_t& drivers = m_pFrame->drivers;
    node.m_params.flHeight = node.m_height.Evaluate(drivers);
    node.m_params.flPedestalRadius = node.m_pedestalRadius.Evaluate(drivers);
    node.m_params.flPedestalHeight = node.m_pedestalHeight.Evaluate(drivers);
    QueueTileFloorDraw(&m_pLists->items.tileFloors, m_state.place.transform, node.m_bAntialiased,
                       node.m_params, node.m_color);
}
