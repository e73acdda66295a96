/*
 * Records and submits work on the application's own queue, with one command buffer and one fence
 * that are used again for each lot. CApplicationImage builds on this: it imports a shared
 * texture's memory as an image of the application's device, then submits barriers that take the
 * image over and bring it into the layout asked for. Both keep a reference to the application,
 * which must outlive them.
 */
#include "support/vulkan/applicationcommands.h"

namespace support {

CApplicationCommands::CApplicationCommands(const CVulkanApplication& vk) : m_vk(vk) {
    // The reset flag lets vkBeginCommandBuffer start the same buffer afresh in each Submit.
    const VkCommandPoolCreateInfo pool{.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO,
                                       .flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
                                       .queueFamilyIndex = vk.GetQueue().unQueueFamily};
    vk->vkCreateCommandPool(m_device, &pool, nullptr, &m_pool);
    const VkCommandBufferAllocateInfo allocation{
        VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO, nullptr, m_pool, {}, 1};
    vk->vkAllocateCommandBuffers(m_device, &allocation, &m_commands);
    // Created unsignalled, so a Wait before the first Submit would last until its timeout.
    const VkFenceCreateInfo fence{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    vk->vkCreateFence(m_device, &fence, nullptr, &m_fence);
}

CApplicationCommands::~CApplicationCommands() {
    m_vk->vkDestroyFence(m_device, m_fence, nullptr);
    // Frees the command buffer too, so the GPU must have finished with it.
    m_vk->vkDestroyCommandPool(m_device, m_pool, nullptr);
}

void CApplicationCommands::Submit(const std::function<void(VkCommandBuffer)>& record) {
    const VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    m_vk->vkBeginCommandBuffer(m_commands, &begin);
    record(m_commands);
    m_vk->vkEndCommandBuffer(m_commands);
    const VkSubmitInfo submit{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
                              .commandBufferCount = 1,
                              .pCommandBuffers = &m_commands};
    // Vulkan wants an unsignalled fence at submission, and the last lot left it signalled.
    m_vk->vkResetFences(m_device, 1, &m_fence);
    m_vk->vkQueueSubmit(m_vk.GetQueue().queue, 1, &submit, m_fence);
}

bool CApplicationCommands::Wait(gpu::Timeout_t timeout) const {
    // A timeout and a lost device both give false.
    return m_vk->vkWaitForFences(m_device, 1, &m_fence, VK_TRUE, timeout.count()) == VK_SUCCESS;
}

CApplicationImage::CApplicationImage(const CVulkanApplication& vk, gpu::ITexture& texture,
                                     VkImageLayout eLayout)
    : m_vk(vk), m_pTexture(&texture) {
    const VulkanQueueData_t& queue = vk.GetQueue();
    // The texture's own device must have finished writing before another device reads the memory.
    texture.GetDevice().GetImmediateContext().WaitForIdle();
    // A result that converts to true means failure here.
    if (gpu::ImportIntoVulkan({queue.device, vkGetDeviceProcAddr}, texture, m_imported))
        throw std::runtime_error("The texture cannot be imported");

    const gpu::TextureDesc_t& desc = texture.GetDesc();
    const VkFormat eFormat = gpu::ExportMemory(texture)->image.format;
    data = {{reinterpret_cast<uint64_t>(Get()), queue.device, queue.physicalDevice, queue.instance,
             queue.queue, queue.unQueueFamily, desc.unWidth, desc.unHeight, uint32_t(eFormat),
             desc.unSampleCount},
            0,
            desc.unArraySize};

    CApplicationCommands work(vk);
    work.Submit([&](VkCommandBuffer commands) {
        VkImageMemoryBarrier barrier = gpu::MakeOwnershipBarrier(
            gpu::EOwnership::Acquire, queue.unQueueFamily, Get(), eFormat);
        // Takes the barrier by reference, so the second call records it as changed below: first
        // the acquire from the outside owner, then, with both families ignored, a plain change of
        // layout to eLayout.
        const auto record = [&] {
            vk->vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                                     VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0, nullptr,
                                     1, &barrier);
        };
        record();
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.newLayout = eLayout;
        record();
    });
    // The fence and pool go with `work` at the end of this constructor, so the GPU has to be done
    // with them by then.
    work.Wait();
}

CApplicationImage::~CApplicationImage() {
    const VkDevice device = m_vk.GetQueue().device;
    // Commands that the application submitted to this queue may still use the image.
    m_vk->vkQueueWaitIdle(m_vk.GetQueue().queue);
    m_vk->vkDestroyImage(device, m_imported.image, nullptr);
    m_vk->vkFreeMemory(device, m_imported.memory, nullptr);
}

} // namespace support
