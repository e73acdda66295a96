/*
 * Mirrors the overlay records of the shared block into a tree of scene graph nodes under one root.
 * Each pass copies a record, finds or builds the nodes that fit it, writes the record's values
 * into them and stamps the entry with the number of the pass. Subviews are tied to their parents
 * once the records have been walked, and entries whose stamp is old are then dropped. The renderer
 * is told only when the tree turns from empty to filled or back. The entries hold bare pointers
 * into the tree, so detaching a group and erasing its entry belong together.
 */
#include "scenemixer/systemlayer/standaloneoverlaymanager.h"

#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcore/assert.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

using namespace vr;

namespace {

constexpr char k_pchScope[] = "system.standalone";
constexpr uint32_t k_unCursorSortOrder = 100;

// The names show the direction of the axes: u runs from left (0) to right (1), v from top (0) to
// bottom (1).
constexpr struct {
    const char* pchSuffix;
    float u, v;
} k_tabAnchors[] = {{"_TopCenter", 0.5f, 0},
                    {"_CenterLeft", 0, 0.5f},
                    {"_CenterRight", 1, 0.5f},
                    {"_BottomCenter", 0.5f, 1},
                    {"_BottomRight", 1, 1}};

// The order of the rows counts: GetStereoscopy takes the first row whose flag is set.
constexpr std::pair<VROverlayFlags, EOverlayStereoscopy> k_stereoscopyFlags[] = {
    {VROverlayFlags_Panorama, OverlayStereoscopy_Panorama},
    {VROverlayFlags_StereoPanorama, OverlayStereoscopy_StereoPanorama},
    {VROverlayFlags_SideBySide_Parallel, OverlayStereoscopy_SideBySideParallel},
    {VROverlayFlags_SideBySide_Crossed, OverlayStereoscopy_SideBySideCrossed}};

std::string Scoped(std::string_view svName) {
    return JoinScopedName(k_pchScope, std::string(svName));
}

template <class Node>
Node& AddNode(sg::INode& parent, std::string sId = {}) {
    // The reference is taken before the pointer moves to the parent, which owns the node from then
    // on. It holds good only as long as the node stays in the tree.
    std::unique_ptr<Node> pNode = sg::CreateNode<Node>();
    Node& node = *pNode;
    node.m_sId = std::move(sId);
    parent.AddChild(std::move(pNode));
    return node;
}

// Tells which records get no entry here. One that had an entry and changes to such a kind is no
// longer stamped, so the same pass drops its nodes.
bool IsDrawnElsewhere(const SystemLayerOverlay_t& overlay, std::string_view svKey) {
    return overlay.eTransformType == VROverlayTransform_TrackedComponent ||
           overlay.eTransformType == VROverlayTransform_DashboardThumb ||
           svKey == "system.HeadsetView";
}

// Decides the visible bit of the overlay's group. A cursor counts as shown whatever its state bits
// say, and a dashboard tab goes by its flag instead of the shown bit.
bool IsShown(const SystemLayerOverlay_t& overlay) {
    switch (overlay.eTransformType) {
    case VROverlayTransform_SystemOverlay:
        return false;
    case VROverlayTransform_Cursor:
        return true;
    case VROverlayTransform_DashboardTab:
        return overlay.unFlags & VROverlayFlags_VisibleInDashboard;
    default:
        return overlay.ucStateBits & OverlayState_Shown;
    }
}

bool HasCursor(const SystemLayerOverlay_t& overlay) {
    return overlay.ucCursorBits & OverlayCursor_PositionOverridden;
}

// The flags count only while the record says OverlayStereoscopy_FromFlags; an explicit value wins
// over them. With both the panorama and the parallel flag set, the result is panorama, and with
// none of the four set the record's own value is returned.
EOverlayStereoscopy GetStereoscopy(const SystemLayerOverlay_t& overlay) {
    for (const auto& [eFlag, eStereoscopy] : k_stereoscopyFlags) {
        if (overlay.eStereoscopy == OverlayStereoscopy_FromFlags && overlay.unFlags & eFlag)
            return eStereoscopy;
    }
    return overlay.eStereoscopy;
}

// Rotation and offset are copied for each kind of overlay, the matrix only for the kinds tested
// below. A tab or a subview keeps the matrix that its node was made with.
void UpdateTransform(const SystemLayerOverlay_t& overlay, sg::CTransform& node) {
    node.m_qRotation = Quaternion_Normalize(overlay.qOrientation);
    node.m_translation.to = overlay.vOrientationOffset;
    if (overlay.eTransformType == VROverlayTransform_TrackedDeviceRelative) {
        // An index out of range leaves the parent device and the matrix as the last valid record
        // set them.
        if (overlay.unTrackedDevice < k_unMaxTrackedDeviceCount) {
            node.m_unParentTrackedDevice = overlay.unTrackedDevice;
            node.m_matrix = overlay.mTransform;
        }
    } else if (overlay.eTransformType == VROverlayTransform_Absolute ||
               overlay.eTransformType == VROverlayTransform_Projection) {
        node.m_unParentTrackedDevice = k_unTrackedDeviceIndexInvalid;
        node.m_eParentOrigin = overlay.eTrackingOrigin;
        node.m_matrix = overlay.mTransform;
        // A start of zero means no animation. With a start at 10 s, an end at 12 s and the time at
        // 10.5 s, the part is 0.25. After the end it is clamped to 1, so the target holds for as
        // long as the start stays set. A duration of zero or less goes straight to the target and
        // avoids the division.
        if (overlay.nAnimationStartTicks != 0) {
            const double flStart = TicksToSeconds(overlay.nAnimationStartTicks);
            const double flDuration = TicksToSeconds(overlay.nAnimationEndTicks) - flStart;
            const double flPart =
                flDuration > 0 ? (TicksToSeconds(GetTicks()) - flStart) / flDuration : 1;
            // While a start is set, this replaces the origin taken from the record above.
            node.m_eParentOrigin = TrackingUniverseStanding;
            node.m_matrix = Matrix34_Interpolate(overlay.mTransform, overlay.mTransformTarget,
                                                 static_cast<float>(std::clamp(flPart, 0.0, 1.0)));
        }
    }
}

/// What a pass copies from the record; what depends on the kind of overlay is set when the nodes
/// are built.
void UpdatePanel(const SystemLayerOverlay_t& overlay, std::string_view svKey,
                 bool bExplicitSortOrder, sg::CPanel& panel) {
    panel.m_sDebugName = svKey;
    panel.m_bModal = overlay.unFlags & VROverlayFlags_WantsModalBehavior &&
                     overlay.eOverlayKind == VROverlayType_Basic;
    // The order that BuildOverlayNodes gave a cursor must outlast the passes, so the record's
    // value is not copied over it.
    if (!bExplicitSortOrder)
        panel.m_unSortOrder = overlay.unSortOrder;
    panel.m_flWidth = overlay.fWidthInMeters;
    panel.m_flCurvature = overlay.fCurvature;
    panel.m_flCurvaturePitchOffset = overlay.fCurvatureExtra;
    panel.m_bScrollable = overlay.unFlags & (VROverlayFlags_SendVRDiscreteScrollEvents |
                                             VROverlayFlags_SendVRTouchpadEvents |
                                             VROverlayFlags_SendVRSmoothScrollEvents);
    panel.m_bIgnoreTextureAlpha = overlay.unFlags & VROverlayFlags_IgnoreTextureAlpha;
    panel.m_bNoBackside = overlay.unFlags & VROverlayFlags_NoBackside;
    panel.m_sCursorOwningOverlayKey.clear();
    panel.m_nStereoscopy = GetStereoscopy(overlay);
    panel.m_projection = overlay.eTransformType == VROverlayTransform_Projection
                             ? std::optional(overlay.vProjection)
                             : std::nullopt;
    // Maps a hotspot of 0 to 1 onto an origin of -1 to 1 and flips the second axis: (0.25, 0.75)
    // becomes (-0.5, -0.5), and the middle (0.5, 0.5) becomes (0, 0).
    if (overlay.eTransformType == VROverlayTransform_Cursor)
        panel.m_vOrigin = {
            {2 * overlay.vCursorHotspot.v[0] - 1, 1 - 2 * overlay.vCursorHotspot.v[1]}};
    else if (overlay.eTransformType == VROverlayTransform_Subview)
        panel.m_vSubviewPosition = overlay.vSubviewPosition;
}

} // namespace

