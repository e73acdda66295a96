#pragma once

#include "tandril/initerror.h"
#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcommon/vrrenderer/ownedresource.h"

/// The overlay "system.HeadsetView", whose textures the compositor draws. A picture goes into a
/// slot that nobody reads, and becomes the current one once the GPU has finished it.
class CMirrorOverlay {
public:
    CMirrorOverlay(IVRRenderer& renderer, const CSharedBlock<SystemLayerSharedState_t>& state)
        : m_renderer(renderer), m_state(state) {}

    vr::EVRInitError Init();

    /// The sRGB target to draw into. Null while the last picture is unfinished or no slot is free.
    IVRRenderer::Texture* BeginPicture(uint32_t unWidth, uint32_t unHeight);
    /// After the picture's last draw: marks where the GPU has finished it.
    void EndPicture();
    /// Publishes the picture once the GPU has finished it. A present that waited in vain for the
    /// GPU, or one that did not wait, leaves it to a later call.
    void Complete();
    /// As Complete, between presents.
    void CountDown();

private:
    static constexpr size_t k_unSlots =
        std::tuple_size_v<decltype(SystemLayerOverlay_t::textureSlots)>;

    std::optional<uint32_t> FindFreeSlot() const;

    IVRRenderer& m_renderer;
    const CSharedBlock<SystemLayerSharedState_t>& m_state;
    vr::VROverlayHandle_t m_ulOverlay = 0;
    std::unique_ptr<IPC::IEvent> m_pUpdatedEvent;
    std::array<COwnedTexture, k_unSlots> m_textures;
    std::optional<uint32_t> m_unPendingSlot;
    /// Issued after the pending picture's draws; null until then.
    COwnedEventQuery m_finished;
    bool m_bPictureEnded = false;
};
