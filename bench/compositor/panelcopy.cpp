/*
 * Builds a Vulkan device with two images and one command buffer that copies the first into the
 * second, then measures what repeating that copy at a steady rate costs this process. The
 * constructor does all the setup and records the commands once; after that each copy is a
 * submission, a wait on the single fence and its reset. At most one copy is therefore in flight,
 * which both the fence and the command buffer depend on.
 */
#include "panelcopy.h"

#include "support/barevulkan.h"
#include "support/processes.h"

#include <stdexcept>
#include <unistd.h>

using bench::Require;

namespace {

constexpr VkFormat k_format = VK_FORMAT_R8G8B8A8_UNORM;
constexpr VkImageSubresourceRange k_wholeImage{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};

} // namespace

CPanelCopy::CPanelCopy(uint32_t unWidth, uint32_t unHeight) : m_bare(bench::CreateBareDevice()) {
    // The queue family index is left at 0, so m_bare.queue has to belong to family 0. Without the
    // reset flag, a buffer of this pool cannot be recorded again on its own.
    const VkCommandPoolCreateInfo poolInfo{.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    VkCommandPool pool;
    Require(vkCreateCommandPool(m_bare.device, &poolInfo, nullptr, &pool));
    const VkCommandBufferAllocateInfo allocation{.sType =
                                                     VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
                                                 .commandPool = pool,
                                                 .commandBufferCount = 1};
    Require(vkAllocateCommandBuffers(m_bare.device, &allocation, &m_commands));
    // Created unsignalled, as vkQueueSubmit requires; CopyOnce restores that state after each
    // wait.
    const VkFenceCreateInfo fenceInfo{.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    Require(vkCreateFence(m_bare.device, &fenceInfo, nullptr, &m_fence));

    // The recording holds the image handles, so both images must exist, with memory bound, before
    // RecordCopy.
    m_source = CreateImage(unWidth, unHeight);
    m_target = CreateImage(unWidth, unHeight);
    RecordCopy(unWidth, unHeight);
}

VkImage CPanelCopy::CreateImage(uint32_t unWidth, uint32_t unHeight) {
    const VkImageCreateInfo info{.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO,
                                 .imageType = VK_IMAGE_TYPE_2D,
                                 .format = k_format,
                                 .extent = {unWidth, unHeight, 1},
                                 .mipLevels = 1,
                                 .arrayLayers = 1,
                                 .samples = VK_SAMPLE_COUNT_1_BIT,
                                 .tiling = VK_IMAGE_TILING_OPTIMAL,
                                 .usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                                          VK_IMAGE_USAGE_TRANSFER_DST_BIT};
    VkImage image;
    Require(vkCreateImage(m_bare.device, &info, nullptr, &image));
    bench::BindOwnMemory(m_bare, image);
    return image;
}

/// One command buffer, submitted again at each vsync: the images stay in the general layout, in
/// which a copy may read and write them, and each copy waits for the one before.
void CPanelCopy::RecordCopy(uint32_t unWidth, uint32_t unHeight) {
    // No one-time flag, so the buffer may be submitted again, but no simultaneous-use flag either:
    // the copy before must have finished.
    const VkCommandBufferBeginInfo begin{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    Require(vkBeginCommandBuffer(m_commands, &begin));
    VkImageMemoryBarrier barriers[2];
    for (int i = 0; const VkImage image : {m_source, m_target}) {
        // An old layout of UNDEFINED is valid whatever layout the image is in, so the same barrier
        // serves the first submission and all later ones. It lets the driver discard the pixels,
        // which are never given a value here anyway.
        barriers[i++] = {.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER,
                         .srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT,
                         .dstAccessMask =
                             VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT,
                         .oldLayout = VK_IMAGE_LAYOUT_UNDEFINED,
                         .newLayout = VK_IMAGE_LAYOUT_GENERAL,
                         .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                         .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                         .image = image,
                         .subresourceRange = k_wholeImage};
    }
    vkCmdPipelineBarrier(m_commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         0, 0, nullptr, 0, nullptr, 2, barriers);
    const VkImageCopy region{.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1},
                             .dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1},
                             .extent = {unWidth, unHeight, 1}};
    vkCmdCopyImage(m_commands, m_source, VK_IMAGE_LAYOUT_GENERAL, m_target, VK_IMAGE_LAYOUT_GENERAL,
                   1, &region);
    Require(vkEndCommandBuffer(m_commands));
}

void CPanelCopy::CopyOnce() {
    const VkSubmitInfo submit{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
                              .commandBufferCount = 1,
                              .pCommandBuffers = &m_commands};
    Require(vkQueueSubmit(m_bare.queue, 1, &submit, m_fence));
    Require(vkWaitForFences(m_bare.device, 1, &m_fence, VK_TRUE, UINT64_MAX));
    Require(vkResetFences(m_bare.device, 1, &m_fence));
}

double CPanelCopy::MeasureCpuPercent(os::Duration length, uint32_t unVsyncsPerSecond) {
    // Rounded down: at 90 vsyncs a second and nanosecond ticks, 11,111,111. The rate must not be
    // 0, nor so high that this becomes 0, or the loop would never advance.
    const int64_t nVsyncTicks = os::k_nTicksPerSecond / unVsyncsPerSecond;
    // One copy ahead of the measurement keeps the costs of first use out of it.
    CopyOnce();
    const auto unSelf = static_cast<uint32_t>(getpid());
    const double flProcessorStart = bench::GetProcessorSeconds(unSelf);
    const int64_t nStart = os::GetTicks();
    int64_t nNext = nStart;
    // Each start is planned from the one before, not from when the copy ended, so delays do not
    // add up. The count depends on the plan alone: 4 s at the period above gives 361 copies, the
    // first at 0.
    for (; nNext - nStart < length.count(); nNext += nVsyncTicks) {
        os::SleepUntilTicks(nNext);
        CopyOnce();
    }
    // Divides by the time that really passed, the last copy included, and not by the requested
    // length: 0.08 s of processor time over 4 s is 2 percent.
    const double flSeconds =
        static_cast<double>(os::GetTicks() - nStart) / static_cast<double>(os::k_nTicksPerSecond);
    return 100 * (bench::GetProcessorSeconds(unSelf) - flProcessorStart) / flSeconds;
}
