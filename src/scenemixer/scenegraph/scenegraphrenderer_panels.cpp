/*
 * Turns panel nodes into entries of the frame's panel list, and records them in the walk's maps so
 * that later nodes can find them by id, anchor or overlay. A main panel settles its size, its
 * curvature and its frame's stretching before it is appended; a sub-panel copies the geometry of
 * the main panels that show its parent overlay, and so has to come after them. Where something
 * looked up is not there yet, the node is put off. The maps hold indices into the list, so
 * OrderSubPanels, which moves the entries, has to follow the last lookup.
 */
#include "scenemixer/scenegraph/scenegraphrenderer.h"

#include "vrcore/log.h"

#include <algorithm>

using namespace vr;

/// A faulty tree is visited in every frame.
#define WARN_TEN_TIMES(...)                                                                        \
    do {                                                                                           \
        if (static int s_nLeft = 10; s_nLeft > 0) {                                                \
            --s_nLeft;                                                                             \
            LogWithLevel(LogLevel_Warning, __VA_ARGS__);                                           \
        }                                                                                          \
    } while (false)

namespace {

VRTextureBounds_t MapInto(const VRTextureBounds_t& part, const VRTextureBounds_t& whole) {
    return {
        std::lerp(whole.uMin, whole.uMax, part.uMin), std::lerp(whole.vMin, whole.vMax, part.vMin),
        std::lerp(whole.uMin, whole.uMax, part.uMax), std::lerp(whole.vMin, whole.vMax, part.vMax)};
}

// Flipped bounds count like upright ones: from 0.75 to 0.25 of a texture 1000 wide is 500 pixels.
HmdVector2_t GetPixels(const VRTextureBounds_t& bounds, const SGOverlay_t& overlay) {
    return {{std::abs(bounds.uMax - bounds.uMin) * overlay.vTextureSize.v[0],
             std::abs(bounds.vMax - bounds.vMin) * overlay.vTextureSize.v[1]}};
}

/// Where the value lies in a range that is not empty, from 0 to 1.
float GetFraction(float flValue, float flFrom, float flTo) {
    // The caller has to rule out an empty range, which would divide by zero. A range that runs
    // backwards is fine: 0.25 in a range from 1 to 0 gives 0.75.
    return std::clamp((flValue - flFrom) / (flTo - flFrom), 0.0f, 1.0f);
}

} // namespace

const SGPanelRenderEntry* CSceneGraphRenderer::GetPanelEntry(std::optional<size_t> unIndex) const {
    // The pointer leads into the list's storage, so it must not be used after another entry has
    // been appended.
    return unIndex && *unIndex < m_pLists->panels.size() ? &m_pLists->panels[*unIndex] : nullptr;
}

const SGPanelRenderEntry* CSceneGraphRenderer::FindPanelEntry(const std::string& sId) const {
    const size_t* pPanel = m_walk.panelsById.Find(sId);
    return pPanel ? GetPanelEntry(*pPanel) : nullptr;
}

const SGPanelRenderEntry* CSceneGraphRenderer::AwaitPanel(const PanelsById_t& panels,
                                                          const std::string& sId) {
    const size_t* pPanel = panels.Find(sId);
    const SGPanelRenderEntry* pEntry = pPanel ? GetPanelEntry(*pPanel) : nullptr;
    // A panel without width counts as not drawn yet, so whoever depends on its size waits instead
    // of taking over a zero.
    if (pEntry && pEntry->geometry.flWidth != 0)
        return pEntry;
    DeferNode();
    return nullptr;
}

void CSceneGraphRenderer::Visit(sg::CPanel& node) {
    if (node.m_bRequiresLaser && !m_pFrame->bLaserActive)
        return StopChildren();
    const std::optional<SGOverlay_t> overlay = m_pFrame->findOverlay(node.m_ulOverlay);
    if (!overlay) {
        WARN_TEN_TIMES("Scene graph visited panel %s that did not have a valid overlay.\n",
                       node.m_sId.c_str());
        return StopChildren();
    }
    if (!(node.m_ulSubviewParentOverlay ? AddSubPanels(node, *overlay)
                                        : AddMainPanel(node, *overlay)))
        return StopChildren();

    // Sub-panels may have appended several entries, one for each parent. The children and the id
    // then refer to the last of them, and a later panel with the same id takes the id over.
    m_state.unPanel = m_pLists->panels.size() - 1;
    if (!node.m_sId.empty())
        m_walk.panelsById[node.m_sId] = *m_state.unPanel;
    // Kept for CReparentToPanel. It must follow the change of m_state.unPanel and of the place,
    // since the nodes that take this state over are to hang below this panel. The panels that show
    // their root's own overlay are not recorded.
    if (node.m_ulOverlay != m_state.ulRootOverlay)
        m_walk.panelStatesByOverlayKey[overlay->sKey] = m_state;
}