// Compares just what shapes the nodes. Other fields are copied into the standing nodes in each
// pass, so anything newly read in BuildOverlayNodes alone needs a place in this test if its
// changes are to be noticed.
bool CStandaloneOverlayManager::StandaloneOverlayData_t::IsBuiltFor(
    const SystemLayerOverlay_t& overlay) const {
    return eType == overlay.eTransformType && unBuiltFlags == overlay.unFlags &&
           bHasCursor == HasCursor(overlay);
}

void CStandaloneOverlayManager::Init() {
    // The shared block must be initialised by now; CSystemLayer::PreInit does that.
    CreateOwner(*m_sharedState.Lock());
}

void CStandaloneOverlayManager::CreateOwner(SystemLayerSharedState_t& state) {
    SharedOverlay_Create(state, k_pchScope, "Standalone Overlay Manager", m_ulOwner);
    // Makes the next pass with entries hand the root over again, this time under the new owner's
    // handle.
    m_bRegistered = false;
}

void CStandaloneOverlayManager::PushUpdatesToScenegraph() {
    VR_TRACE_SCOPE("CStandaloneOverlayManager::PushUpdatesToScenegraph", "%s", "");
    // Reading and clearing in one step keeps a request that another thread makes during this pass
    // for the next one.
    if (m_bRebuild.exchange(false)) {
        for (auto& [ulOverlay, data] : m_entries)
            DropEntry(data);
        m_entries.clear();
    }
    // The stamps are compared only for equality. If the lock fails below, the pass ends before the
    // clean-up, so entries with an older stamp are not taken for gone overlays.
    ++m_unPass;
    m_changedSubviews.clear();

    const auto pState = m_sharedState.Lock();
    if (!pState)
        return;
    // One that an earlier compositor left goes with that process.
    if (!pState->GetOverlay(m_ulOwner))
        CreateOwner(*pState);

    pState->ForEachOverlay([&](VROverlayHandle_t ulOverlay, const SystemLayerOverlay_t& shared) {
        // A client may write the record without the lock. Read once, the kind of overlay that
        // the nodes are built for is the kind that they are then given.
        const SystemLayerOverlay_t overlay = shared;
        if (!IsDrawnElsewhere(overlay, pState->GetOverlayKey(ulOverlay)))
            UpdateOverlay(*pState, ulOverlay, overlay);
    });
    // A parent may come later in the walk than its subview, so parents are looked up only when the
    // walk is over. It also has to precede the clean-up, while the listed entries surely exist.
    ReparentSubviews(*pState);
    std::erase_if(m_entries, [&](const auto& entry) {
        const bool bGone = entry.second.unLastPass != m_unPass;
        // The group pointer lies in the entry, so the nodes are detached before erase_if destroys
        // it.
        if (bGone)
            DropEntry(entry.second);
        return bGone;
    });

    // Going from no entries to one hands over the root, going back to none withdraws it. From one
    // to five nothing is sent, since the renderer already has the same root.
    const bool bAny = !m_entries.empty();
    if (std::exchange(m_bRegistered, bAny) != bAny)
        m_renderer.SetSceneGraph(m_ulOwner, bAny ? m_pRoot : nullptr);
}

