#pragma once

#include "vrcommon/vrrenderer/vulkan/vulkanqueues.h"

#include <optional>
#include <string>
#include <vector>

namespace lattice {

struct PhysicalDeviceDesc_t {
    VkPhysicalDevice device = VK_NULL_HANDLE;
    uint64_t ulLuid = 0;
    std::vector<VkQueueFamilyProperties> families;
    uint32_t unGraphicsFamily = 0;
    uint32_t unComputeFamily = 0; ///< One without graphics, if there is one.
};

/// An application's Vulkan objects, adopted one after the other. It owns none of them.
class CVkDevice {
public:
    /// The instance is of Vulkan 1.1 or later.
    void UseInstance(VkInstance instance, PFN_vkGetInstanceProcAddr pfnGetProcAddr);

    /// The instance's device on that adapter; null without one.
    VkPhysicalDevice FindBestPhysicalDevice(uint64_t ulAdapterLuid) const;

    /// False for one that cannot draw.
    bool UsePhysicalDevice(VkPhysicalDevice device);
    /// False unless a CVkDeviceBuilder's extensions are among those that it was made with.
    bool UseDevice(VkDevice device, const std::vector<std::string>& extensions);

    const PhysicalDeviceDesc_t& GetPhysicalDevice() const { return m_physical; }
    const VulkanQueueData_t& GetGraphicsQueue() const { return m_graphics; }

private:
    std::optional<PhysicalDeviceDesc_t> Describe(VkPhysicalDevice device) const;

    PFN_vkGetInstanceProcAddr m_pfnGetProcAddr = nullptr;
    PhysicalDeviceDesc_t m_physical;
    VulkanQueueData_t m_graphics;
};

} // namespace lattice
