#pragma once

#include "appcore/compositor/textures/vulkan/interopinstance.h"
#include "appcore/compositor/textures/vulkan/vulkandevicedata.h"

/// The Vulkan loader, what applications must enable, and the devices that they have handed in.
class CVulkanInterop {
public:
    /// After a failure the next call tries again.
    bool LoadVulkanLibrary();

    uint32_t GetInstanceExtensions(char* pchValue, uint32_t unBufferSize);
    uint32_t GetDeviceExtensions(VkPhysicalDevice physicalDevice, char* pchValue,
                                 uint32_t unBufferSize);

    /// Made on first use, for each queue, sharing with that device where it needs to. Null if the
    /// device cannot share.
    CVulkanDeviceData* GetVulkanDeviceData(const vr::VulkanDevice_t& device,
                                           gpu::IDevice* pSharingDevice);
    /// Their imported images must be gone. The instance goes with them, while the layers and
    /// drivers that it loaded are whole: at exit their own statics may be gone before ours, and
    /// an instance destroyed then calls into what they freed. The next use makes it again.
    void Release() {
        m_devices.clear();
        m_pInstance.reset();
    }

private:
    std::unique_ptr<CInteropInstance> m_pInstance;
    std::vector<std::unique_ptr<CVulkanDeviceData>> m_devices;
};
