/*
 * Opens a graphics device on the headset's adapter with a swap chain on one X11 window, and frames
 * the draws that a renderer issues in between. Init has to succeed first: it finds the adapter,
 * connects to the display, then makes the device, swap chain, targets and fixed states, each step
 * building on the one before. A frame runs from BeginScene through the caller's draws on the
 * shared context to EndScene. Resize replaces what depends on the back buffer's size, and Release
 * keeps the device and the display until their users are gone.
 */
#include "vrcommon/d3drenderer/d3d11.h"

#include "tandril/tandril_api.h"
#include "vrcore/tracing.h"

#include <X11/Xlib.h>

namespace {

// The buffers hold plain UNorm bytes while the render target view treats them as sRGB. Shaders
// therefore write linear values, blending works in linear light, and the encoding happens on the
// way into the buffer.
constexpr gpu::EFormat k_eBackBufferFormat = gpu::EFormat::B8G8R8A8_UNorm;
constexpr gpu::EFormat k_eBackBufferViewFormat = gpu::EFormat::B8G8R8A8_UNorm_sRGB;
constexpr gpu::EFormat k_eDepthFormat = gpu::EFormat::D24_UNorm_S8_UInt;

/// The adapter that drives the headset, as the runtime names it; nothing without a runtime.
std::optional<gpu::AdapterDesc_t> FindHeadsetAdapter() {
    vr::IVRSystem* pSystem = vr::VRSystem();
    if (!pSystem)
        return std::nullopt;
    // Stays -1 if the runtime names no adapter, which the range check below turns into nothing.
    // The index is a position in the enumerated list, so with two adapters 0 and 1 pass and 2 does
    // not.
    int32_t nAdapterIndex = -1;
    pSystem->GetDXGIOutputInfo(&nAdapterIndex);
    const std::vector<gpu::AdapterDesc_t> adapters = gpu::EnumerateAdapters();
    if (nAdapterIndex < 0 || size_t(nAdapterIndex) >= adapters.size())
        return std::nullopt;
    return adapters[size_t(nAdapterIndex)];
}

} // namespace

// After a failure, whatever was made so far stays in the members until Release, which the
// destructor also runs.
bool CD3D11::Init(int32_t& nWidth, int32_t& nHeight, uint64_t ulWindow) {
    const std::optional<gpu::AdapterDesc_t> adapter = FindHeadsetAdapter();
    if (!adapter)
        return false;
    // Bytes to MiB: 8589934592 >> 20 gives 8192.
    m_nDedicatedVideoMemoryMiB = int32_t(adapter->ulDedicatedVideoMemory >> 20);
    m_sAdapterDescription = adapter->sDescription.substr(0, 127);

    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return false;
    // Stored before the next step can fail, so that Release closes the connection after an early
    // return.
    m_pDisplay = pDisplay;
    // One missing side is enough to replace both: 800 by 0 becomes the window's whole size, not
    // 800 by the window's height.
    if (nWidth <= 0 || nHeight <= 0) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(pDisplay, Window(ulWindow), &attributes))
            return false;
        nWidth = std::max(attributes.width, 1);
        nHeight = std::max(attributes.height, 1);
    }
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    if (!CreateDevice(*adapter))
        return false;
    const gpu::SwapChainDesc_t desc{
        .window = {os::NativeWindow_t::ESystem::X11, m_pDisplay, uintptr_t(ulWindow)},
        .unWidth = uint32_t(nWidth),
        .unHeight = uint32_t(nHeight),
        .eFormat = k_eBackBufferFormat};
    m_pSwapChain = m_pDevice->CreateSwapChain(desc);
    if (!m_pSwapChain || !CreateTargets() || !CreateStates())
        return false;
    // Reports the buffer's real size, the same one CreateTargets used for the viewport, so that
    // the caller's projection matches the pixels drawn.
    const gpu::TextureDesc_t& backBuffer = m_pSwapChain->GetBackBuffer().GetDesc();
    nWidth = int32_t(backBuffer.unWidth);
    nHeight = int32_t(backBuffer.unHeight);
    return true;
}

