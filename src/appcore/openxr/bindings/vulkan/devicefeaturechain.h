#pragma once

#include <vulkan/vulkan_core.h>

#include <cstddef>
#include <vector>

/// Has a device created with timeline semaphores, without writing to the application's structures:
/// those that must change are copied, with the ones that lead to them.
class CDeviceFeatureChain {
public:
    /// Points `info` at the new chain, which lasts as long as this object.
    explicit CDeviceFeatureChain(VkDeviceCreateInfo& info);
    CDeviceFeatureChain(const CDeviceFeatureChain&) = delete;

private:
    void CopyAndEnable(VkDeviceCreateInfo& info, const VkBaseInStructure& last);

    VkPhysicalDeviceFeatures2 m_features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    VkPhysicalDeviceTimelineSemaphoreFeatures m_timeline{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_TIMELINE_SEMAPHORE_FEATURES, nullptr, VK_TRUE};
    std::vector<std::vector<std::byte>> m_copies;
};
