/*
 * Records the barriers that move image layers between layouts and queue families, or order copies
 * between buffers, into the command buffer of whichever queue is current. A transition compares
 * the wanted layout and family with the state kept in the texture, looks up access and stage masks
 * for both layouts, records the barrier and then stores the new state. SetQueues has to come
 * before StartRecording, which builds the command rings from what it stored.
 */
#include "vrcommon/vrrenderer/vulkan/vulkanqueues.h"

#include "vrcommon/vrrenderer/vulkan/vulkanformats.h"
#include "vrcore/log.h"

using VulkanVRRenderer::ImageState_t;
using VulkanVRRenderer::Texture;

namespace {

/// How an image in some layout is used: one side of a barrier.
struct Usage_t {
    VkAccessFlags unAccess;
    VkPipelineStageFlags unStages;
};

constexpr Usage_t k_anyUsage{VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT,
                             VK_PIPELINE_STAGE_ALL_COMMANDS_BIT};
constexpr VkPipelineStageFlags k_unDepthStages =
    VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
constexpr VkPipelineStageFlags k_unShaderStages = VK_PIPELINE_STAGE_VERTEX_SHADER_BIT |
                                                  VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                                                  VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;

constexpr std::pair<VkImageLayout, Usage_t> k_layoutUsages[] = {
    // All commands, so that the change also follows a semaphore wait.
    {VK_IMAGE_LAYOUT_UNDEFINED, {0, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT}},
    {VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, {0, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT}},
    {VK_IMAGE_LAYOUT_PREINITIALIZED, {VK_ACCESS_HOST_WRITE_BIT, VK_PIPELINE_STAGE_HOST_BIT}},
    {VK_IMAGE_LAYOUT_GENERAL,
     {k_anyUsage.unAccess | VK_ACCESS_HOST_READ_BIT,
      k_anyUsage.unStages | VK_PIPELINE_STAGE_HOST_BIT}},
    {VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
     {VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
      VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT}},
    {VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
     {VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
      k_unDepthStages}},
    {VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL,
     {VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_SHADER_READ_BIT,
      k_unDepthStages | k_unShaderStages}},
    {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, {VK_ACCESS_SHADER_READ_BIT, k_unShaderStages}},
    {VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
     {VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT}},
    {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
     {VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT}},
    {VK_IMAGE_LAYOUT_FRAGMENT_DENSITY_MAP_OPTIMAL_EXT,
     {VK_ACCESS_FRAGMENT_DENSITY_MAP_READ_BIT_EXT,
      VK_PIPELINE_STAGE_FRAGMENT_DENSITY_PROCESS_BIT_EXT}},
};

/// pchSide is "old" or "new".
Usage_t GetUsage(VkImageLayout eLayout, const char* pchSide, EQueueIndex eQueue) {
    for (const auto& [eKnownLayout, usage] : k_layoutUsages) {
        // A compute queue lacks the graphics stages.
        if (eKnownLayout == eLayout)
            return eQueue == Queue_Compute ? k_anyUsage : usage;
    }
    LogInfo("CVulkanVRRenderer::SetImageLayout - unsupported %s image layout: %d\n", pchSide,
            eLayout);
    return k_anyUsage;
}

// These families stand for owners outside this Vulkan instance, which a barrier must name even for
// a concurrent image.
bool IsOutside(uint32_t unFamily) {
    return unFamily == VK_QUEUE_FAMILY_EXTERNAL || unFamily == VK_QUEUE_FAMILY_FOREIGN_EXT;
}

} // namespace

void CVulkanQueues::SetQueues(const VulkanQueueData_t& graphics, VkQueue computeQueue,
                              uint32_t unComputeFamily) {
    // Compute starts as a copy to get the same instance and devices. With a null compute queue its
    // family goes unread, since Resolve picks the graphics entry.
    m_data = {graphics, graphics};
    m_data[Queue_Compute].queue = computeQueue;
    m_data[Queue_Compute].unQueueFamily = unComputeFamily;
}

bool CVulkanQueues::StartRecording() {
    // Without a compute queue its ring stays null, which is why loops over the rings test each
    // pointer.
    for (size_t i = 0; i < (HasComputeQueue() ? 2 : 1); ++i) {
        m_rings[i] = CVulkanCommandRing::Create(m_device, m_data[i].queue, m_data[i].unQueueFamily);
        if (!m_rings[i])
            return false;
    }
    m_rings[Queue_Graphics]->Begin();
    return true;
}

VkCommandBuffer CVulkanQueues::GetCommandBuffer() const {
    return m_rings[m_eCurrent] ? m_rings[m_eCurrent]->GetOpenCommandBuffer() : VK_NULL_HANDLE;
}

void CVulkanQueues::Drain() {
    for (const auto& pRing : m_rings) {
        if (pRing)
            pRing->Drain();
    }
}

void CVulkanQueues::KeepAlive(const std::shared_ptr<void>& pObject) {
    // The other ring may never come round again, so it holds on only while it has work.
    for (const auto& pRing : m_rings) {
        // Rings share ownership, so the object goes when the last of them lets go: if graphics is
        // current and compute is busy, both hold it. Before StartRecording there is no ring to
        // hold it, and it dies with the caller's pointer.
        if (pRing && (pRing == m_rings[m_eCurrent] || pRing->IsBusy()))
            pRing->KeepAlive(pObject);
    }
}

std::optional<uint32_t> CVulkanQueues::GetFamily(EQueueMode eMode) const {
    switch (eMode) {
    case QueueMode_Graphics:
        return m_data[Queue_Graphics].unQueueFamily;
    case QueueMode_Compute:
        return m_data[Resolve(Queue_Compute)].unQueueFamily;
    case QueueMode_External:
        return VK_QUEUE_FAMILY_EXTERNAL;
    }
    LogWithLevel(LogLevel_Error, "Invalid target queue mode during image transition: %d\n", eMode);
    return std::nullopt;
}

