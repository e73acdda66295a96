#pragma once

#include "scenemixer/passes/overlayrenderentry.h"
#include "scenemixer/systemlayer/behaviorflag.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <span>
#include <vector>

/// Keeps each overlay's record of whether it is visible, and tells of changes. For the render
/// thread.
class COverlayVisibility {
public:
    explicit COverlayVisibility(const CSharedBlock<SystemLayerSharedState_t>& sharedState);

    /// The frame's render list: what it draws counts as visible until the next one. A panel
    /// that shows an overlay is how the dashboard shows a tab, and the tab's owner starts drawing
    /// only once its overlay is visible.
    void SetRenderList(std::span<const OverlayRenderEntry> overlays);

    void UpdateSecondaryOverlayVisibility();

    /// For when the compositor pauses or resumes.
    void TellVisibleOverlays(vr::EVREventType eType);

    bool IsHeadsetViewVisible() const { return m_visible.bHeadsetView; }

private:
    /// The kinds of overlays that others want to know of.
    struct VisibleKinds_t {
        bool bStoreInterface = false;
        bool bDesktop = false;
        bool bHeadsetView = false;

        void Add(const SystemLayerOverlay_t& overlay, std::string_view svKey);
    };

    VisibleKinds_t UpdateRecords();
    void PostPendingEvents();

    const CSharedBlock<SystemLayerSharedState_t>& m_sharedState;
    std::optional<int64_t> m_nLastUpdateTicks;
    std::vector<vr::VROverlayHandle_t> m_renderedOverlays; ///< Sorted.
    VisibleKinds_t m_visible;
    CBehaviorFlag m_storeVisibleFlag{vr::SystemBehaviorFlag_GSQuarnVisible};

    /// Gathered under the block's lock, and posted after it.
    std::vector<std::pair<vr::VROverlayHandle_t, vr::EVREventType>> m_pendingEvents;
};
