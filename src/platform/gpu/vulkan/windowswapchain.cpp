/*
 * Shows a back buffer in a window through a Vulkan swap chain that is rebuilt whenever it no
 * longer fits. Present waits for the previous present, acquires an image, records the blit,
 * submits it and queues Show, which runs later on the queue's thread. The two threads share
 * m_chain and m_bOutOfDate, and m_pShown passes them back and forth: wait for it before touching
 * either. Setting m_bOutOfDate asks the next acquire for a rebuild.
 */
#include "gpu/vulkan/windowswapchain.h"

#include <algorithm>

namespace gpu {
namespace {

/// A hidden window may not hand its images back.
constexpr std::chrono::nanoseconds k_acquireTimeout = std::chrono::milliseconds(250);

bool IsSrgb(VkFormat format) {
    return format == VK_FORMAT_R8G8B8A8_SRGB || format == VK_FORMAT_B8G8R8A8_SRGB;
}

/// The back buffer's format, or else one that a blit fills with the same encoded values.
VkSurfaceFormatKHR ChooseFormat(const std::vector<VkSurfaceFormatKHR>& offered, VkFormat wanted) {
    // Tuples compare from the left, so the colour space outweighs the exact format, which
    // outweighs a like encoding. If R8G8B8A8_SRGB is wanted and B8G8R8A8_UNORM and B8G8R8A8_SRGB
    // are offered in the sRGB colour space, they score (1, 0, 0) and (1, 0, 1), and the second
    // wins. The list must not be empty, since the result is dereferenced; Rebuild checks that.
    return *std::ranges::max_element(offered, {}, [&](const VkSurfaceFormatKHR& candidate) {
        return std::tuple(candidate.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR,
                          candidate.format == wanted, IsSrgb(candidate.format) == IsSrgb(wanted));
    });
}

// The order of the list prefers immediate to mailbox. FIFO is returned without a look at the
// offer, because Vulkan requires it to be supported.
VkPresentModeKHR ChooseMode(const std::vector<VkPresentModeKHR>& offered, bool bSynchronized) {
    for (const auto mode : {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR}) {
        if (!bSynchronized && std::ranges::count(offered, mode))
            return mode;
    }
    return VK_PRESENT_MODE_FIFO_KHR;
}

// The far corner of a blit region in a 2D image needs a depth of 1.
VkOffset3D GetFarCorner(VkExtent2D extent) {
    return {static_cast<int32_t>(extent.width), static_cast<int32_t>(extent.height), 1};
}

} // namespace

CSwapChain::CSwapChain(const ResourceSite_t& site, CImmediateContext& context,
                       const SwapChainDesc_t& desc)
    : CChild(site.device), m_site(site), m_context(context), m_desc(desc),
      m_surface(site.vk.GetInstance()), m_clock(desc.flRefreshRate) {}

// A queued Show uses this object, so its end is awaited before the members go. m_chain is declared
// after m_surface and is therefore destroyed before it, as Vulkan demands of a swap chain and its
// surface.
CSwapChain::~CSwapChain() {
    m_pShown->Wait();
    if (m_chain.swapchain)
        m_site.queue.WaitForPresents();
}

EResult CSwapChain::Init() {
    const Adapter_t& adapter = m_site.vk.GetAdapter();
    // Without swap chain support no surface is made, and the test further down reports the same
    // error as for a queue family that cannot present.
    VkBool32 bSupported = adapter.bSwapChains;
    if (bSupported) {
        GPU_TRY(m_surface.Init(m_desc.window));
        GPU_TRY(Check(vkGetPhysicalDeviceSurfaceSupportKHR(
                          adapter.physicalDevice, adapter.unQueueFamily, m_surface, &bSupported),
                      "vkGetPhysicalDeviceSurfaceSupportKHR"));
    }
    if (!bSupported)
        return Fail(EResult::Unsupported, "The adapter cannot present to the window");
    return ResizeBuffers(m_desc.unWidth, m_desc.unHeight, m_desc.eFormat);
}

// Init makes the first back buffer through this as well. The new texture is complete before the
// old one is replaced, so a failure leaves the buffer and m_desc as they were.
EResult CSwapChain::ResizeBuffers(uint32_t unWidth, uint32_t unHeight, EFormat eFormat) {
    const TextureDesc_t desc{.unWidth = unWidth,
                             .unHeight = unHeight,
                             .eFormat = eFormat == EFormat::Unknown ? m_desc.eFormat : eFormat,
                             .unBindFlags = Bind_RenderTarget | Bind_ShaderResource};
    CHold pBackBuffer(new CTexture(m_site, desc));
    GPU_TRY(pBackBuffer->Init());

    // A Show still under way writes m_bOutOfDate and could undo the value set below.
    m_pShown->Wait();
    m_pBackBuffer = std::move(pBackBuffer);
    m_desc.unWidth = unWidth;
    m_desc.unHeight = unHeight;
    m_desc.eFormat = desc.eFormat;
    // The size of the window may be unchanged, but a new format can call for another surface
    // format.
    m_bOutOfDate = true;
    return EResult::Ok;
}

// A failed queue is reported before the window is looked at. Occluded stands for a window without
// area, for which Vulkan can make no swap chain.
EResult CSwapChain::QueryWindow(VkSurfaceCapabilitiesKHR& capabilities) const {
    GPU_TRY(m_site.queue.GetStatus());
    GPU_TRY(Check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(m_site.vk.GetAdapter().physicalDevice,
                                                            m_surface, &capabilities),
                  "vkGetPhysicalDeviceSurfaceCapabilitiesKHR"));
    VkExtent2D& extent = capabilities.currentExtent;
    if (extent.width == UINT32_MAX) // On Wayland the window takes the size of what it is given.
        extent = {m_desc.unWidth, m_desc.unHeight};
    return extent.width == 0 || extent.height == 0 ? EResult::Occluded : EResult::Ok;
}