bool CVulkanQueues::TransitionLayer(Texture& texture, uint32_t unLayer, VkImageLayout eLayout,
                                    EQueueMode eMode, bool bForce) {
    // Every refusal comes before the state is touched, so false means that nothing was recorded
    // and the texture's state still holds.
    const std::optional<uint32_t> unFamily = GetFamily(eMode);
    if (!unFamily || unLayer >= texture.unLayerCount)
        return false;
    if (eLayout == VK_IMAGE_LAYOUT_UNDEFINED || eLayout == VK_IMAGE_LAYOUT_PREINITIALIZED) {
        LogInfo("CVulkanVRRenderer::SetImageLayout - invalid transition to new layout: %d\n",
                eLayout);
        return false;
    }

    // A concurrent image has no owning family, so moving it between the graphics and compute
    // queues in one layout is no change and records nothing unless forced. An exclusive image
    // going from family 0 to family 2 gets a barrier even in the same layout.
    const bool bConcurrent = texture.pImage->bConcurrent;
    const ImageState_t to{eLayout, bConcurrent && !IsOutside(*unFamily) ? VK_QUEUE_FAMILY_IGNORED
                                                                        : *unFamily};
    ImageState_t& state = texture.GetState(unLayer);
    if (!bForce && state.eLayout == to.eLayout && state.unQueueFamily == to.unQueueFamily)
        return false;
    if (!GetCommandBuffer()) {
        LogWithLevel(LogLevel_Error, "No open command buffer for layout transition\n");
        return false;
    }

    // The first queue to use an image owns it without taking it from anyone.
    if (!bConcurrent && state.unQueueFamily == VK_QUEUE_FAMILY_IGNORED)
        state.unQueueFamily = IsOutside(*unFamily) ? m_data[m_eCurrent].unQueueFamily : *unFamily;
    // Say an exclusive image is unowned and family 0 is current. Bound for family 0, it now has
    // equal families and gets a plain layout change; bound for the external family, it is recorded
    // as passing from 0 to external.
    SetImageLayout(texture, unLayer, state, to);
    // Describes the image as it will be once the recorded commands have run, which is where the
    // next transition starts.
    state = to;
    return true;
}

bool CVulkanQueues::Transition(Texture& texture, VkImageLayout eLayout, EQueueMode eMode,
                               bool bForce) {
    bool bRecorded = false;
    // Layers keep separate states, and |= does not short-circuit, so one recorded layer does not
    // stop the rest.
    for (uint32_t unLayer = 0; unLayer < texture.unLayerCount; ++unLayer)
        bRecorded |= TransitionLayer(texture, unLayer, eLayout, eMode, bForce);
    return bRecorded;
}

void CVulkanQueues::SetImageLayout(const Texture& texture, uint32_t unLayer, ImageState_t from,
                                   ImageState_t to) {
    const Usage_t source = GetUsage(from.eLayout, "old", m_eCurrent);
    const Usage_t dest = GetUsage(to.eLayout, "new", m_eCurrent);
    const bool bHandOver = from.unQueueFamily != to.unQueueFamily;
    // Covers one mip level and one array layer. The layer counts from the texture's first: with
    // unFirstLayer 2, layer 1 is array layer 3 of the image.
    const VkImageMemoryBarrier barrier{
        .sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER,
        .srcAccessMask = source.unAccess,
        .dstAccessMask = dest.unAccess,
        .oldLayout = from.eLayout,
        .newLayout = to.eLayout,
        .srcQueueFamilyIndex = bHandOver ? from.unQueueFamily : VK_QUEUE_FAMILY_IGNORED,
        .dstQueueFamilyIndex = bHandOver ? to.unQueueFamily : VK_QUEUE_FAMILY_IGNORED,
        .image = texture.pImage->image,
        .subresourceRange = {GetFormatAspects(texture.pImage->eFormat), texture.unMipLevel, 1,
                             texture.unFirstLayer + unLayer, 1}};
    m_device->vkCmdPipelineBarrier(GetCommandBuffer(), source.unStages, dest.unStages, 0, 0,
                                   nullptr, 0, nullptr, 1, &barrier);
}

void CVulkanQueues::BarrierBeforeTransfer() {
    // Only writes are listed as the source access: a copy that overwrites what was read before
    // needs the wait alone, with nothing to flush.
    Barrier(VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_MEMORY_WRITE_BIT,
            VK_PIPELINE_STAGE_TRANSFER_BIT,
            VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT);
}

void CVulkanQueues::BarrierAfterTransfer() {
    // The host stage is named apart because the all-commands stage does not include it, and a CPU
    // read of the copied data would otherwise not be covered.
    Barrier(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
            VK_PIPELINE_STAGE_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_HOST_BIT,
            VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_HOST_READ_BIT);
}

void CVulkanQueues::Barrier(VkPipelineStageFlags unSourceStages, VkAccessFlags unSourceAccess,
                            VkPipelineStageFlags unDestStages, VkAccessFlags unDestAccess) {
    const VkMemoryBarrier barrier{.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER,
                                  .srcAccessMask = unSourceAccess,
                                  .dstAccessMask = unDestAccess};
    if (const VkCommandBuffer commandBuffer = GetCommandBuffer())
        m_device->vkCmdPipelineBarrier(commandBuffer, unSourceStages, unDestStages, 0, 1, &barrier,
                                       0, nullptr, 0, nullptr);
}