// The context is borrowed from the device, so its pointer may be used only while m_pDevice holds
// that device.
bool CD3D11::CreateDevice(const gpu::AdapterDesc_t& adapter) {
    m_pDevice = gpu::CreateDevice({.ulAdapterLuid = adapter.ulLuid});
    if (!m_pDevice)
        return false;
    m_pContext = &m_pDevice->GetImmediateContext();
    return true;
}

// Makes what hangs on the back buffer: Init calls it once, Resize again after the buffers have
// changed. The size is read from the buffer itself, so the depth texture matches the render target
// it is bound with.
bool CD3D11::CreateTargets() {
    gpu::ITexture& backBuffer = m_pSwapChain->GetBackBuffer();
    const gpu::TextureDesc_t& desc = backBuffer.GetDesc();
    m_nWidth = int32_t(desc.unWidth);
    m_nHeight = int32_t(desc.unHeight);
    m_pBackBufferView =
        m_pDevice->CreateRenderTargetView(backBuffer, {.eFormat = k_eBackBufferViewFormat});
    if (!m_pBackBufferView)
        return false;
    // One pixel in the buffer's format serves at every window size, so a resize keeps it. It
    // starts from the back buffer's description because a texture copy needs matching formats, and
    // the bind flags are cleared because a staging texture cannot be bound to the pipeline.
    if (!m_pStagingTexture) {
        gpu::TextureDesc_t staging = desc;
        staging.unWidth = staging.unHeight = 1;
        staging.eUsage = gpu::EUsage::Staging;
        staging.unBindFlags = 0;
        staging.unCpuAccessFlags = gpu::CpuAccess_Read;
        staging.unMiscFlags = 0;
        m_pStagingTexture = m_pDevice->CreateTexture(staging);
        if (!m_pStagingTexture)
            return false;
    }
    m_pDepthTexture = m_pDevice->CreateTexture({.unWidth = desc.unWidth,
                                                .unHeight = desc.unHeight,
                                                .eFormat = k_eDepthFormat,
                                                .unBindFlags = gpu::Bind_DepthStencil});
    m_pDepthStencilView =
        m_pDepthTexture
            ? m_pDevice->CreateDepthStencilView(*m_pDepthTexture, {.eFormat = k_eDepthFormat})
            : nullptr;
    if (!m_pDepthStencilView)
        return false;
    m_pContext->SetViewport({.flWidth = float(m_nWidth), .flHeight = float(m_nHeight)});
    return true;
}

bool CD3D11::CreateStates() {
    // Every draw passes: the quads are layered by their order alone.
    m_pDepthStencilState = m_pDevice->CreateDepthStencilState(
        {.bDepthEnable = false, .bDepthWrite = true, .eDepthTest = gpu::EComparison::LessEqual});
    // With a source of 0.8 at alpha 0.25 over 0.4 the result is 0.8 * 0.25 + 0.4 * 0.75 = 0.5.
    m_pAlphaBlendState = m_pDevice->CreateBlendState({.bEnable = true,
                                                      .eSrcColor = gpu::EBlendFactor::SrcAlpha,
                                                      .eDstColor = gpu::EBlendFactor::InvSrcAlpha,
                                                      .eSrcAlpha = gpu::EBlendFactor::SrcAlpha,
                                                      .eDstAlpha = gpu::EBlendFactor::InvSrcAlpha});
    // The same mix for a source already stored as 0.2: 0.2 * 1 + 0.4 * 0.75 = 0.5. Using the
    // straight state here would apply the alpha twice.
    m_pPremultipliedBlendState =
        m_pDevice->CreateBlendState({.bEnable = true,
                                     .eSrcColor = gpu::EBlendFactor::One,
                                     .eDstColor = gpu::EBlendFactor::InvSrcAlpha,
                                     .eSrcAlpha = gpu::EBlendFactor::One,
                                     .eDstAlpha = gpu::EBlendFactor::InvSrcAlpha});
    m_pRasterizerState = m_pDevice->CreateRasterizerState({.eCullMode = gpu::ECullMode::Nothing});
    if (!m_pDepthStencilState || !m_pAlphaBlendState || !m_pPremultipliedBlendState ||
        !m_pRasterizerState)
        return false;
    // Bound once, as BeginScene does not set them again. The blend states are only created here,
    // since each draw picks its own.
    m_pContext->SetDepthStencilState(m_pDepthStencilState.Get());
    m_pContext->SetRasterizerState(m_pRasterizerState.Get());
    return true;
}

