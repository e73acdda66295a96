/*
 * Hands out upload space from one mapped buffer, front to back. At the end it drains the queues
 * and starts over, so no pending copy loses its data.
 */
#include "vrcommon/vrrenderer/vulkan/vulkantransferring.h"

#include "vrcore/log.h"

#include <algorithm>

bool CVulkanTransferRing::Init(const CVulkanDevice& device) {
    m_buffer = device.CreateBufferWithMemory(k_ulSize, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
    if (!m_buffer || device->vkMapMemory(device.Get(), m_buffer->memory.get(), 0, VK_WHOLE_SIZE, 0,
                                         &m_pMapped) != VK_SUCCESS) {
        LogWithLevel(LogLevel_Error, "Failed to allocate Vulkan ring buffer\n");
        return false;
    }
    LogInfo("Initialized Vulkan transfer ring buffer, mapped at offset %p.\n", m_pMapped);
    return true;
}

std::optional<CVulkanTransferRing::Space_t>
CVulkanTransferRing::Allocate(CVulkanQueues& queues, VkDeviceSize ulSize,
                              VkDeviceSize ulAlignment) {
    if (ulSize >= k_ulSize) {
        LogWithLevel(LogLevel_Error, "Vulkan transfer ring buffer overflow; transfer size %u!\n",
                     uint32_t(std::min<VkDeviceSize>(ulSize, UINT32_MAX)));
        return std::nullopt;
    }

    // Rounds up by division because an alignment need not be a power of two: offset 100 with
    // alignment 12 gives 111 / 12 * 12 = 108.
    VkDeviceSize ulOffset = (m_ulWriteOffset + ulAlignment - 1) / ulAlignment * ulAlignment;
    if (ulOffset + ulSize >= k_ulSize) {
        // Copies that are only recorded so far still read from the ring's start.
        queues.Drain();
        LogInfo("Ring Buffer Wrapped!\n");
        ulOffset = 0;
    }
    // The next search starts right behind this block; nothing is freed singly.
    m_ulWriteOffset = ulOffset + ulSize;
    return Space_t{m_buffer->buffer.get(), ulOffset, static_cast<std::byte*>(m_pMapped) + ulOffset};
}