EResult CSwapChain::TestPresent() {
    VkSurfaceCapabilitiesKHR capabilities;
    return QueryWindow(capabilities);
}

EResult CSwapChain::Rebuild(const VkSurfaceCapabilitiesKHR& capabilities, bool bSynchronized) {
    const CLogicalDevice& vk = m_site.vk;
    const VkPhysicalDevice physicalDevice = vk.GetAdapter().physicalDevice;
    const VkSurfaceKHR surface = m_surface;
    // Assigning m_chain drops the old swap chain and its semaphores, so no present may still be
    // using them. The old chain has to go before the new one is made, as the create info names no
    // oldSwapchain.
    m_site.queue.WaitForPresents();
    m_chain = {.extent = capabilities.currentExtent, .bSynchronized = bSynchronized};
    // Stays set until the last step, so that after a failure on the way the next acquire builds
    // anew instead of using a half-made chain.
    m_bOutOfDate = true;

    const auto formats = Enumerate<VkSurfaceFormatKHR>(vkGetPhysicalDeviceSurfaceFormatsKHR,
                                                       physicalDevice, surface);
    if (formats.empty() || !(capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT))
        return Fail(EResult::Unsupported, "The window has no images to copy to");
    const auto format = ChooseFormat(formats, m_pBackBuffer->GetImage()->GetParameters().format);
    const auto modes = Enumerate<VkPresentModeKHR>(vkGetPhysicalDeviceSurfacePresentModesKHR,
                                                   physicalDevice, surface);
    // The field below takes a single flag: for the bits 0110, alphas & -alphas gives 0010.
    const VkCompositeAlphaFlagsKHR alphas = capabilities.supportedCompositeAlpha;
    const VkSwapchainCreateInfoKHR info{
        .sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR,
        .surface = surface,
        .minImageCount = capabilities.minImageCount,
        .imageFormat = format.format,
        .imageColorSpace = format.colorSpace,
        .imageExtent = m_chain.extent,
        .imageArrayLayers = 1,
        .imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT,
        .preTransform = capabilities.currentTransform,
        // The lowest bit, which is "opaque" where that is offered.
        .compositeAlpha = static_cast<VkCompositeAlphaFlagBitsKHR>(alphas & -alphas),
        .presentMode = ChooseMode(modes, bSynchronized),
        .clipped = VK_TRUE};
    GPU_TRY(GPU_CREATE(vk, vkCreateSwapchainKHR, info, m_chain.swapchain));

    m_chain.images = Enumerate<VkImage>(vk.vkGetSwapchainImagesKHR, VkDevice{vk},
                                        VkSwapchainKHR{m_chain.swapchain});
    const VkSemaphoreCreateInfo semaphoreInfo{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    GPU_TRY(GPU_CREATE(vk, vkCreateSemaphore, semaphoreInfo, m_chain.acquired));
    m_chain.filled.resize(m_chain.images.size());
    for (CUniqueSemaphore& semaphore : m_chain.filled)
        GPU_TRY(GPU_CREATE(vk, vkCreateSemaphore, semaphoreInfo, semaphore));
    m_bOutOfDate = false;
    return EResult::Ok;
}

// Looks at the window, rebuilds if needed and acquires, up to three times; only an out-of-date
// result leads to another round. Occluded also covers a window that gave no image in time or was
// out of date at each try.
EResult CSwapChain::AcquireImage(bool bSynchronized, uint32_t& unImage) {
    // The window can change its size between the look at it and the acquire.
    constexpr int k_nTries = 3;
    for (int nTry = 0; nTry < k_nTries; ++nTry) {
        VkSurfaceCapabilitiesKHR capabilities;
        GPU_TRY(QueryWindow(capabilities));
        // The present mode is fixed when a swap chain is made, so a change of synchronization
        // needs a rebuild just as a new size does.
        if (m_bOutOfDate || bSynchronized != m_chain.bSynchronized ||
            capabilities.currentExtent.width != m_chain.extent.width ||
            capabilities.currentExtent.height != m_chain.extent.height)
            GPU_TRY(Rebuild(capabilities, bSynchronized));

        const VkResult result =
            m_site.vk.vkAcquireNextImageKHR(m_site.vk, m_chain.swapchain, k_acquireTimeout.count(),
                                            m_chain.acquired, VK_NULL_HANDLE, &unImage);
        if (result == VK_TIMEOUT || result == VK_NOT_READY)
            break;
        if (result != VK_ERROR_OUT_OF_DATE_KHR)
            return Check(result, "vkAcquireNextImageKHR");
        m_bOutOfDate = true;
    }
    return EResult::Occluded;
}

void CSwapChain::RecordBlit(VkImage target) {
    const CLogicalDevice& vk = m_site.vk;
    CImage& source = *m_pBackBuffer->GetImage();
    const VkCommandBuffer commands = m_context.PrepareToCopyFrom(source);
    VkImageMemoryBarrier barrier{.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER,
                                 .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                                 .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                                 .image = target,
                                 .subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1}};
    // Each call continues from the one before: the former new layout and access become the old
    // ones. The first starts from the zeroed fields, which means VK_IMAGE_LAYOUT_UNDEFINED and
    // lets the old content be discarded; the blit overwrites the whole image anyway.
    const auto transition = [&](VkImageLayout layout, VkAccessFlags access) {
        barrier.oldLayout = std::exchange(barrier.newLayout, layout);
        barrier.srcAccessMask = std::exchange(barrier.dstAccessMask, access);
        vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1,
                                &barrier);
    };

    const VkImageSubresourceLayers layers{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    const VkImageBlit blit{layers,
                           {{}, GetFarCorner(source.GetExtent(0))},
                           layers,
                           {{}, GetFarCorner(m_chain.extent)}};
    // At equal sizes texels map one to one and need no filter. A 1280x720 buffer in a 1920x1080
    // window is stretched 1.5 times and filtered.
    const bool bStretched =
        m_chain.extent.width != m_desc.unWidth || m_chain.extent.height != m_desc.unHeight;
    transition(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT);
    vk.vkCmdBlitImage(commands, source.Get(), source.GetLayout(EUse::CopySource), target,
                      barrier.newLayout, 1, &blit,
                      bStretched ? VK_FILTER_LINEAR : VK_FILTER_NEAREST);
    transition(VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 0);
}

