#pragma once

#include "vrcommon/vrrenderer/vulkan/vulkanqueues.h"

/// The one host-visible buffer that uploads pass through, mapped for as long as it lives.
class CVulkanTransferRing {
public:
    static constexpr VkDeviceSize k_ulSize = 256 << 20;

    struct Space_t {
        VkBuffer buffer;
        VkDeviceSize ulOffset;
        std::byte* pData;
    };

    bool Init(const CVulkanDevice& device);

    /// At the ring's end this drains the queues, so ask for the command buffer only afterwards.
    /// Logs and refuses a size that fills the ring.
    std::optional<Space_t> Allocate(CVulkanQueues& queues, VkDeviceSize ulSize,
                                    VkDeviceSize ulAlignment);

private:
    std::optional<VulkanBuffer_t> m_buffer;
    void* m_pMapped = nullptr;
    VkDeviceSize m_ulWriteOffset = 0;
};