void CStandaloneOverlayManager::DropEntry(const StandaloneOverlayData_t& data) {
    data.pGroup->DetachFromParent();
}

CStandaloneOverlayManager::StandaloneOverlayData_t&
CStandaloneOverlayManager::GetOverlayData(VROverlayHandle_t ulOverlay, std::string_view svKey,
                                          const SystemLayerOverlay_t& overlay) {
    // An entry that no longer fits is replaced as a whole instead of patched. The new one starts
    // with a parent handle of 0, so UpdateOverlay sees a subview's parent as changed and lists it
    // to be tied again. References into the map stay valid while other entries come and go.
    const auto it = m_entries.find(ulOverlay);
    if (it != m_entries.end() && it->second.IsBuiltFor(overlay))
        return it->second;
    if (it != m_entries.end()) {
        DropEntry(it->second);
        m_entries.erase(it);
    }
    const auto inserted =
        m_entries.emplace(ulOverlay, BuildOverlayNodes(ulOverlay, std::string(svKey), overlay));
    VR_ASSERT(inserted.second);
    return inserted.first->second;
}

CStandaloneOverlayManager::StandaloneOverlayData_t
CStandaloneOverlayManager::BuildOverlayNodes(VROverlayHandle_t ulOverlay, const std::string& sKey,
                                             const SystemLayerOverlay_t& overlay) {
    // The mountable is named by the overlay's key, which other trees can know, while the transform
    // is named by the handle: 42 gives "system.standalone::42_Transform".
    const std::string sHandle = std::to_string(ulOverlay);
    const VROverlayTransformType eType = overlay.eTransformType;
    const bool bTab = eType == VROverlayTransform_DashboardTab;
    const bool bMountable = bTab || eType == VROverlayTransform_Cursor ||
                            eType == VROverlayTransform_KeyboardForOverlay;

    StandaloneOverlayData_t data{.eType = eType,
                                 .unBuiltFlags = overlay.unFlags,
                                 .bHasCursor = HasCursor(overlay),
                                 .pGroup = &AddNode<sg::CEmpty>(*m_pRoot)};
    // Moves down as nodes are added. A tab becomes group, mountable, transform, panel; a cursor or
    // keyboard has no transform, and other kinds have no mountable.
    sg::INode* pParent = data.pGroup;
    if (bMountable)
        pParent = data.pMountable = &AddNode<sg::CMountable>(*pParent, Scoped(sKey));
    if (bTab || !bMountable)
        pParent = data.pTransform =
            &AddNode<sg::CTransform>(*pParent, Scoped(sHandle + "_Transform"));
    sg::CPanel& panel = AddNode<sg::CPanel>(*pParent, Scoped((bTab ? sKey : sHandle) + "_Panel"));
    panel.m_ulOverlay = ulOverlay;
    panel.m_sDebugName = sKey;
    panel.m_bInteractive = true;
    data.pPanel = &panel;

    switch (eType) {
    case VROverlayTransform_Cursor:
        panel.m_bInteractive = false;
        panel.m_unSortOrder = k_unCursorSortOrder;
        data.bExplicitSortOrder = true;
        break;
    case VROverlayTransform_DashboardTab:
        // In the terms of a cursor's hotspot this is (0.5, 1), the middle of one edge; the
        // keyboard's origin below is (0.5, 0), on the opposite edge.
        panel.m_vOrigin = {{0, -1}};
        panel.m_sCurvatureOriginId = Scoped(sKey + "_CurvatureOrigin");
        panel.m_flFrameResizeScaleFactor = 1;
        panel.m_bMainPanelForFramePage = true;
        for (const auto& [pchSuffix, u, v] : k_tabAnchors) {
            auto& anchor = AddNode<sg::CPanelAnchor>(panel, Scoped(sKey + pchSuffix));
            anchor.m_flAnchorU = u;
            anchor.m_flAnchorV = v;
        }
        break;
    case VROverlayTransform_KeyboardForOverlay:
        panel.m_bInteractive = overlay.eInputMethod == VROverlayInputMethod_Mouse;
        panel.m_vOrigin = {{0, 1}};
        break;
    case VROverlayTransform_Subview:
        // Until it hangs on its parent's panel, it has no place of its own.
        panel.m_bVisible = false;
        break;
    default:
        break;
    }

    // The chain hangs on the group, and the panel refers to it by the mountable's id. The last
    // node gets the id of the cursor to mount from UpdateOverlay, in the same pass.
    if (data.bHasCursor) {
        auto& mountable = AddNode<sg::CMountable>(*data.pGroup, Scoped(sHandle + ".cursor"));
        data.pCursorAnchor = &AddNode<sg::CPanelAnchor>(mountable);
        AddNode<sg::CMountedSceneGraph>(panel).m_sMountableId = mountable.m_sId;
        data.pCursorInverseTransform = &AddNode<sg::COverrideTransform>(*data.pCursorAnchor);
        data.pCursorInverseTransform->m_vScale = HmdVector3_t{{1, 1, 1}};
        data.pMountedCursor = &AddNode<sg::CMountedSceneGraph>(*data.pCursorInverseTransform);
    }
    return data;
}

