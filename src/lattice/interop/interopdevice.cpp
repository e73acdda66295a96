/*
 * Makes shared textures for a D3D11 application and signals their fences when drawing ends.
 * CreateImage gives an image only when both its texture and its fence exist; EndDrawing then hands
 * out rising fence values to wait for.
 */
#include "lattice/interop/interopdevice.h"

#include "gpu/interop.h"
#include "vrcommon/vrrenderer/textureformats.h"
#include "vrcommon/vrrenderer/vulkan/vulkanformats.h"

namespace lattice {
namespace {

class CD3D11InteropDevice final : public IVkInteropDevice {
public:
    explicit CD3D11InteropDevice(gpu::IDevice& device) : IVkInteropDevice(device) {}

    VkFormat GetVkFormatFromAPIFormat(int64_t nFormat) const override {
        return gpu::ToVkFormat(gpu::EFormat(nFormat));
    }

    std::unique_ptr<CInteropImage> CreateImage(gpu::TextureDesc_t desc) override {
        // Typeless, so that views of different formats of one family can be made of it.
        desc.eFormat = DXGIFormatToTypeless(desc.eFormat);
        auto pImage = std::make_unique<CInteropImage>(*m_pSharingDevice, desc);
        return pImage->IsValid() ? std::move(pImage) : nullptr;
    }
};

} // namespace

uint64_t CInteropImage::EndDrawing() {
    // The first value is 1, above the fence's initial 0. Without the flush, the signal could stay
    // queued in the context.
    GetContext().Signal(*m_pFence, ++m_ulFenceValue);
    GetContext().Flush();
    return m_ulFenceValue;
}

bool IVkInteropDevice::IsTextureFormatSupported(int64_t nFormat) const {
    const gpu::EFormat eFormat = VkFormatToDXGIFormat(GetVkFormatFromAPIFormat(nFormat));
    return m_pSharingDevice->GetFormatSupport(eFormat) &
           (gpu::FormatSupport_RenderTarget | gpu::FormatSupport_DepthStencil);
}

std::unique_ptr<IVkInteropDevice> CreateD3D11InteropDevice(gpu::IDevice& device) {
    return std::make_unique<CD3D11InteropDevice>(device);
}

} // namespace lattice
