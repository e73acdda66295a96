/*
 * Makes a Direct3D 11 or 12 device for a test application and uploads pixels to its swapchain
 * images through that device. Both APIs share one template, given a different binding and image
 * structure for each. The factories ask the runtime for its graphics requirements first, as OpenXR
 * demands before a session is created, and make the device on the adapter whose LUID comes back.
 */
#include "graphics.h"

#include "outside/openxrdirect3d.h"

using namespace support;

namespace {

template <class Binding, class Image>
class CDirect3D final : public IGraphics {
public:
    CDirect3D(XrStructureType eType, uint64_t ulLuid)
        : m_pDevice(gpu::CreateDevice({.ulAdapterLuid = ulLuid})), m_binding{eType, nullptr,
                                                                             m_pDevice.Get()} {
        // Only the D3D12 binding has a queue member, so this is compiled out for D3D11.
        if constexpr (requires { m_binding.queue; })
            m_binding.queue = &m_pDevice->GetImmediateContext();
        pBinding = &m_binding;
        nColorFormat = int64_t(gpu::EFormat::R8G8B8A8_UNorm_sRGB);
        nDepthFormat = int64_t(gpu::EFormat::D32_Float);
    }

    void Paint(XrSwapchain swapchain, uint32_t unIndex, uint32_t unLayer,
               const Pixels& pixels) override {
        m_pDevice->GetImmediateContext().UpdateTexture(*GetImage<Image>(swapchain, unIndex).texture,
                                                       unLayer, nullptr, pixels.data(),
                                                       k_unSize * sizeof(Rgba_t));
    }

private:
    // Declared before the binding, whose initializer takes this device's raw pointer.
    const gpu::CRef<gpu::IDevice> m_pDevice;
    Binding m_binding;
};

} // namespace

std::unique_ptr<IGraphics> CreateD3D11(CXrApplication& app) {
    auto needs = Typed<XrGraphicsRequirementsD3D11KHR>();
    XR_CHECK(XR_FUNCTION(app, xrGetD3D11GraphicsRequirementsKHR)(app.instance, app.system, &needs));
    return std::make_unique<CDirect3D<XrGraphicsBindingD3D11KHR, XrSwapchainImageD3D11KHR>>(
        XR_TYPE_GRAPHICS_BINDING_D3D11_KHR, needs.adapterLuid);
}

std::unique_ptr<IGraphics> CreateD3D12(CXrApplication& app) {
    auto needs = Typed<XrGraphicsRequirementsD3D12KHR>();
    XR_CHECK(XR_FUNCTION(app, xrGetD3D12GraphicsRequirementsKHR)(app.instance, app.system, &needs));
    return std::make_unique<CDirect3D<XrGraphicsBindingD3D12KHR, XrSwapchainImageD3D12KHR>>(
        XR_TYPE_GRAPHICS_BINDING_D3D12_KHR, needs.adapterLuid);
}
