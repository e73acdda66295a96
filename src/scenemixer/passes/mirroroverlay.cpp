/*
 * Hands finished mirror pictures over to the processes that read the headset view overlay.
 * BeginPicture picks a slot and returns its texture, EndPicture puts a GPU query behind the draws,
 * and Complete, also reached through CountDown, polls that query and then makes the slot current
 * in the shared state. m_unPendingSlot ties the steps together: one picture at most is under way,
 * and BeginPicture returns null until Complete has let go of it.
 */
#include "scenemixer/passes/mirroroverlay.h"

#include "scenemixer/passes/passsupport.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/sharedstate/compositorevents.h"
#include "vrcommon/sharedstate/globalevents.h"

#include <algorithm>

using namespace vr;

EVRInitError CMirrorOverlay::Init() {
    constexpr char k_szKey[] = "system.HeadsetView";
    constexpr EVRInitError k_eFailure = VRInitError_Compositor_CreateMirrorOverlay;
    {
        const auto state = m_state.Lock();
        // The view of a compositor that this one replaces is taken over.
        const EVROverlayError eError =
            SharedOverlay_CreateOrTakeOver(*state, k_szKey, "Headset View", m_ulOverlay);
        if (eError != VROverlayError_None)
            return FailInit(k_eFailure, "Failed to create headset view overlay! err=%s\n",
                            EVROverlayErrorToString(eError));
    }
    m_pUpdatedEvent = k_mirrorOverlayUpdatedEvent.Open();
    return m_pUpdatedEvent ? VRInitError_None
                           : FailInit(k_eFailure, "Failed to create mirror overlay event!\n");
}

// A slot is free when it is not the current one and all its reader pids are zero. Were there three
// slots, with slot 0 current and slot 1 read by pid 812, the result would be 2. A missing overlay
// gives no slot.
std::optional<uint32_t> CMirrorOverlay::FindFreeSlot() const {
    const auto state = m_state.Lock();
    const SystemLayerOverlay_t* pOverlay = state->GetOverlay(m_ulOverlay);
    for (uint32_t i = 0; pOverlay && i < k_unSlots; ++i) {
        if (i != pOverlay->unCurrentTextureSlot &&
            std::ranges::max(pOverlay->textureSlots[i].unReaderPids) == 0)
            return i;
    }
    return std::nullopt;
}

IVRRenderer::Texture* CMirrorOverlay::BeginPicture(uint32_t unWidth, uint32_t unHeight) {
    const std::optional<uint32_t> unSlot = m_unPendingSlot ? std::nullopt : FindFreeSlot();
    if (!unSlot)
        return nullptr;

    COwnedTexture& texture = m_textures[*unSlot];
    if (!texture || texture->unWidth != unWidth || texture->unHeight != unHeight)
        texture = MakeTexture(m_renderer, unWidth, unHeight,
                              DescribeColorTarget("MirrorOverlayTexture", true));
    if (!texture) {
        LogWithLevel(LogLevel_Error, "Failed to create mirror overlay texture!\n");
        return nullptr;
    }
    // Set only once the texture exists, so a failed creation leaves nothing pending and the next
    // call can try again.
    m_unPendingSlot = unSlot;
    m_bPictureEnded = false;
    return texture;
}

void CMirrorOverlay::EndPicture() {
    if (!m_unPendingSlot)
        return;
    if (!m_finished)
        m_finished = {m_renderer, m_renderer.CreateEventQuery()};
    m_renderer.IssueEventQuery(m_finished);
    m_bPictureEnded = true;
}

void CMirrorOverlay::Complete() {
    // A reader of an unfinished picture sees the tiles that the GPU has drawn so far. A picture
    // whose second eye was not drawn is marked here, after the frame's draws.
    if (m_unPendingSlot && !m_bPictureEnded)
        EndPicture();
    if (!m_unPendingSlot || !m_renderer.IsEventQueryDone(m_finished))
        return;
    // The slot is given up before the overlay is looked up, so that a vanished overlay does not
    // leave a picture pending for good.
    const uint32_t unSlot = *std::exchange(m_unPendingSlot, std::nullopt);
    {
        const auto state = m_state.Lock();
        SystemLayerOverlay_t* pOverlay = state->GetOverlay(m_ulOverlay);
        if (!pOverlay)
            return;
        pOverlay->textureSlots[unSlot].ulTexture =
            m_renderer.GetTextureSharedHandle(m_textures[unSlot]);
        pOverlay->textureSlots[unSlot].slotTextureBounds = k_fullTextureBounds;
        pOverlay->InstallTexture(unSlot, false);
    }
    // Readers are told after the slot has become current and the lock is released, so whoever
    // wakes finds the new picture.
    PostOverlayEvent(m_ulOverlay, VREvent_OverlaySharedTextureChanged);
    m_pUpdatedEvent->Set();
}

void CMirrorOverlay::CountDown() {
    Complete();
}
