/*
 * Lets the CPU record ahead of the GPU by cycling through a fixed set of command buffers, each
 * with its own fence. Begin opens the current slot, after waiting for its last submission and
 * releasing what that kept alive; End submits it with the semaphores gathered so far and moves on
 * to the next slot. Begin and End must alternate, and an extra call of either is logged and
 * ignored.
 */
#include "vrcommon/vrrenderer/vulkan/vulkancommandring.h"

#include "vrcore/tracing.h"

#include <cstdio>

std::unique_ptr<CVulkanCommandRing> CVulkanCommandRing::Create(const CVulkanDevice& device,
                                                               VkQueue queue, uint32_t unFamily) {
    std::unique_ptr<CVulkanCommandRing> pRing(new CVulkanCommandRing(device, queue));
    // The reset flag lets Begin reset one command buffer while others of the pool are still in
    // use.
    pRing->m_pool = device.Create(device->vkCreateCommandPool, device->vkDestroyCommandPool,
                                  {.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO,
                                   .flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
                                   .queueFamilyIndex = unFamily});
    if (!pRing->m_pool)
        return nullptr;

    const VkCommandBufferAllocateInfo info{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
                                           .commandPool = pRing->m_pool.get(),
                                           .level = VK_COMMAND_BUFFER_LEVEL_PRIMARY,
                                           .commandBufferCount = 1};
    // Fences start unsignaled, which is fine because Begin waits only for slots marked as
    // submitted. On failure the ring's destruction frees the pool, and with it the command buffers
    // already allocated.
    for (Slot_t& slot : pRing->m_slots) {
        slot.fence = device.Create(device->vkCreateFence, device->vkDestroyFence,
                                   {.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO});
        if (!slot.fence || !CheckVkResult(device->vkAllocateCommandBuffers(device.Get(), &info,
                                                                           &slot.commandBuffer)))
            return nullptr;
    }
    return pRing;
}

void CVulkanCommandRing::WaitForSlot(Slot_t& slot) {
    VR_TRACE_SCOPE("CVulkanVRRenderer::BeginCommandBuffer", "vkGetFenceStatus=%d", m_unCurrent);
    const VkFence fence = slot.fence.get();
    VkResult eResult = m_device->vkGetFenceStatus(m_device.Get(), fence);
    if (eResult == VK_NOT_READY)
        eResult = m_device->vkWaitForFences(m_device.Get(), 1, &fence, VK_TRUE, UINT64_MAX);
    if (eResult != VK_SUCCESS) {
        EtwWriteStringF("vkGetFenceStatus failed with %d", eResult);
        LogWithLevel(LogLevel_Error, "vkGetFenceStatus failed with %d", eResult);
    }
    // A fence must be unsignaled again before vkQueueSubmit may take it.
    m_device->vkResetFences(m_device.Get(), 1, &fence);
    slot.bSubmitted = false;
}

void CVulkanCommandRing::Begin() {
    if (m_bOpen) {
        LogWithLevel(LogLevel_Error, "Skipping duplicate BeginCommandBuffer!\n");
        return;
    }

    Slot_t& slot = m_slots[m_unCurrent];
    if (slot.bSubmitted)
        WaitForSlot(slot);
    // Resetting the buffer and dropping its resources is allowed only now that the fence has shown
    // the GPU to be done with both.
    m_device->vkResetCommandBuffer(slot.commandBuffer, 0);
    slot.fencedResources.clear();

    const VkCommandBufferBeginInfo info{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    // If this fails the ring stays closed, GetOpenCommandBuffer gives null and the label below is
    // skipped.
    m_bOpen = CheckVkResult(m_device->vkBeginCommandBuffer(slot.commandBuffer, &info));

    char label[32];
    std::snprintf(label, sizeof(label), "CommandBuffer[%u]", m_unCurrent);
    m_device.BeginLabel(GetOpenCommandBuffer(), label);
}

void CVulkanCommandRing::End() {
    if (!m_bOpen) {
        LogWithLevel(LogLevel_Error, "No command buffer open in EndCommandBuffer!\n");
        return;
    }
    m_bOpen = false;

    Slot_t& slot = m_slots[m_unCurrent];
    m_device.EndLabel(slot.commandBuffer);
    const VkSubmitInfo info{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
                            .waitSemaphoreCount = uint32_t(m_waitSemaphores.size()),
                            .pWaitSemaphores = m_waitSemaphores.data(),
                            .pWaitDstStageMask = m_waitStages.data(),
                            .commandBufferCount = 1,
                            .pCommandBuffers = &slot.commandBuffer,
                            .signalSemaphoreCount = uint32_t(m_signalSemaphores.size()),
                            .pSignalSemaphores = m_signalSemaphores.data()};
    {
        VR_TRACE_SCOPE("CVulkanVRRenderer::EndCommandBuffer", "vkQueueSubmit=%d", m_unCurrent);
        // A buffer that cannot be ended is not submitted. After either failure bSubmitted stays
        // false, so the next Begin on this slot does not wait for a fence that nothing will
        // signal.
        slot.bSubmitted =
            CheckVkResult(m_device->vkEndCommandBuffer(slot.commandBuffer)) &&
            CheckVkResult(m_device->vkQueueSubmit(m_queue, 1, &info, slot.fence.get()));
    }

    // The slot advances even after a failure, from 11 back to 0. The lists are cleared only here
    // because info points into them.
    m_unCurrent = (m_unCurrent + 1) % k_unSlots;
    m_waitSemaphores.clear();
    m_waitStages.clear();
    m_signalSemaphores.clear();
}

void CVulkanCommandRing::Drain() {
    const bool bWasOpen = m_bOpen;
    if (bWasOpen)
        End();
    m_device->vkQueueWaitIdle(m_queue);
    // This opens the next slot, so a command buffer handle fetched before the call is out of date.
    if (bWasOpen)
        Begin();
}

bool CVulkanCommandRing::IsBusy() const {
    // The newest slot speaks for all: its fence signals only once earlier submissions to the queue
    // are done too.
    const Slot_t& slot = m_slots[GetLastUsedSlot()];
    return m_bOpen || (slot.bSubmitted && m_device->vkGetFenceStatus(
                                              m_device.Get(), slot.fence.get()) == VK_NOT_READY);
}

void CVulkanCommandRing::KeepAlive(std::shared_ptr<void> pObject) {
    // With the ring closed and m_unCurrent at 0 the object goes to slot 11, the last submitted. It
    // is released when that slot opens again, at the twelfth Begin from now.
    m_slots[GetLastUsedSlot()].fencedResources.push_back(std::move(pObject));
}

void CVulkanCommandRing::AddWait(VkSemaphore semaphore, VkPipelineStageFlags unStages) {
    // Both lists grow together, as Vulkan pairs semaphore and stage mask by index.
    m_waitSemaphores.push_back(semaphore);
    m_waitStages.push_back(unStages);
}
