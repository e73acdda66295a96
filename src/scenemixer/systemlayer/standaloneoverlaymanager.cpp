#include "scenemixer/systemlayer/standaloneoverlaymanager.h"

#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

using namespace vr;

namespace {

constexpr char k_pchScope[] = "system.standalone";
constexpr uint32_t k_unCursorSortOrder = 100;

constexpr struct {
    const char* pchSuffix;
    float u, v;
} k_tabAnchors[] = {{"_TopCenter", 0.5f, 0},
                    {"_CenterLeft", 0, 0.5f},
                    {"_CenterRight", 1, 0.5f},
                    {"_BottomCenter", 0.5f, 1},
                    {"_BottomRight", 1, 1}};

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
    std::unique_ptr<Node> pNode = sg::CreateNode<Node>();
    Node& node = *pNode;
    node.m_sId = std::move(sId);
    parent.AddChild(std::move(pNode));
    return node;
}

bool IsDrawnElsewhere(const SystemLayerOverlay_t& overlay, std::string_view svKey) {
    return overlay.eTransformType == VROverlayTransform_TrackedComponent ||
           overlay.eTransformType == VROverlayTransform_DashboardThumb ||
           svKey == "system.HeadsetView";
}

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

EOverlayStereoscopy GetStereoscopy(const SystemLayerOverlay_t& overlay) {
    for (const auto& [eFlag, eStereoscopy] : k_stereoscopyFlags) {
        if (overlay.eStereoscopy == OverlayStereoscopy_FromFlags && overlay.unFlags & eFlag)
            return eStereoscopy;
    }
    return overlay.eStereoscopy;
}

void UpdateTransform(const SystemLayerOverlay_t& overlay, sg::CTransform& node) {
    node.m_qRotation = Quaternion_Normalize(overlay.qOrientation);
    node.m_translation.to = overlay.vOrientationOffset;
    if (overlay.eTransformType == VROverlayTransform_TrackedDeviceRelative) {
        if (overlay.unTrackedDevice < k_unMaxTrackedDeviceCount) {
            node.m_unParentTrackedDevice = overlay.unTrackedDevice;
            node.m_matrix = overlay.mTransform;
        }
    } else if (overlay.eTransformType == VROverlayTransform_Absolute ||
               overlay.eTransformType == VROverlayTransform_Projection) {
        node.m_eParentOrigin = overlay.eTrackingOrigin;
        node.m_matrix = overlay.mTransform;
        if (overlay.nAnimationStartTicks != 0) {
            const double flStart = TicksToSeconds(overlay.nAnimationStartTicks);
            const double flDuration = TicksToSeconds(overlay.nAnimationEndTicks) - flStart;
            const double flPart =
                flDuration > 0 ? (TicksToSeconds(GetTicks()) - flStart) / flDuration : 1;
            node.m_eParentOrigin = TrackingUniverseStanding;
            node.m_matrix = Matrix34_Interpolate(overlay.mTransform, overlay.mTransformTarget,
                                                 static_cast<float>(std::clamp(flPart, 0.0, 1.0)));
        }
    }
}

void UpdatePanel(const SystemLayerOverlay_t& overlay, sg::CPanel& panel) {
    panel.m_unSortOrder = overlay.unSortOrder;
    panel.m_flWidth = overlay.fWidthInMeters;
    panel.m_flCurvature = overlay.fCurvature;
    panel.m_flCurvaturePitchOffset = overlay.fCurvatureExtra;
    panel.m_bIgnoreTextureAlpha = overlay.unFlags & VROverlayFlags_IgnoreTextureAlpha;
    panel.m_bNoBackside = overlay.unFlags & VROverlayFlags_NoBackside;
    panel.m_nStereoscopy = GetStereoscopy(overlay);
    panel.m_bInteractive = true;

    switch (overlay.eTransformType) {
    case VROverlayTransform_Cursor:
        panel.m_unSortOrder = k_unCursorSortOrder;
        panel.m_bInteractive = false;
        panel.m_vOrigin = {
            {2 * overlay.vCursorHotspot.v[0] - 1, 1 - 2 * overlay.vCursorHotspot.v[1]}};
        break;
    case VROverlayTransform_DashboardTab:
        panel.m_vOrigin = {{0, -1}};
        break;
    case VROverlayTransform_KeyboardForOverlay:
        panel.m_bInteractive = overlay.eInputMethod == VROverlayInputMethod_Mouse;
        panel.m_vOrigin = {{0, 1}};
        break;
    case VROverlayTransform_Projection:
        panel.m_projection = overlay.vProjection;
        break;
    case VROverlayTransform_Subview:
        panel.m_ulSubviewParentOverlay = overlay.ulParentOverlay;
        panel.m_bVisible = overlay.ulParentOverlay != 0;
        panel.m_vSubviewPosition = overlay.vSubviewPosition;
        break;
    default:
        break;
    }
}

} // namespace

void CStandaloneOverlayManager::Init() {
    CreateOwner(*m_sharedState.Lock());
}

void CStandaloneOverlayManager::CreateOwner(SystemLayerSharedState_t& state) {
    SharedOverlay_Create(state, k_pchScope, "Standalone Overlay Manager", m_ulOwner);
    m_bRegistered = false;
}

