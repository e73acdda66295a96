/*
 * Works out which overlays are visible, keeps the answer as bits in their shared records, and
 * posts an event for an overlay when its answer changes. SetRenderList supplies the handles that a
 * frame draws, and UpdateSecondaryOverlayVisibility combines them with recent views and parent
 * state. Events are gathered under the shared block's lock and posted once it is released.
 */
#include "scenemixer/systemlayer/overlayvisibility.h"

#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include <algorithm>

using namespace vr;

namespace {

/// How long an overlay counts as viewed after a view has taken its texture.
constexpr int64_t k_nViewedTicks = GetTicksPerSecond() / 2;

/// Returns whether that changed it.
bool SetStateBit(SystemLayerOverlay_t& overlay, EOverlayStateBit eBit, bool bSet) {
    // The masked value becomes a bool before the comparison, since a bit worth 4 would not equal
    // true. When the two differ, the XOR below gives the bit the wanted value.
    const bool bChanged = bSet != bool(overlay.ucStateBits & eBit);
    if (bChanged)
        overlay.ucStateBits ^= eBit;
    return bChanged;
}

} // namespace

COverlayVisibility::COverlayVisibility(const CSharedBlock<SystemLayerSharedState_t>& sharedState)
    : m_sharedState(sharedState) {
    m_pendingEvents.reserve(k_unMaxOverlayCount);
}

void COverlayVisibility::VisibleKinds_t::Add(const SystemLayerOverlay_t& overlay,
                                             std::string_view svKey) {
    // Flags accumulate, so one visible overlay of a kind is enough; the caller starts each pass
    // from a fresh struct.
    bStoreInterface |= overlay.eKeyClass == EOverlayKeyClass::GamepadUIMain ||
                       overlay.eKeyClass == EOverlayKeyClass::DesktopGame;
    bDesktop |= overlay.eKeyClass == EOverlayKeyClass::Desktop &&
                overlay.eOverlayKind == VROverlayType_Dashboard_Main;
    bHeadsetView |= svKey == "system.HeadsetView";
}

void COverlayVisibility::SetRenderList(std::span<const OverlayRenderEntry> overlays) {
    m_renderedOverlays.clear();
    for (const OverlayRenderEntry& entry : overlays) {
        if (entry.color.a > 0)
            m_renderedOverlays.push_back(entry.ulOverlay);
    }
    // UpdateRecords looks handles up by binary search, which needs this order.
    std::ranges::sort(m_renderedOverlays);
}

void COverlayVisibility::UpdateSecondaryOverlayVisibility() {
    VR_TRACE_SCOPE("vr::CSystemLayer::UpdateSecondaryOverlayVisibility", "%s", "");
    // UpdateRecords runs before the exchange, so `before` receives the kinds of the previous
    // update.
    const VisibleKinds_t before = std::exchange(m_visible, UpdateRecords());
    m_storeVisibleFlag.Set(m_visible.bStoreInterface || m_visible.bDesktop);
    PostPendingEvents();
    if (m_visible.bDesktop != before.bDesktop) {
        PostGlobalEvent(m_visible.bDesktop ? VREvent_DesktopMightBeVisible
                                           : VREvent_DesktopMightBeHidden);
    }
}

COverlayVisibility::VisibleKinds_t COverlayVisibility::UpdateRecords() {
    const int64_t nNow = GetTicks();
    // The first update has no predecessor and gets a step of 0; later ones at ticks 1000 and 1600
    // give 600.
    const int64_t nStep = nNow - std::exchange(m_nLastUpdateTicks, nNow).value_or(nNow);
    const auto pState = m_sharedState.Lock();

    // All of them first, since a subview goes by its parent's bits.
    pState->ForEachOverlay([&](VROverlayHandle_t ulOverlay, SystemLayerOverlay_t& overlay) {
        // If a second had 1000 ticks, then at tick 10000 a view taken at 9501 would count and one
        // at 9500 would not.
        SetStateBit(overlay, OverlayState_Viewed,
                    overlay.nLastViewAcquireTicks > nNow - k_nViewedTicks);
        SetStateBit(overlay, OverlayState_Rendered,
                    std::ranges::binary_search(m_renderedOverlays, ulOverlay));
    });

    VisibleKinds_t visible;
    pState->ForEachOverlay([&](VROverlayHandle_t ulOverlay, SystemLayerOverlay_t& overlay) {
        const bool bVisible = SharedOverlay_IsVisible(*pState, overlay);
        if (SetStateBit(overlay, OverlayState_Visible, bVisible)) {
            m_pendingEvents.emplace_back(ulOverlay,
                                         bVisible ? VREvent_OverlayShown : VREvent_OverlayHidden);
        }
        if (bVisible) {
            // The whole step is credited to what is visible now, even if it has just appeared.
            overlay.nVisibleTicks += nStep;
            visible.Add(overlay, pState->GetOverlayKey(ulOverlay));
        }
    });
    return visible;
}

void COverlayVisibility::TellVisibleOverlays(EVREventType eType) {
    if (const auto pState = m_sharedState.Lock()) {
        pState->eLastPauseEvent = eType;
        pState->ForEachOverlay(
            [&](VROverlayHandle_t ulOverlay, const SystemLayerOverlay_t& overlay) {
                // Goes by the bit that the last UpdateRecords left and does not work it out anew.
                if (overlay.ucStateBits & OverlayState_Visible)
                    m_pendingEvents.emplace_back(ulOverlay, eType);
            });
    }
    PostPendingEvents();
}

void COverlayVisibility::PostPendingEvents() {
    for (const auto& [ulOverlay, eType] : m_pendingEvents)
        PostOverlayEvent(ulOverlay, eType);
    m_pendingEvents.clear();
}
