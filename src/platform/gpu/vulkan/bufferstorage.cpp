/*
 * Creates a Vulkan buffer with memory behind it, and records the commands that clear it or change
 * its owner. Init has to succeed before either recording method is used, because both name the
 * buffer it makes. The recording methods only add to the given command buffer, so nothing happens
 * until that is submitted.
 */
#include "gpu/vulkan/bufferstorage.h"

#include "gpu/vulkan/access.h"
#include "gpu/vulkan/formats.h"

namespace gpu {

// Takes the function and the device as plain arguments, so it also works without a CLogicalDevice.
VkResult CreateVkBuffer(PFN_vkCreateBuffer pfnCreate, VkDevice device, uint64_t ulSize,
                        bool bShared, VkBuffer* pBuffer) {
    const VkExternalMemoryBufferCreateInfo external{
        VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_BUFFER_CREATE_INFO, nullptr, k_sharedMemoryType};
    // A size of 10 becomes 12. A fill of the whole size rounds down to full words, and would
    // otherwise leave the last two bytes as they were.
    const VkBufferCreateInfo info{.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO,
                                  .pNext = bShared ? &external : nullptr,
                                  .size = RoundUp(ulSize, sizeof(uint32_t)), // Fills go by words.
                                  .usage = k_bufferUsage};
    return pfnCreate(device, &info, nullptr, pBuffer);
}

CHold<CBufferStorage> CBufferStorage::Create(const CLogicalDevice& vk, EPlacement ePlacement,
                                             uint64_t ulSize) {
    CHold pStorage(new CBufferStorage(vk, ePlacement));
    // A failed Init gives null, so callers never see storage that is half made.
    return pStorage->Init(ulSize) == EResult::Ok ? pStorage : nullptr;
}

EResult CBufferStorage::Init(uint64_t ulSize, const ExternalMemory_t* pImport) {
    // The size asked for, not the rounded one that the Vulkan buffer has.
    m_ulSize = ulSize;
    GPU_TRY(Check(CreateVkBuffer(m_vk.vkCreateBuffer, m_vk, ulSize, IsShared(), m_buffer.Put(m_vk)),
                  "vkCreateBuffer"));
    // The order is fixed: the requirements can be asked only of an existing buffer, and they
    // determine the memory that is then bound to it.
    VkMemoryRequirements needs;
    m_vk.vkGetBufferMemoryRequirements(m_vk, m_buffer, &needs);
    GPU_TRY(Allocate(needs, VK_NULL_HANDLE, m_buffer, pImport));
    return Check(m_vk.vkBindBufferMemory(m_vk, m_buffer, m_memory, 0), "vkBindBufferMemory");
}

void CBufferStorage::RecordInitialization(VkCommandBuffer commands) const {
    constexpr Access_t k_rest = GetBufferAccess(EUse::Rest);
    m_vk.vkCmdFillBuffer(commands, m_buffer, 0, VK_WHOLE_SIZE, 0);
    // Makes the zeros visible to every kind of read allowed at rest, so the first reader needs no
    // barrier of its own.
    const VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr,
                                  VK_ACCESS_TRANSFER_WRITE_BIT, k_rest.reads};
    m_vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, k_rest.stages, 0, 1,
                              &barrier, 0, nullptr, 0, nullptr);
}

void CBufferStorage::RecordOwnership(VkCommandBuffer commands, EOwnership eChange) const {
    // The direction lies in the barrier alone. Waiting on all commands on both sides covers
    // whatever use comes before or after, at the price of a full stall.
    const auto barrier = MakeOwnershipBarrier(eChange, m_vk.GetAdapter().unQueueFamily, m_buffer);
    m_vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                              VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 1, &barrier, 0,
                              nullptr);
}

} // namespace gpu