bool CSceneGraphRenderer::ComputePanelSize(const sg::CPanel& node, const SGOverlay_t& overlay,
                                           CurvedPanelSettings_t& settings) {
    // The sources of the size are applied in turn, and a later one overrides an earlier one:
    // pixels or fixed metres, the frame's override, the width anchor, and last the pixel density
    // of another panel.
    const HmdVector2_t vPixels = GetPixels(node.m_uv, overlay);
    const bool bByPixels = node.m_flMetersPerPixel != 0;
    // At 0.001 metres per pixel, a part 800 pixels wide becomes 0.8 wide. Any value but zero wins
    // over the fixed width and height.
    settings.flWidth = bByPixels ? node.m_flMetersPerPixel * vPixels.v[0] : node.m_flWidth;
    settings.flHeight = bByPixels ? node.m_flMetersPerPixel * vPixels.v[1] : node.m_flHeight;
    if (const sg::CFrameNode* pFrame = m_state.pFrameNode;
        node.m_bMainPanelForFramePage && pFrame &&
        pFrame->m_flOverridePreResizeMainPanelHeight != 0) {
        // Only the height is given here; the width stays zero unless one of the steps below sets
        // it.
        settings.flWidth = 0;
        settings.flHeight = pFrame->m_flOverridePreResizeMainPanelHeight;
    }

    if (!node.m_sTargetWidthAnchorId.empty()) {
        const SGPanelRenderEntry* pTarget =
            AwaitPanel(m_walk.panelsByAnchorId, node.m_sTargetWidthAnchorId);
        if (!pTarget)
            return false;
        // The minimum holds only for a width taken from an anchor: a target 0.3 wide with a
        // minimum of 0.5 gives 0.5. The height is left as it was.
        settings.flWidth = std::max(pTarget->geometry.flWidth, node.m_flMinWidth);
    }
    if (node.m_sTargetDpiPanelId.empty())
        return true;

    const SGPanelRenderEntry* pReference = AwaitPanel(m_walk.panelsById, node.m_sTargetDpiPanelId);
    if (!pReference)
        return false;
    // Unlike a reference panel that is not drawn yet, a missing overlay does not put the node off;
    // the panel is left out of this frame.
    const auto referenceOverlay = m_pFrame->findOverlay(pReference->pPanel->m_ulOverlay);
    if (!referenceOverlay) {
        WARN_TEN_TIMES("Scene graph visited panel %s whose target DPI panel overlay didn't have an "
                       "overlay index.\n",
                       node.m_sId.c_str());
        return false;
    }
    const CurvedPanel& reference = pReference->geometry;
    const HmdVector2_t vReferencePixels = GetPixels(reference.bounds, *referenceOverlay);
    // Gives this panel as many metres per pixel as the reference has. If the reference shows 1000
    // pixels on a width of 1, then 500 pixels here become 0.5, and a multiplier of 2 makes that 1.
    // A direction in which the reference shows no pixels keeps its earlier size, but is still
    // multiplied.
    if (vReferencePixels.v[0] != 0)
        settings.flWidth = vPixels.v[0] * reference.flWidth / vReferencePixels.v[0];
    if (vReferencePixels.v[1] != 0)
        settings.flHeight = vPixels.v[1] * reference.flHeight / vReferencePixels.v[1];
    settings.flWidth *= node.m_flTargetDpiMultiplier;
    settings.flHeight *= node.m_flTargetDpiMultiplier;
    return true;
}

bool CSceneGraphRenderer::AddMainPanel(const sg::CPanel& node, const SGOverlay_t& overlay) {
    // m_state.unPanel still names the panel above, because Visit changes it only after this method
    // has succeeded. Curvature and its origin are read from the fields of that panel's node, even
    // if it inherits its own in turn; the pitch offset and the size stay those of this node.
    const SGPanelRenderEntry* pAbove = GetPanelEntry(m_state.unPanel);
    const sg::CPanel& curved = node.m_bInheritCurvature && pAbove ? *pAbove->pPanel : node;
    CurvedPanelSettings_t settings{.pose = m_state.place.transform,
                                   .vTextureSize = overlay.vTextureSize,
                                   .flCurvature = curved.m_flCurvature,
                                   .flPitch = m_state.place.flCurvaturePitch +
                                              node.m_flCurvaturePitchOffset,
                                   .flAspectFactor = overlay.flTexelAspect,
                                   .vAnchor = node.m_vOrigin,
                                   .bounds = MapInto(node.m_uv, overlay.textureBounds)};
    // Whatever may put the node off comes before the first append, so that a node that waits
    // leaves no entry behind and is not listed twice when it is tried again.
    if (!ComputePanelSize(node, overlay, settings))
        return false;
    if (!curved.m_sCurvatureOriginId.empty()) {
        const Placement_t* pOrigin = AwaitPlacement(curved.m_sCurvatureOriginId);
        if (!pOrigin)
            return false;
        settings.curvatureOrigin = pOrigin->transform;
    }

    const std::optional<float> flFrameScale = ResizeWithFrame(node, settings);
    // The size of the list is the index of the entry that the next line appends, so these two
    // lines must keep their order.
    m_walk.panelsByOverlay[node.m_ulOverlay].push_back(m_pLists->panels.size());
    m_state.place.transform = AddPanelEntry(node, CurvedPanel_Init(settings)).geometry.pose;
    // The entry has already grown through its width and height. This scale is for the children,
    // which are placed relative to the panel; their depth is not stretched.
    if (flFrameScale)
        m_state.place.transform =
            m_state.place.transform * Matrix34_FromScale({{*flFrameScale, *flFrameScale, 1}});
    return true;
}

