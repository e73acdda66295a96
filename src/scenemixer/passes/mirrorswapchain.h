#pragma once

#include "gpu/swapchain.h"
#include "scenemixer/passes/passtypes.h"
#include "vrcommon/vrrenderer/ownedresource.h"

/// The mirror window's back buffer. A failure leaves the mirror without one.
class CMirrorSwapChain {
public:
    explicit CMirrorSwapChain(IVRRenderer& renderer) : m_renderer(renderer) {}

    /// Without a window, only releases the present one.
    void Create(const MirrorWindow_t* pWindow);
    void Resize(uint32_t unWidth, uint32_t unHeight);

    /// An sRGB target, or null. Whoever asks for it draws a picture for the next Present.
    IVRRenderer::Texture* AcquireTarget();
    void Present();

private:
    void WrapBackBuffer();

    IVRRenderer& m_renderer;
    gpu::CRef<gpu::ISwapChain> m_pSwapChain;
    COwnedTexture m_target;
    bool m_bNewPicture = false;
};
