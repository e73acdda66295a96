#pragma once

#include "vrcommon/vrrenderer/vulkan/vulkancommandring.h"
#include "vrcommon/vrrenderer/vulkan/vulkanresources.h"

/// One queue of an application's device.
struct VulkanQueueData_t {
    VkInstance instance = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t unQueueFamily = 0;
};

/// The renderer's one or two queues: which is current, what must outlive their work, and the
/// barriers between their commands. Without a compute queue, the graphics queue stands in for it.
class CVulkanQueues {
public:
    explicit CVulkanQueues(const CVulkanDevice& device) : m_device(device) {}

    void SetQueues(const VulkanQueueData_t& graphics, VkQueue computeQueue,
                   uint32_t unComputeFamily);
    /// Makes the command rings, and opens the graphics queue's.
    bool StartRecording();

    bool HasComputeQueue() const { return m_data[Queue_Compute].queue != VK_NULL_HANDLE; }
    VulkanQueueData_t& GetData(EQueueIndex eQueue) { return m_data[Resolve(eQueue)]; }
    /// Null before StartRecording.
    CVulkanCommandRing* GetRing(EQueueIndex eQueue) const { return m_rings[Resolve(eQueue)].get(); }

    void SetCurrent(EQueueIndex eQueue) { m_eCurrent = Resolve(eQueue); }
    EQueueIndex GetCurrent() const { return m_eCurrent; }
    EQueueMode GetCurrentMode() const {
        return m_eCurrent == Queue_Compute ? QueueMode_Compute : QueueMode_Graphics;
    }
    /// The current queue's open one, or null.
    VkCommandBuffer GetCommandBuffer() const;

    /// Submits everything and waits for it.
    void Drain();

    /// Destroys the object once all work recorded so far, on either queue, is done.
    template <class T, class TDeleter>
    void DeferDestroy(std::unique_ptr<T, TDeleter> pObject) {
        if (pObject)
            KeepAlive(std::move(pObject));
    }

    /// Returns whether it recorded a barrier, which without bForce it does only for a change.
    bool TransitionLayer(VulkanVRRenderer::Texture& texture, uint32_t unLayer,
                         VkImageLayout eLayout, EQueueMode eMode, bool bForce);
    /// Every layer of the texture.
    bool Transition(VulkanVRRenderer::Texture& texture, VkImageLayout eLayout, EQueueMode eMode,
                    bool bForce);
    /// The same, for use on the current queue.
    bool Transition(VulkanVRRenderer::Texture& texture, VkImageLayout eLayout,
                    bool bForce = false) {
        return Transition(texture, eLayout, GetCurrentMode(), bForce);
    }

    // These two bracket a transfer between buffers, in the open command buffer.
    void BarrierBeforeTransfer();
    void BarrierAfterTransfer();
    void Barrier(VkPipelineStageFlags unSourceStages, VkAccessFlags unSourceAccess,
                 VkPipelineStageFlags unDestStages, VkAccessFlags unDestAccess);

private:
    EQueueIndex Resolve(EQueueIndex eQueue) const {
        return eQueue == Queue_Compute && HasComputeQueue() ? Queue_Compute : Queue_Graphics;
    }
    void KeepAlive(const std::shared_ptr<void>& pObject);
    std::optional<uint32_t> GetFamily(EQueueMode eMode) const;
    void SetImageLayout(const VulkanVRRenderer::Texture& texture, uint32_t unLayer,
                        VulkanVRRenderer::ImageState_t from, VulkanVRRenderer::ImageState_t to);

    const CVulkanDevice& m_device;
    std::array<VulkanQueueData_t, 2> m_data;
    std::array<std::unique_ptr<CVulkanCommandRing>, 2> m_rings;
    EQueueIndex m_eCurrent = Queue_Graphics;
};
