/*
 * Keeps a swap chain for the mirror window and wraps its back buffer as a renderer texture. Create
 * and Resize drop the old wrapper and make a new one, AcquireTarget hands it out and notes that a
 * picture is coming, and Present shows the buffer only if that note is set.
 */
#include "scenemixer/passes/mirrorswapchain.h"

#include "gpu/device.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/tracing.h"

namespace {

gpu::IDevice& GetDevice(IVRRenderer& renderer) {
    return *static_cast<gpu::IDevice*>(renderer.GetNativeDevice());
}

} // namespace

void CMirrorSwapChain::Create(const MirrorWindow_t* pWindow) {
    m_target.Reset();
    m_pSwapChain = nullptr;
    m_bNewPicture = false;
    if (!pWindow)
        return;

    m_pSwapChain = GetDevice(m_renderer)
                       .CreateSwapChain({.window = pWindow->native,
                                         .unWidth = pWindow->unWidth,
                                         .unHeight = pWindow->unHeight});
    if (m_pSwapChain)
        WrapBackBuffer();
    else
        LogWithLevel(LogLevel_Error, "Failed to create mirror window swap chain! Aborting.\n");
}

void CMirrorSwapChain::Resize(uint32_t unWidth, uint32_t unHeight) {
    if (!m_pSwapChain || (m_pSwapChain->GetDesc().unWidth == unWidth &&
                          m_pSwapChain->GetDesc().unHeight == unHeight))
        return;
    // The wrapper holds a view of the back buffer, so it goes before the buffers are resized. If
    // the resize fails, there is no target, AcquireTarget returns null and Present does nothing.
    m_target.Reset();
    m_bNewPicture = false;
    if (m_pSwapChain->ResizeBuffers(unWidth, unHeight) == gpu::EResult::Ok)
        WrapBackBuffer();
}

void CMirrorSwapChain::WrapBackBuffer() {
    const auto pView = GetDevice(m_renderer)
                           .CreateRenderTargetView(m_pSwapChain->GetBackBuffer(),
                                                   {.eFormat = gpu::EFormat::B8G8R8A8_UNorm_sRGB});
    m_target = {m_renderer, m_renderer.ImportTextureFromNativeRenderTarget(pView.Get())};
    if (m_target) {
        // Filled in by hand from the swap chain, because CMirrorPass builds its viewport from
        // these two fields.
        m_target->unWidth = m_pSwapChain->GetDesc().unWidth;
        m_target->unHeight = m_pSwapChain->GetDesc().unHeight;
    }
}

IVRRenderer::Texture* CMirrorSwapChain::AcquireTarget() {
    m_bNewPicture = m_target;
    return m_target;
}

void CMirrorSwapChain::Present() {
    // Clearing the flag makes a second Present without a new AcquireTarget do nothing.
    if (!std::exchange(m_bNewPicture, false))
        return;
    const CThreadWatchdogLocation location("CGraphicsDevice::PresentMirrorWindow");
    EtwWriteString("[Compositor] Mirror Begin Present");
    m_pSwapChain->Present(0);
    EtwWriteString("[Compositor] Mirror End Present");
}
