#pragma once

#include "scenemixer/scenegraph/scenegraphrenderer.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

/// Keeps a scene graph in line with the overlays in the shared block: the way by which an overlay
/// that no other tree shows reaches the headset. Cursors, dashboard tabs and keyboards become
/// mountables, named "system.standalone::" and their key, for other trees to place.
class CStandaloneOverlayManager {
public:
    CStandaloneOverlayManager(CSharedBlock<SystemLayerSharedState_t>& sharedState,
                              CSceneGraphRenderer& renderer)
        : m_sharedState(sharedState), m_renderer(renderer) {}

    /// Creates the overlay that owns the tree. Before the render thread starts.
    void Init();

    /// For the render thread, before each walk.
    void PushUpdatesToScenegraph();

private:
    /// What decides which nodes an overlay has.
    struct Shape_t {
        vr::VROverlayTransformType eType;
        bool bHasCursor;

        bool operator==(const Shape_t&) const = default;
    };

    struct StandaloneOverlayData_t {
        Shape_t shape;
        sg::INode* pGroup = nullptr; ///< A child of the root, which holds all the others.
        sg::CPanel* pPanel = nullptr;
        sg::CTransform* pTransform = nullptr;
        sg::CPanelAnchor* pCursorAnchor = nullptr;
        sg::CMountedSceneGraph* pMountedCursor = nullptr;
    };

    static Shape_t GetShape(const SystemLayerOverlay_t& overlay);
    void CreateOwner(SystemLayerSharedState_t& state);
    void DropStaleEntries(const SystemLayerSharedState_t& state);
    StandaloneOverlayData_t BuildOverlayNodes(vr::VROverlayHandle_t ulOverlay,
                                              const std::string& sKey, Shape_t shape);
    void UpdateOverlay(const SystemLayerSharedState_t& state, vr::VROverlayHandle_t ulOverlay,
                       const SystemLayerOverlay_t& overlay);

    CSharedBlock<SystemLayerSharedState_t>& m_sharedState;
    CSceneGraphRenderer& m_renderer;
    vr::VROverlayHandle_t m_ulOwner = 0;
    std::shared_ptr<sg::INode> m_pRoot = std::make_shared<sg::CEmpty>();
    bool m_bRegistered = false; ///< The renderer has the tree only while it is not empty.
    std::map<vr::VROverlayHandle_t, StandaloneOverlayData_t> m_entries;
};