CStandaloneOverlayManager::Shape_t
CStandaloneOverlayManager::GetShape(const SystemLayerOverlay_t& overlay) {
    return {overlay.eTransformType, (overlay.ucCursorBits & OverlayCursor_PositionOverridden) != 0};
}

void CStandaloneOverlayManager::PushUpdatesToScenegraph() {
    VR_TRACE_SCOPE("CStandaloneOverlayManager::PushUpdatesToScenegraph", "%s", "");
    const auto pState = m_sharedState.Lock();
    if (!pState)
        return;
    // One that an earlier compositor left goes with that process.
    if (!pState->GetOverlay(m_ulOwner))
        CreateOwner(*pState);

    DropStaleEntries(*pState);
    pState->ForEachOverlay([&](VROverlayHandle_t ulOverlay, const SystemLayerOverlay_t& overlay) {
        if (IsShown(overlay) && !IsDrawnElsewhere(overlay, pState->GetOverlayKey(ulOverlay)))
            UpdateOverlay(*pState, ulOverlay, overlay);
    });

    const bool bAny = !m_entries.empty();
    if (std::exchange(m_bRegistered, bAny) != bAny)
        m_renderer.SetSceneGraph(m_ulOwner, bAny ? m_pRoot : nullptr);
}

void CStandaloneOverlayManager::DropStaleEntries(const SystemLayerSharedState_t& state) {
    std::erase_if(m_entries, [&](const auto& entry) {
        const auto& [ulOverlay, data] = entry;
        const SystemLayerOverlay_t* pOverlay = state.GetOverlay(ulOverlay);
        const bool bStale = !pOverlay || !IsShown(*pOverlay) || GetShape(*pOverlay) != data.shape;
        if (bStale)
            data.pGroup->DetachFromParent();
        return bStale;
    });
}

CStandaloneOverlayManager::StandaloneOverlayData_t
CStandaloneOverlayManager::BuildOverlayNodes(VROverlayHandle_t ulOverlay, const std::string& sKey,
                                             Shape_t shape) {
    const std::string sHandle = std::to_string(ulOverlay);
    const bool bTab = shape.eType == VROverlayTransform_DashboardTab;
    const bool bMountable = bTab || shape.eType == VROverlayTransform_Cursor ||
                            shape.eType == VROverlayTransform_KeyboardForOverlay;

    StandaloneOverlayData_t data{shape, &AddNode<sg::CEmpty>(*m_pRoot)};
    sg::INode* pParent = data.pGroup;
    if (bMountable)
        pParent = &AddNode<sg::CMountable>(*pParent, Scoped(sKey));
    if (bTab || !bMountable)
        pParent = data.pTransform =
            &AddNode<sg::CTransform>(*pParent, Scoped(sHandle + "_Transform"));
    sg::CPanel& panel = AddNode<sg::CPanel>(*pParent, Scoped((bTab ? sKey : sHandle) + "_Panel"));
    panel.m_ulOverlay = ulOverlay;
    panel.m_sDebugName = sKey;
    data.pPanel = &panel;

    if (bTab) {
        panel.m_sCurvatureOriginId = Scoped(sKey + "_CurvatureOrigin");
        for (const auto& [pchSuffix, u, v] : k_tabAnchors) {
            auto& anchor = AddNode<sg::CPanelAnchor>(panel, Scoped(sKey + pchSuffix));
            anchor.m_flAnchorU = u;
            anchor.m_flAnchorV = v;
        }
    }
    if (shape.bHasCursor) {
        auto& mountable = AddNode<sg::CMountable>(*data.pGroup, Scoped(sHandle + ".cursor"));
        AddNode<sg::CMountedSceneGraph>(panel).m_sMountableId = mountable.m_sId;
        data.pCursorAnchor = &AddNode<sg::CPanelAnchor>(mountable);
        auto& unscaled = AddNode<sg::COverrideTransform>(*data.pCursorAnchor);
        unscaled.m_vScale = HmdVector3_t{{1, 1, 1}};
        data.pMountedCursor = &AddNode<sg::CMountedSceneGraph>(unscaled);
    }
    return data;
}

void CStandaloneOverlayManager::UpdateOverlay(const SystemLayerSharedState_t& state,
                                              VROverlayHandle_t ulOverlay,
                                              const SystemLayerOverlay_t& overlay) {
    const auto [it, bNew] = m_entries.try_emplace(ulOverlay);
    StandaloneOverlayData_t& data = it->second;
    if (bNew)
        data = BuildOverlayNodes(ulOverlay, std::string(state.GetOverlayKey(ulOverlay)),
                                 GetShape(overlay));

    UpdatePanel(overlay, *data.pPanel);
    if (data.pTransform)
        UpdateTransform(overlay, *data.pTransform);
    if (data.shape.bHasCursor) {
        const SystemLayerOverlayKey_t& key = state.overlayKeys[*GetOverlaySlot(ulOverlay)];
        data.pCursorAnchor->m_flAnchorU =
            overlay.vCursorPositionOverride.v[0] / key.vMouseScale.v[0];
        data.pCursorAnchor->m_flAnchorV =
            1 - overlay.vCursorPositionOverride.v[1] / key.vMouseScale.v[1];
        const std::string_view svCursor = state.GetOverlayKey(key.ulCursorOverlay);
        data.pMountedCursor->m_sMountableId =
            Scoped(svCursor.empty() ? "system.pointer" : svCursor);
    }
}
