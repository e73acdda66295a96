#pragma once

#include "gpu/swapchain.h"
#include "scenemixer/output/headsetoutput.h"
#include "scenemixer/output/headsetwindow.h"

#include <atomic>

/// A headset that is a display of the desktop, reached through a swap chain on a window.
class CDesktopOutput final : public IHeadsetOutput {
public:
    CDesktopOutput(const OutputSetup_t& setup, HeadsetWindow_t window);
    ~CDesktopOutput() override;

    vr::EVRInitError Init() override;
    IVRRenderer::Texture* GetBackBuffer() const override { return m_backBuffer; }
    bool IsReady() override;
    bool Present(const OutputFrame_t& frame) override;
    void OnPresentIssued(const OutputFrame_t& frame) override;
    void WaitForPresent() override;

    bool IsFullscreen() const override { return m_bFullscreen; }
    void SetFullscreen(bool bFullscreen) override;
    /// The buffers are made anew after the next present, when no frame is half drawn.
    void RequestResize() override { m_bResizeRequested = true; }

private:
    bool WrapBackBuffer();
    void ResizeBuffers();

    const OutputSetup_t m_setup;
    const HeadsetWindow_t m_window;
    gpu::CRef<gpu::ISwapChain> m_pSwapChain;
    COwnedTexture m_backBuffer;
    bool m_bSwapChainPresentFailed = false;
    std::atomic<bool> m_bFullscreen = false;
    std::atomic<bool> m_bResizeRequested = false;
};
