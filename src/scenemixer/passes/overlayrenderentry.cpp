/*
 * Turns an overlay's shared state into an entry for drawing, and puts a frame's entries into the
 * order in which they are drawn. MakeOverlayRenderEntry fills in the overlay's own fields and
 * leaves placement at its defaults. Whoever places the panel has to set the sequence, distance and
 * parent before SortOverlayRenderList runs, since the order is built from them.
 */
#include "scenemixer/passes/overlayrenderentry.h"

#include "vrcommon/sharedstate/systemlayerstate.h"

#include <algorithm>
#include <tuple>

using namespace vr;

namespace {

bool BelongsToScene(const SystemLayerOverlay_t& overlay, uint32_t unSceneProcessId) {
    if (overlay.ucStateBits & OverlayState_SecondaryPass)
        return true;
    // A process id of 0 fails this test whatever the overlay allows.
    return overlay.eOverlayKind == VROverlayType_Basic && unSceneProcessId != 0 &&
           overlay.MayRender(unSceneProcessId) &&
           !(overlay.unFlags & VROverlayFlags_SortWithNonSceneOverlays);
}

// False sorts before true, so all children come after all other entries, which
// SortOverlayRenderList relies on. Distance is negated to draw from far to near: 5 becomes -5 and
// goes before 1, which becomes -1. The unique sequence settles ties, as the sort itself does not
// keep equal entries in order.
auto GetSortKey(const OverlayRenderEntry& entry) {
    const bool bChild = entry.unParentSequence != 0;
    // A distance that is no number would leave the order undefined.
    const float flNearness = std::isnan(entry.flDistance) ? 0 : -entry.flDistance;
    return std::tuple(bChild, bChild ? entry.nChildOrder : entry.nSecondaryPass, entry.unSortOrder,
                      flNearness, entry.unSequence);
}

} // namespace

std::optional<OverlayRenderEntry> MakeOverlayRenderEntry(const SystemLayerSharedState_t& state,
                                                         VROverlayHandle_t ulOverlay,
                                                         uint32_t unSceneProcessId) {
    const SystemLayerOverlay_t* pOverlay = state.GetOverlay(ulOverlay);
    if (!pOverlay)
        return std::nullopt;
    // The remainder keeps the index within the array whatever number the shared state holds.
    const uint32_t unTextureSlot = pOverlay->unCurrentTextureSlot % pOverlay->textureSlots.size();
    const OverlayTextureSlot_t& slot = pOverlay->textureSlots[unTextureSlot];
    const auto [flRed, flGreen, flBlue] = pOverlay->fColor;

    OverlayRenderEntry entry;
    entry.ulOverlay = ulOverlay;
    entry.ulTexture = slot.ulTexture;
    entry.unTextureSlot = unTextureSlot;
    entry.slotBounds = slot.slotTextureBounds;
    entry.eColorSpace = pOverlay->eTextureColorSpace;
    entry.unFlags = pOverlay->unFlags;
    entry.color = {flRed, flGreen, flBlue, pOverlay->fAlpha};
    entry.nSecondaryPass = BelongsToScene(*pOverlay, unSceneProcessId) ? 0 : 1;
    entry.unTextureInstalls = pOverlay->unTextureInstalls;
    entry.bTextureWrittenInPlace = (pOverlay->ucTextureBits & OverlayTexture_WrittenInPlace) != 0;
    return entry;
}

void SortOverlayRenderList(std::vector<OverlayRenderEntry>& entries) {
    std::ranges::sort(entries, {}, GetSortKey);
    // The first entry with a parent sequence other than 0. From here to the end there are only
    // children, already in order among their siblings.
    const auto itChildren = std::ranges::find_if(entries, &OverlayRenderEntry::unParentSequence);
    if (itChildren == entries.end())
        return;

    std::vector<OverlayRenderEntry> sorted;
    // Only entries ahead of the children are looked at as parents, so a child of a child is
    // dropped as well. With entries 1 and 2, and 3 as a child of 1, the result is 1, 3, 2.
    for (auto itParent = entries.begin(); itParent != itChildren; ++itParent) {
        sorted.push_back(*itParent);
        std::copy_if(itChildren, entries.end(), std::back_inserter(sorted), [&](const auto& child) {
            return child.unParentSequence == itParent->unSequence;
        });
    }
    entries = std::move(sorted);
}