std::optional<float> CSceneGraphRenderer::ResizeWithFrame(const sg::CPanel& node,
                                                          CurvedPanelSettings_t& settings) {
    const sg::CFrameNode* pFrame = m_state.pFrameNode;
    // The frame's state is looked up without being created, so a frame that has none does not
    // stretch its panels. The range must be a real one, because its span is a divisor below.
    if (!pFrame || !FindState<CSGFrameNodeState>(*pFrame) ||
        (node.m_flFrameResizeScaleFactor == 0 && !node.m_bMainPanelForFramePage) ||
        !(pFrame->m_flFrameResizeScaleMax > pFrame->m_flFrameResizeScaleMin))
        return std::nullopt;
    const float flScale = GetFrameScale();
    // The main panel of a page moves back as it grows, so that it keeps its place in the view.
    const float flDisplacement =
        node.m_bMainPanelForFramePage ? pFrame->m_flFrameResizeDisplacement : 0;
    // With a displacement of 0.5, a scale of 1.5 and limits of 0.5 and 2.5, the panel moves by 0.5
    // * -0.5 / 2 = -0.125 along its z axis. At a scale of 1 it stays where it is.
    settings.pose =
        settings.pose *
        Matrix34_FromTranslation(
            {{0, 0,
              flDisplacement * (1 - flScale) /
                  (pFrame->m_flFrameResizeScaleMax - pFrame->m_flFrameResizeScaleMin)}});
    settings.flWidth *= GetFrameGrowth(node.m_flFrameResizeScaleFactor);
    settings.flHeight *= GetFrameGrowth(node.m_flFrameResizeScaleFactor);
    return flScale;
}

// Returns false both when the node has to wait and when it is given up for this frame; only the
// first puts it off.
bool CSceneGraphRenderer::AddSubPanels(const sg::CPanel& node, const SGOverlay_t& overlay) {
    // It always waits one round, so that its parents come first.
    const std::vector<size_t>* pParents =
        m_walk.panelsByOverlay.Find(node.m_ulSubviewParentOverlay);
    // pRetried is this node only on a turn after it was put off. By then the other nodes of the
    // round have been visited, so a parent overlay that is shown by several panels has them all in
    // the map, which lists main panels only.
    if (m_walk.pRetried != &node || !pParents || pParents->empty()) {
        DeferNode();
        return false;
    }
    const auto parentOverlay = m_pFrame->findOverlay(node.m_ulSubviewParentOverlay);
    if (!parentOverlay) {
        WARN_TEN_TIMES(
            "Scene graph visited panel %s whose parent panel %s did not have a valid overlay.\n",
            node.m_sId.c_str(), m_pLists->panels[pParents->front()].pPanel->m_sId.c_str());
        return false;
    }

    const auto [flParentWidth, flParentHeight] = parentOverlay->vTextureSize.v;
    // Position and size are in pixels of the parent's texture. A sub-panel of 200 by 100 at (100,
    // 50) in a parent of 1000 by 500 gets a rectangle from 0.1 to 0.3 in both directions.
    const auto [flLeft, flTop] = node.m_vSubviewPosition.v;
    const auto [flRight, flBottom] = (node.m_vSubviewPosition + overlay.vTextureSize).v;
    for (const size_t unParent : *pParents) {
        // This has to be a copy: AddPanelEntry appends to the same list, which may move its
        // entries and would leave a reference dangling.
        const SGPanelRenderEntry parent = m_pLists->panels[unParent];
        SGPanelRenderEntry& entry = AddPanelEntry(node, parent.geometry);
        // The geometry was copied from the parent, with the parent's part of the texture; the
        // sub-panel shows its own.
        entry.geometry.bounds = MapInto(node.m_uv, overlay.textureBounds);
        entry.unParentSequence = parent.unSequence;
        entry.bAllowInputCapture |= parent.bAllowInputCapture;
        entry.subRectangle = {flLeft / flParentWidth, flTop / flParentHeight,
                              flRight / flParentWidth, flBottom / flParentHeight};
    }
    return true;
}

