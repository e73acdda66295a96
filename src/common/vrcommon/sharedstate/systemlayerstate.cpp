/*
 * Works on the overlay records of the shared block: installing textures, finding slots by their
 * readers, resolving handles and giving the block its first values. A texture's maker finds a free
 * slot, fills it, then installs it, which raises the counter that tells the compositor to draw
 * anew. Nothing here takes the block's lock.
 */
#include "vrcommon/sharedstate/systemlayerstate.h"

#include "os/clock.h"
#include "vrcore/strings.h"

#include <algorithm>

vr::EVROverlayError SystemLayerOverlay_t::SetTexture(uint32_t unSlot,
                                                     vr::SharedTextureHandle_t ulTexture,
                                                     const vr::VRTextureBounds_t& bounds,
                                                     bool bWrittenInPlace) {
    if (unSlot >= textureSlots.size())
        return vr::VROverlayError_InvalidParameter;
    // The empty braces clear the slot's readers along with replacing its texture.
    textureSlots[unSlot] = {ulTexture, bounds, {}};
    InstallTexture(unSlot, bWrittenInPlace);
    return vr::VROverlayError_None;
}

void SystemLayerOverlay_t::InstallTexture(uint32_t unSlot, bool bWrittenInPlace) {
    unCurrentTextureSlot = unSlot;
    ++unTextureInstalls;
    ucTextureBits =
        static_cast<uint8_t>(bWrittenInPlace ? ucTextureBits | OverlayTexture_WrittenInPlace
                                             : ucTextureBits & ~OverlayTexture_WrittenInPlace);
}

// A slot is free when its largest reader id is 0, that is when nobody views it. The current slot
// is passed over as well while its overlay asks to keep it.
std::optional<uint32_t> SystemLayerOverlay_t::FindFreeTextureSlot() const {
    for (uint32_t unSlot = 0; unSlot < textureSlots.size(); ++unSlot) {
        const bool bKept =
            unSlot == unCurrentTextureSlot && (ucStateBits & OverlayState_KeepCurrentSlot);
        if (!bKept && std::ranges::max(textureSlots[unSlot].unReaderPids) == 0)
            return unSlot;
    }
    return std::nullopt;
}

// An id of 0 would match the first empty place rather than a reader.
std::optional<TextureReader_t> SystemLayerOverlay_t::FindTextureSlot(uint32_t unReaderPid) const {
    for (uint32_t unSlot = 0; unSlot < textureSlots.size(); ++unSlot) {
        const auto& readers = textureSlots[unSlot].unReaderPids;
        if (const auto reader = std::ranges::find(readers, unReaderPid); reader != readers.end())
            return TextureReader_t{unSlot, static_cast<uint32_t>(reader - readers.begin())};
    }
    return std::nullopt;
}

const SystemLayerOverlay_t*
SystemLayerSharedState_t::GetOverlay(vr::VROverlayHandle_t ulOverlay) const {
    const std::optional<uint32_t> unSlot = GetOverlaySlot(ulOverlay);
    // Comparing the whole handle catches a reused slot: 0x300000005 means serial 3 in slot 5, and
    // gives null once that slot holds serial 4.
    return unSlot && MakeOverlayHandle(overlayKeys[*unSlot].unSerial, *unSlot) == ulOverlay
               ? &overlays[*unSlot]
               : nullptr;
}

std::string_view SystemLayerSharedState_t::GetOverlayKey(vr::VROverlayHandle_t ulOverlay) const {
    // A handle that GetOverlay accepts has a slot, so the dereference holds.
    return GetOverlay(ulOverlay) ? StringFromBuffer(overlayKeys[*GetOverlaySlot(ulOverlay)].rchKey)
                                 : std::string_view();
}

void SystemLayerState_Initialize(SystemLayerSharedState_t& state) {
    constexpr uint32_t k_unHighestFirstSerial = 16;

    // A block that is still all zero has size 0 and goes on to be constructed, which overwrites
    // whatever clients put there.
    if (state.unStructSize == sizeof(state))
        return;
    std::construct_at(&state);
    // Handles differ from run to run, so that nobody comes to rely on them.
    state.unNextOverlaySerial = 1 + os::GetTicks() % k_unHighestFirstSerial;
}
