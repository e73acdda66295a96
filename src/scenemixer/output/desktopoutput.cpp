/*
 * Shows frames on a headset that the desktop treats as a display, by presenting a swap chain in a
 * window. Init creates the swap chain and wraps its back buffer for the renderer. Each frame then
 * goes through Present, OnPresentIssued and WaitForPresent, the last two using the shared flush
 * object. Fullscreen changes and resize requests only set atomic flags, and the buffers are
 * replaced inside Present.
 */
#include "scenemixer/output/desktopoutput.h"

#include "scenemixer/output/backbufferflush.h"
#include "scenemixer/output/keyedmutex.h"
#include "scenemixer/output/rendercontext.h"
#include "scenemixer/passes/initfailure.h"
#include "vrcore/threadwatchdog.h"

CDesktopOutput::CDesktopOutput(const OutputSetup_t& setup, HeadsetWindow_t window)
    : m_setup(setup), m_window(std::move(window)) {
    m_traits.bWaitsForVsync = false;
    m_traits.bCountsFromPresent = true;
}

// Takes the window out of fullscreen if it is in it; otherwise the call returns at once.
CDesktopOutput::~CDesktopOutput() {
    SetFullscreen(false);
}

vr::EVRInitError CDesktopOutput::Init() {
    LogInfo("Creating swap chain - Format=%d", static_cast<int>(m_setup.eBackBufferFormat));
    // The refresh rate is the inverse of the frame period: 1/90 s gives 90 Hz.
    m_pSwapChain = m_setup.context.GetDevice().CreateSwapChain(
        {.window = m_window.native,
         .unWidth = m_setup.unWidth,
         .unHeight = m_setup.unHeight,
         .eFormat = m_setup.eBackBufferFormat,
         .flRefreshRate = 1.0 / m_setup.timing.flFramePeriod});
    if (!m_pSwapChain) {
        return FailInit(vr::VRInitError_Compositor_FailedToCreateSwapChain,
                        "Failed to create swap chain!\n");
    }
    if (!WrapBackBuffer()) {
        return FailInit(vr::VRInitError_Compositor_FailedToCreateRenderTarget,
                        "Failed to create render target view!\n");
    }
    return vr::VRInitError_None;
}

// After a failed present, tests the swap chain on each call until it answers Ok. Occluded is not
// enough to recover here, though Present does not count it as a failure.
bool CDesktopOutput::IsReady() {
    if (m_bSwapChainPresentFailed && m_pSwapChain->TestPresent() == gpu::EResult::Ok)
        m_bSwapChainPresentFailed = false;
    return !m_bSwapChainPresentFailed;
}

bool CDesktopOutput::Present(const OutputFrame_t&) {
    const CThreadWatchdogLocation location("CGraphicsDevice::DoSwapchainPresent");
    const gpu::EResult eResult = m_pSwapChain->Present(1);
    m_bSwapChainPresentFailed = eResult != gpu::EResult::Ok && eResult != gpu::EResult::Occluded;
    // The flag is read and cleared in one step, so a request that arrives during the resize is
    // kept for the next present.
    if (m_bResizeRequested.exchange(false))
        ResizeBuffers();
    return !m_bSwapChainPresentFailed;
}

void CDesktopOutput::OnPresentIssued(const OutputFrame_t& frame) {
    const CThreadWatchdogLocation location("CGraphicsDevice::ReadBackbufferSinglePixel");
    gpu::IContext& context = m_setup.context.GetImmediate();
    m_setup.flush.CopyTexel(context, m_pSwapChain->GetBackBuffer());
    if (frame.bSyncTextureLocked)
        CopyFirstTexel(context, *frame.pSyncTexture, m_pSwapChain->GetBackBuffer());
    // Issued after the copies, so that waiting for the query also covers them.
    m_setup.flush.IssueQuery(context);
}

void CDesktopOutput::WaitForPresent() {
    m_setup.flush.Wait();
}

void CDesktopOutput::SetFullscreen(bool bFullscreen) {
    // The exchange lets only a real change through, so repeated calls neither disturb the window
    // nor ask for new buffers.
    if (m_bFullscreen.exchange(bFullscreen) == bFullscreen)
        return;
    if (m_window.setFullscreen)
        m_window.setFullscreen(bFullscreen);
    RequestResize();
}

bool CDesktopOutput::WrapBackBuffer() {
    IVRRenderer& renderer = m_setup.context.GetRenderer();
    m_backBuffer = {renderer, renderer.ImportTextureFromNativeTexture(
                                  &m_pSwapChain->GetBackBuffer(), vr::ColorSpace_Linear)};
    return m_backBuffer.Get() != nullptr;
}

void CDesktopOutput::ResizeBuffers() {
    // Unbinds the old back buffer from the context before the swap chain replaces it.
    m_setup.context.ClearState();
    if (m_pSwapChain->ResizeBuffers(m_setup.unWidth, m_setup.unHeight, m_setup.eBackBufferFormat) ==
        gpu::EResult::Ok) {
        // The renderer's texture wraps one particular back buffer, so it must be made anew for
        // GetBackBuffer to return the current one.
        WrapBackBuffer();
    }
}