void CStandaloneOverlayManager::UpdateOverlay(const SystemLayerSharedState_t& state,
                                              VROverlayHandle_t ulOverlay,
                                              const SystemLayerOverlay_t& overlay) {
    const std::string_view svKey = state.GetOverlayKey(ulOverlay);
    StandaloneOverlayData_t* pOverlayData = &GetOverlayData(ulOverlay, svKey, overlay);
    // Without this stamp the clean-up at the end of the pass would drop the entry.
    pOverlayData->unLastPass = m_unPass;
    VR_ASSERT(pOverlayData->pPanel);
    UpdatePanel(overlay, svKey, pOverlayData->bExplicitSortOrder, *pOverlayData->pPanel);
    if (overlay.eTransformType == VROverlayTransform_Absolute ||
        overlay.eTransformType == VROverlayTransform_TrackedDeviceRelative ||
        overlay.eTransformType == VROverlayTransform_Projection)
        VR_ASSERT(pOverlayData->pTransform);
    // Cursors and keyboards have no transform, since their mountable is placed by another tree.
    if (pOverlayData->pTransform)
        UpdateTransform(overlay, *pOverlayData->pTransform);
    // Only a subview hangs from its parent; the field of any other is whatever its owner left.
    if (std::exchange(pOverlayData->ulLastParentOverlay, overlay.ulParentOverlay) !=
            overlay.ulParentOverlay &&
        pOverlayData->eType == VROverlayTransform_Subview)
        m_changedSubviews.push_back(ulOverlay);
    // A subview has two gates: this bit follows its own state, the panel's bit follows its parent.
    pOverlayData->pGroup->m_bVisible = IsShown(overlay);

    if (!pOverlayData->bHasCursor)
        return;
    VR_ASSERT(pOverlayData->pCursorAnchor);
    VR_ASSERT(pOverlayData->pCursorInverseTransform);
    VR_ASSERT(pOverlayData->pMountedCursor);
    if (!pOverlayData->pCursorAnchor || !pOverlayData->pMountedCursor)
        return;
    // Mouse scale and cursor handle lie in the key record of the overlay's slot, not in the copy
    // made for this pass.
    const SystemLayerOverlayKey_t& key = state.overlayKeys[*GetOverlaySlot(ulOverlay)];
    // Another process wrote the scale: one without a size puts the cursor at the corner.
    const auto part = [](float flPosition, float flScale) {
        return flScale > 0 ? flPosition / flScale : 0;
    };
    // The position is divided by the mouse scale, and the vertical part is flipped because v
    // counts from the top. Position (960, 270) with scale (1920, 1080) gives u = 0.5 and v = 0.75.
    pOverlayData->pCursorAnchor->m_flAnchorU =
        part(overlay.vCursorPositionOverride.v[0], key.vMouseScale.v[0]);
    pOverlayData->pCursorAnchor->m_flAnchorV =
        1 - part(overlay.vCursorPositionOverride.v[1], key.vMouseScale.v[1]);
    // The id must be formed as BuildOverlayNodes names a cursor's mountable. Without a key for the
    // handle, the mount falls back to "system.pointer".
    const std::string_view svCursor = state.GetOverlayKey(key.ulCursorOverlay);
    pOverlayData->pMountedCursor->m_sMountableId =
        Scoped(svCursor.empty() ? "system.pointer" : svCursor);
}