EResult CSwapChain::Present(uint32_t unSyncInterval) {
    m_context.Flush();
    m_pShown->Wait();
    if (unSyncInterval > 0 && m_site.vk.GetAdapter().desc.bSoftware) {
        // With a last refresh of 100 and an interval of 2, this waits for the end of refresh 101.
        m_clock.WaitForEndOf(m_nLastRefresh + unSyncInterval - 1);
        m_nLastRefresh = m_clock.GetRefresh();
    }

    uint32_t unImage = 0;
    GPU_TRY(AcquireImage(unSyncInterval > 0, unImage));
    RecordBlit(m_chain.images[unImage]);
    m_context.Submit(m_chain.acquired, m_chain.filled[unImage]);
    // Comes after the last early return: an event left reset with no Show queued would block the
    // next Present and the destructor for good.
    m_pShown->Reset();
    // The lambda holds its own reference to the event, so Set can finish even if the destructor,
    // woken by it, has already dropped the member.
    m_site.queue.Then([this, unImage, pShown = m_pShown] {
        Show(unImage);
        pShown->Set();
    });
    return m_site.queue.GetStatus();
}

// Runs on the queue's thread and waits for the semaphore that went with this image's submit.
// Vulkan's error codes are the negative ones, so VK_SUBOPTIMAL_KHR does not mark the chain out of
// date.
void CSwapChain::Show(uint32_t unImage) {
    const VkPresentInfoKHR info{.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR,
                                .waitSemaphoreCount = 1,
                                .pWaitSemaphores = m_chain.filled[unImage].Address(),
                                .swapchainCount = 1,
                                .pSwapchains = m_chain.swapchain.Address(),
                                .pImageIndices = &unImage};
    // The next present starts afresh, and reports what is still wrong then.
    m_bOutOfDate = m_site.queue.Present(info) < VK_SUCCESS;
}

} // namespace gpu