SGPanelRenderEntry& CSceneGraphRenderer::AddPanelEntry(const sg::CPanel& node,
                                                       const CurvedPanel& geometry) {
    std::vector<SGPanelRenderEntry>& panels = m_pLists->panels;
    // The pointer shares ownership of the whole tree while it points at the node, so an entry
    // stays usable after the tree has been replaced. The sequence starts at 1, which leaves 0 to
    // mean that an entry has no parent.
    panels.push_back({.pPanel = std::shared_ptr<const sg::CPanel>(*m_state.pTree, &node),
                      .ulRootOverlay = m_state.ulRootOverlay,
                      .unSequence = static_cast<uint32_t>(panels.size() + 1),
                      .geometry = geometry,
                      .tint = m_state.tint,
                      .bConstruct = m_state.bConstruct,
                      .bAllowInputCapture = node.m_bAllowInputCapture,
                      .bSuppressBacksides = node.m_bNoBackside});
    // The frame can only switch these two on; it does not take back what the panel itself has set.
    if (const sg::CFrameNode* pFrame = m_state.pFrameNode) {
        panels.back().bAllowInputCapture |= pFrame->m_bAllowInputCapture;
        panels.back().bSuppressBacksides |= pFrame->m_bSuppressPanelBacksides;
    }
    return panels.back();
}

void CSceneGraphRenderer::OrderSubPanels() {
    // Entries without a parent come first, in the order they were added; the others follow by
    // parent, then sort order. With main panels 1 and 2, children 3 and 4 of panel 1 with sort
    // orders 5 and 2, and child 5 of panel 2, the order becomes 1, 2, 4, 3, 5. The sequence is
    // unique, so equal sort orders still give the same result in every frame.
    std::ranges::sort(m_pLists->panels, {}, [](const SGPanelRenderEntry& entry) {
        return std::tuple(entry.unParentSequence,
                          entry.unParentSequence ? entry.pPanel->m_unSortOrder : 0,
                          entry.unSequence);
    });
    uint32_t unParent = 0;
    int32_t nOrder = 0;
    for (SGPanelRenderEntry& entry : m_pLists->panels) {
        // The exchange stores the new parent and compares the old one, so the count starts again
        // with each group: above, 4 gets 1, 3 gets 2 and 5 gets 1.
        if (std::exchange(unParent, entry.unParentSequence) != entry.unParentSequence)
            nOrder = 0;
        if (unParent != 0)
            entry.nChildOrder = ++nOrder;
    }
}

void CSceneGraphRenderer::Visit(sg::CPanelAnchor& node) {
    const SGPanelRenderEntry* pEntry = GetPanelEntry(m_state.unPanel);
    if (!pEntry) {
        WARN_TEN_TIMES(
            "Scene graph visited panel anchor %s that did not have a panel as an ancestor.\n",
            node.m_sId.c_str());
        return;
    }
    m_walk.panelsByAnchorId[node.m_sId] = *m_state.unPanel;
    const SGPanelRenderEntry& entry = *pEntry;
    const VRTextureBounds_t& uv = entry.pPanel->m_uv;
    // The place is set anew from the geometry, so the scale that AddMainPanel gives to children
    // does not reach below an anchor.
    m_state.place = {entry.geometry.pose, entry.geometry.flPitch};
    // An empty texture range would divide by zero in GetFraction, so the anchor then keeps the
    // panel's own pose. Otherwise an anchor at 0.5 in a range from 0.25 to 0.75 sits halfway, and
    // one outside the range sticks to the edge.
    if (uv.uMin != uv.uMax && uv.vMin != uv.vMax)
        m_state.place.transform = CurvedPanel_WorldFrameAt(
            entry.geometry, {{GetFraction(node.m_flAnchorU, uv.uMin, uv.uMax),
                              GetFraction(node.m_flAnchorV, uv.vMin, uv.vMax)}});
}

void CSceneGraphRenderer::Visit(sg::CReparentToPanel& node) {
    const SGVisitState* pState = m_walk.panelStatesByOverlayKey.Find(node.m_sParentOverlayKey);
    if (!pState)
        return DeferNode();
    // The whole state is replaced, so the children inherit the place, tint, root overlay and frame
    // of that panel, and nothing from the nodes above this one.
    m_state = *pState;
}
