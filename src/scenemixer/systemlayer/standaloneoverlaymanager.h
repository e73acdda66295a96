#pragma once

#include "scenemixer/scenegraph/scenegraphrenderer.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <atomic>

/// Keeps a scene graph in line with the overlays in the shared block: the way by which an overlay
/// that no other tree shows reaches the headset. Cursors, dashboard tabs and keyboards become
/// mountables, named "system.standalone::" and their key, for other trees to place; an overlay
/// with a cursor position mounts its cursor overlay's mountable there.
class CStandaloneOverlayManager {
public:
    CStandaloneOverlayManager(CSharedBlock<SystemLayerSharedState_t>& sharedState,
                              CSceneGraphRenderer& renderer)
        : m_sharedState(sharedState), m_renderer(renderer) {}

    /// Creates the overlay that owns the tree. Before the render thread starts.
    void Init();

    /// For the render thread, before each walk.
    void PushUpdatesToScenegraph();

    /// Any thread: the next pass builds the nodes of every overlay afresh.
    void RequestRebuild() { m_bRebuild = true; }

private:
    /// The nodes of one overlay. They hang on one group node under the root, whose visible bit is
    /// the overlay's; the root owns them all.
    struct StandaloneOverlayData_t {
        // What the nodes were built for: a change of any builds them afresh.
        vr::VROverlayTransformType eType{};
        uint32_t unBuiltFlags = 0; ///< vr::VROverlayFlags
        bool bHasCursor = false;

        sg::INode* pGroup = nullptr;
        sg::CMountable* pMountable = nullptr; ///< Of a cursor, dashboard tab or keyboard.
        sg::CTransform* pTransform = nullptr;
        sg::CPanel* pPanel = nullptr;
        bool bExplicitSortOrder = false;
        // The cursor that the overlay shows at its cursor position.
        sg::CPanelAnchor* pCursorAnchor = nullptr;
        sg::COverrideTransform* pCursorInverseTransform = nullptr;
        sg::CMountedSceneGraph* pMountedCursor = nullptr;

        vr::VROverlayHandle_t ulLastParentOverlay = 0; ///< Of a subview, as last seen.
        uint32_t unLastPass = 0;

        bool IsBuiltFor(const SystemLayerOverlay_t& overlay) const;
    };

    void CreateOwner(SystemLayerSharedState_t& state);
    /// Its nodes go with their group.
    void DropEntry(const StandaloneOverlayData_t& data);
    StandaloneOverlayData_t& GetOverlayData(vr::VROverlayHandle_t ulOverlay, std::string_view svKey,
                                            const SystemLayerOverlay_t& overlay);
    StandaloneOverlayData_t BuildOverlayNodes(vr::VROverlayHandle_t ulOverlay,
                                              const std::string& sKey,
                                              const SystemLayerOverlay_t& overlay);
    void UpdateOverlay(const SystemLayerSharedState_t& state, vr::VROverlayHandle_t ulOverlay,
                       const SystemLayerOverlay_t& overlay);
    /// A subview hangs on its parent's panel while that overlay has one here, else is hidden.
    void ReparentSubviews(const SystemLayerSharedState_t& state);

    CSharedBlock<SystemLayerSharedState_t>& m_sharedState;
    CSceneGraphRenderer& m_renderer;
    vr::VROverlayHandle_t m_ulOwner = 0;
    std::shared_ptr<sg::INode> m_pRoot = std::make_shared<sg::CEmpty>();
    bool m_bRegistered = false; ///< The renderer has the tree only while it is not empty.
    std::atomic<bool> m_bRebuild = false;
    uint32_t m_unPass = 0;
    std::vector<vr::VROverlayHandle_t> m_changedSubviews; ///< Whose parent changed in this pass.
    std::map<vr::VROverlayHandle_t, StandaloneOverlayData_t> m_entries;
};
