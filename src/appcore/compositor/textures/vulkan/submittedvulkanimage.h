/*
 * Fits a submitted Vulkan texture into the steps of its base class: check the device, import the
 * shared textures, then copy into them, in that order.
 */
#pragma once

#include "appcore/compositor/textures/submittedtexture.h"
#include "appcore/compositor/textures/vulkan/vulkaninterop.h"

namespace vr {
class IVRSystem;
}

/// An application's Vulkan image, in the transfer-source layout. Its shared textures are made on
/// the sharing device, imported into the application's, and filled on the application's queue.
class CSubmittedVulkanImage final : public CSubmittedTexture {
public:
    CSubmittedVulkanImage(const SharedTextureParams& params, CVulkanInterop& interop,
                          gpu::IDevice& sharingDevice, vr::IVRSystem& system);

    // The instance and physical device are not tested here; GetVulkanDeviceData refuses null ones
    // when it first meets a device.
    bool IsValid() const { return m_color.ulImage && m_color.pDevice && m_color.pQueue; }

    std::string GetName() const override;
    EPrepareResult PrepareDevice() override;
    bool Import(SharedTextureData_t& element) override;
    EPrepareResult CopyTo(SharedTextureData_t& target) override;

private:
    struct Images_t;

    // Null if the device cannot share, which PrepareDevice reports as Unsupported.
    CVulkanDeviceData* GetDeviceData() const;
    const vr::VulkanTextureArrayData_t* GetVulkanArrayData(const vr::VulkanTextureData_t&) const;
    std::optional<uint32_t> GetSourceLayer(const vr::VulkanTextureData_t& image) const;
    bool ProvideResolveImage(Images_t& images, const CVulkanDeviceData& device) const;
    void CopyToSharedTextureVulkan(const CVulkanDeviceData& device, VkCommandBuffer commands,
                                   const Images_t& images, uint32_t unColorLayer,
                                   uint32_t unDepthLayer, uint32_t unTargetLayer) const;

    CVulkanInterop& m_interop;
    vr::IVRSystem& m_system;
    // Refers to the caller's structure, which must stay alive as long as this object.
    const vr::VulkanTextureData_t& m_color;
    // Null when no usable depth image was submitted.
    const vr::VulkanTextureData_t* m_pDepth;
};