bool CD3D11::Resize(int32_t nWidth, int32_t nHeight) {
    // The swap chain can resize its buffers only when nothing refers to them any more, so the
    // targets are unbound from the context and the views dropped first.
    m_pContext->SetRenderTargets({}, nullptr);
    m_pBackBufferView = nullptr;
    m_pDepthStencilView = nullptr;
    m_pDepthTexture = nullptr;
    if (m_pSwapChain->ResizeBuffers(uint32_t(nWidth), uint32_t(nHeight)) != gpu::EResult::Ok)
        return false;
    return CreateTargets();
}

// Does nothing while the targets are missing, as after a failed Resize.
void CD3D11::BeginScene(const std::array<float, 3>& clearColor) {
    if (!m_pBackBufferView || !m_pDepthStencilView)
        return;
    m_pContext->ClearRenderTarget(*m_pBackBufferView,
                                  {clearColor[0], clearColor[1], clearColor[2], 1.0f});
    m_pContext->ClearDepthStencil(*m_pDepthStencilView, 1.0f, 0);
    gpu::IRenderTargetView* const pTarget = m_pBackBufferView.Get();
    m_pContext->SetRenderTargets({&pTarget, 1}, m_pDepthStencilView.Get());
    m_pContext->SetViewport({.flWidth = float(m_nWidth), .flHeight = float(m_nHeight)});
}

void CD3D11::EndScene() {
    {
        const CEtwScope scope("CD3D11::EndScene", VR_SOURCE_LOCATION, "Present");
        m_pSwapChain->Present(1);
    }
    const CEtwScope scope("CD3D11::EndScene", VR_SOURCE_LOCATION, "WaitForPresent");
    const gpu::Box_t topLeft{0, 0, 1, 1};
    // Queued behind the frame's own work, so the copy cannot finish before that work has. Map then
    // blocks until the copy is done; the pixel's value is not used.
    m_pContext->CopyTextureRegion(*m_pStagingTexture, 0, 0, 0, m_pSwapChain->GetBackBuffer(), 0,
                                  &topLeft);
    gpu::Mapped_t mapped;
    if (m_pContext->Map(*m_pStagingTexture, 0, gpu::EMapType::Read, mapped) == gpu::EResult::Ok)
        m_pContext->Unmap(*m_pStagingTexture, 0);
}

void CD3D11::Release() {
    // Unbinds everything first, since bound objects would otherwise be kept alive by the context.
    if (m_pContext)
        m_pContext->ClearState();
    m_pRasterizerState = nullptr;
    m_pAlphaBlendState = nullptr;
    m_pPremultipliedBlendState = nullptr;
    m_pDepthStencilView = nullptr;
    m_pDepthStencilState = nullptr;
    m_pDepthTexture = nullptr;
    m_pStagingTexture = nullptr;
    m_pBackBufferView = nullptr;
    // Lets the GPU finish with the released objects before the swap chain and the device go.
    if (m_pContext)
        m_pContext->WaitForIdle();
    m_pSwapChain = nullptr;
    m_pContext = nullptr;
    m_pDevice = nullptr;
    // Closed last, because the swap chain was made on this connection. The exchange leaves null
    // behind, so a second Release closes nothing.
    if (m_pDisplay)
        XCloseDisplay(static_cast<Display*>(std::exchange(m_pDisplay, nullptr)));
}