void CStandaloneOverlayManager::ReparentSubviews(const SystemLayerSharedState_t& state) {
    for (const VROverlayHandle_t ulSubview : m_changedSubviews) {
        StandaloneOverlayData_t* pOverlayData = &m_entries.at(ulSubview);
        VR_ASSERT(pOverlayData->pPanel);
        if (!pOverlayData->pPanel)
            continue;
        VR_ASSERT(pOverlayData->eType == VROverlayTransform_Subview);
        if (pOverlayData->eType != VROverlayTransform_Subview)
            continue;
        sg::CPanel& panel = *pOverlayData->pPanel;
        const VROverlayHandle_t ulParent = pOverlayData->ulLastParentOverlay;
        const SystemLayerOverlay_t* pParent = state.GetOverlay(ulParent);
        const auto itParent = m_entries.find(ulParent);
        // The parent must exist in the block, have an entry here, and still match the nodes built
        // for it, since its record may have changed after it was copied. Otherwise the handle
        // becomes 0 and the subview is hidden.
        const bool bHangs = pParent && itParent != m_entries.end() &&
                            itParent->second.IsBuiltFor(*pParent) && itParent->second.pPanel;
        panel.m_ulSubviewParentOverlay = bHangs ? itParent->second.pPanel->m_ulOverlay : 0;
        panel.m_bVisible = bHangs;
    }
}
