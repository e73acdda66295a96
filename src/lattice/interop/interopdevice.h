#pragma once

#include "gpu/device.h"
#include "lattice/vulkan/vkdevice.h"

#include <memory>

namespace lattice {

/// A shared texture as the application's graphics API has it, with the fence that tells the host
/// when it has been drawn. As it stands, that API is the gpu layer itself.
class CInteropImage {
public:
    CInteropImage(gpu::IDevice& device, const gpu::TextureDesc_t& desc)
        : m_pTexture(device.CreateTexture(desc)), m_pFence(device.CreateFence(0, true)) {}
    virtual ~CInteropImage() = default;

    bool IsValid() const { return m_pTexture && m_pFence; }
    gpu::ITexture& GetTexture() const { return *m_pTexture; }
    gpu::IFence& GetFence() const { return *m_pFence; }
    virtual void* GetAPIImage() const { return m_pTexture.Get(); }

    // These enclose the application's work on it, and wait for none of that.
    virtual void BeginDrawing() {}
    /// Gives the value that the fence reaches when that work is done.
    virtual uint64_t EndDrawing();

protected:
    gpu::IContext& GetContext() const { return m_pTexture->GetDevice().GetImmediateContext(); }

    const gpu::CRef<gpu::ITexture> m_pTexture;
    const gpu::CRef<gpu::IFence> m_pFence;
    uint64_t m_ulFenceValue = 0;
};

/// Makes such images for one application's device. It and they are for one thread at a time.
class IVkInteropDevice {
public:
    virtual ~IVkInteropDevice() = default;

    // These take a format of the application's API.
    virtual VkFormat GetVkFormatFromAPIFormat(int64_t nFormat) const = 0;
    bool IsTextureFormatSupported(int64_t nFormat) const;

    /// Null on failure.
    virtual std::unique_ptr<CInteropImage> CreateImage(gpu::TextureDesc_t desc) = 0;

protected:
    explicit IVkInteropDevice(gpu::IDevice& sharingDevice) : m_pSharingDevice(&sharingDevice) {}

    const gpu::CRef<gpu::IDevice> m_pSharingDevice;
};

std::unique_ptr<IVkInteropDevice> CreateD3D11InteropDevice(gpu::IDevice& device);
/// Null on failure.
std::unique_ptr<IVkInteropDevice> CreateVulkanInteropDevice(const CVkDevice& device);

} // namespace lattice
