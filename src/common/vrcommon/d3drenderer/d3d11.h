#pragma once

#include "gpu/device.h"

#include <array>
#include <cstdint>
#include <string>

/// The device of the headset's adapter, a swap chain on one X11 window with an sRGB view of its
/// back buffer, and the fixed state that every draw of the renderer shares. Not thread-safe.
class CD3D11 {
public:
    CD3D11() = default;
    ~CD3D11() { Release(); }
    CD3D11(const CD3D11&) = delete;
    CD3D11& operator=(const CD3D11&) = delete;

    /// A size of zero takes the window's; on success both hold the back buffer's size.
    bool Init(int32_t& nWidth, int32_t& nHeight, uint64_t ulWindow);
    /// Releases everything, also after a failed Init.
    void Release();
    bool Resize(int32_t nWidth, int32_t nHeight);

    /// Clears the back buffer to the colour (linear, opaque) and the depth to 1, and binds both.
    void BeginScene(const std::array<float, 3>& clearColor);
    /// Presents, then waits until the GPU has finished the frame by reading one pixel back.
    void EndScene();

    gpu::IDevice* GetDevice() const { return m_pDevice.Get(); }
    gpu::IContext* GetContext() const { return m_pContext; }
    gpu::IBlendState* GetAlphaBlendState() const { return m_pAlphaBlendState.Get(); }
    gpu::IBlendState* GetPremultipliedBlendState() const {
        return m_pPremultipliedBlendState.Get();
    }

private:
    bool CreateDevice(const gpu::AdapterDesc_t& adapter);
    bool CreateTargets();
    bool CreateStates();

    void* m_pDisplay = nullptr; ///< Our own connection to the X server, for the swap chain.
    int32_t m_nDedicatedVideoMemoryMiB = 0;
    std::string m_sAdapterDescription;
    gpu::CRef<gpu::IDevice> m_pDevice;
    gpu::IContext* m_pContext = nullptr;
    gpu::CRef<gpu::ISwapChain> m_pSwapChain;
    gpu::CRef<gpu::IRenderTargetView> m_pBackBufferView;
    gpu::CRef<gpu::ITexture> m_pStagingTexture; ///< 1×1, read back as the wait for a present.
    gpu::CRef<gpu::ITexture> m_pDepthTexture;
    gpu::CRef<gpu::IDepthStencilState> m_pDepthStencilState;
    gpu::CRef<gpu::IDepthStencilView> m_pDepthStencilView;
    /// Straight alpha, for a picture that is not opaque.
    gpu::CRef<gpu::IBlendState> m_pAlphaBlendState;
    /// For pictures whose colours are already multiplied by their alpha.
    gpu::CRef<gpu::IBlendState> m_pPremultipliedBlendState;
    gpu::CRef<gpu::IRasterizerState> m_pRasterizerState;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
};
