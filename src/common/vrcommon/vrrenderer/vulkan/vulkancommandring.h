#pragma once

#include "vrcommon/vrrenderer/vulkan/vulkandevice.h"

#include <array>
#include <vector>

/// The command buffers of one queue, used in turn. Each keeps alive what the GPU may still need
/// for it, until its turn comes again.
class CVulkanCommandRing {
public:
    static constexpr uint32_t k_unSlots = 12;

    /// Null on failure. The GPU must be done with the ring when it is destroyed.
    static std::unique_ptr<CVulkanCommandRing> Create(const CVulkanDevice& device, VkQueue queue,
                                                      uint32_t unFamily);

    /// Null between End and Begin.
    VkCommandBuffer GetOpenCommandBuffer() const {
        return m_bOpen ? m_slots[m_unCurrent].commandBuffer : VK_NULL_HANDLE;
    }

    /// Waits while the GPU still works on the buffer whose turn it is.
    void Begin();
    /// Submits.
    void End();
    /// Submits what is open and waits for the queue. An open ring is open again afterwards.
    void Drain();

    /// Whether work is being recorded or is not yet done.
    bool IsBusy() const;
    /// Holds the object until all work recorded so far is done.
    void KeepAlive(std::shared_ptr<void> pObject);

    // These apply to the next submission.
    void AddWait(VkSemaphore semaphore, VkPipelineStageFlags unStages);
    void AddSignal(VkSemaphore semaphore) { m_signalSemaphores.push_back(semaphore); }

private:
    struct Slot_t {
        VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
        VulkanObject<VkFence> fence;
        bool bSubmitted = false;
        std::vector<std::shared_ptr<void>> fencedResources;
    };

    CVulkanCommandRing(const CVulkanDevice& device, VkQueue queue)
        : m_device(device), m_queue(queue) {}

    uint32_t GetLastUsedSlot() const {
        return m_bOpen ? m_unCurrent : (m_unCurrent + k_unSlots - 1) % k_unSlots;
    }
    void WaitForSlot(Slot_t& slot);

    const CVulkanDevice& m_device;
    const VkQueue m_queue;
    VulkanObject<VkCommandPool> m_pool;
    std::array<Slot_t, k_unSlots> m_slots;
    uint32_t m_unCurrent = 0; ///< the slot that is open, or that opens next
    bool m_bOpen = false;
    std::vector<VkSemaphore> m_waitSemaphores;
    std::vector<VkPipelineStageFlags> m_waitStages;
    std::vector<VkSemaphore> m_signalSemaphores;
};
