/*
 * Makes a VkImage with its memory, and records the barriers and clears that bring it to its
 * resting layout. Construction only notes the parameters: Init must succeed before views are made
 * or commands recorded. Barriers are described by the use before and the use after, from which
 * GetLayout and GetImageAccess derive what Vulkan is told. Views collect in a list that lives as
 * long as the image.
 */
#include "gpu/vulkan/image.h"

#include "gpu/vulkan/formats.h"

#include <algorithm>

namespace gpu {
namespace {

// Counts up before use, so ids begin at 1 and zero stays free for an empty range. It is atomic so
// that images made on two threads at once get different ids.
std::atomic<uint64_t> g_ulImageCount = 0;

// Relies on Vulkan numbering the BC formats in one unbroken run.
bool IsCompressed(VkFormat format) {
    return format >= VK_FORMAT_BC1_RGB_UNORM_BLOCK && format <= VK_FORMAT_BC7_SRGB_BLOCK;
}

} // namespace

VkResult CreateVkImage(PFN_vkCreateImage pfnCreate, VkDevice device,
                       const ImageParameters_t& parameters, bool bShared,
                       std::span<const VkFormat> viewFormats, VkImage* pImage) {
    const VkExternalMemoryImageCreateInfo external{
        VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_IMAGE_CREATE_INFO, nullptr, k_sharedMemoryType};
    const VkImageFormatListCreateInfo list{VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO, nullptr,
                                           static_cast<uint32_t>(viewFormats.size()),
                                           viewFormats.data()};
    // Fields left out are zero, which Vulkan reads as optimal tiling, exclusive sharing and an
    // undefined first layout.
    const VkImageCreateInfo info{.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO,
                                 .pNext = bShared ? static_cast<const void*>(&external) : &list,
                                 .flags = parameters.flags,
                                 .imageType = VK_IMAGE_TYPE_2D,
                                 .format = parameters.format,
                                 .extent = {parameters.extent.width, parameters.extent.height, 1},
                                 .mipLevels = parameters.unMipLevels,
                                 .arrayLayers = parameters.unArrayLayers,
                                 .samples = parameters.samples,
                                 .usage = parameters.usage};
    return pfnCreate(device, &info, nullptr, pImage);
}

CImage::CImage(const CLogicalDevice& vk, EPlacement ePlacement, const ImageParameters_t& parameters,
               EUse eRestsAs)
    : CStorage(vk, ePlacement), m_ulId(++g_ulImageCount), m_parameters(parameters),
      m_aspects(GetAspects(parameters.format)), m_eRestsAs(eRestsAs) {}

EResult CImage::Init(std::span<const VkFormat> viewFormats, const ExternalMemory_t* pImport) {
    GPU_TRY(Check(CreateVkImage(m_vk.vkCreateImage, m_vk, m_parameters, IsShared(), viewFormats,
                                m_image.Put(m_vk)),
                  "vkCreateImage"));
    // The needs are known only once the image exists, and the memory must be bound before a view
    // is made or a command uses the image.
    VkMemoryRequirements needs;
    m_vk.vkGetImageMemoryRequirements(m_vk, m_image, &needs);
    GPU_TRY(Allocate(needs, m_image, VK_NULL_HANDLE, pImport));
    return Check(m_vk.vkBindImageMemory(m_vk, m_image, m_memory, 0), "vkBindImageMemory");
}

// Halves the size for each mip but stops at 1: a 256 by 4 image has a mip 3 of 32 by 1.
VkExtent2D CImage::GetExtent(uint32_t unMip) const {
    return {std::max(m_parameters.extent.width >> unMip, 1u),
            std::max(m_parameters.extent.height >> unMip, 1u)};
}

ImageRange_t CImage::GetRange(uint32_t unMip, uint32_t unLayer) {
    return {this, m_ulId, m_parameters.format, unMip, 1, unLayer, 1};
}

VkImageMemoryBarrier CImage::MakeBarrier(EUse eBefore, EUse eAfter, uint32_t unMip,
                                         uint32_t unLayer) const {
    const Access_t after = GetImageAccess(eAfter);
    // Only writes go in the source mask, since earlier reads leave nothing to make visible.
    // Waiting for those reads is up to the stages, which the caller gives.
    return {.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER,
            .srcAccessMask = GetImageAccess(eBefore).writes,
            .dstAccessMask = after.reads | after.writes,
            .oldLayout = GetLayout(eBefore),
            .newLayout = GetLayout(eAfter),
            .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
            .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
            .image = m_image,
            .subresourceRange = {m_aspects, unMip, 1, unLayer, 1}};
}

VkImageView CImage::GetView(const ViewKey_t& key) {
    for (const auto& [known, view] : m_views) {
        if (known == key)
            return view;
    }
    // A shader may read only one aspect of a depth image through a view, so a sampled view takes
    // depth alone. A target view takes stencil too where there is any.
    const bool bSampledDepth = IsDepth() && key.usage == VK_IMAGE_USAGE_SAMPLED_BIT;
    // Narrows the view to the usage in its key, as the view's format may not support all that the
    // image was made for.
    const VkImageViewUsageCreateInfo usage{VK_STRUCTURE_TYPE_IMAGE_VIEW_USAGE_CREATE_INFO, nullptr,
                                           key.usage};
    const VkImageViewCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO,
        .pNext = &usage,
        .image = m_image,
        .viewType = key.bArray ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D,
        .format = key.range.format,
        .components = {.a = key.bOpaque ? VK_COMPONENT_SWIZZLE_ONE : VK_COMPONENT_SWIZZLE_IDENTITY},
        .subresourceRange = {bSampledDepth ? VkImageAspectFlags{VK_IMAGE_ASPECT_DEPTH_BIT}
                                           : m_aspects,
                             key.range.unFirstMip, key.range.unMipCount, key.range.unFirstLayer,
                             key.bArray ? key.range.unLayerCount : 1}};
    // A view that cannot be made is not kept, so the next call tries again. The caller must cope
    // with the null handle.
    CUniqueImageView view;
    if (GPU_CREATE(m_vk, vkCreateImageView, info, view) != EResult::Ok)
        return VK_NULL_HANDLE;
    return m_views.emplace_back(key, std::move(view)).second;
}

void CImage::RecordInitialization(VkCommandBuffer commands) const {
    const VkImageSubresourceRange all{m_aspects, 0, m_parameters.unMipLevels, 0,
                                      m_parameters.unArrayLayers};
    const auto transition = [&](EUse eBefore, EUse eAfter) {
        // MakeBarrier covers one mip and layer, so the range is widened to the whole image.
        // Leaving Rest names an undefined old layout, because a new image is not yet in its
        // resting layout and its contents may be dropped.
        VkImageMemoryBarrier barrier = MakeBarrier(eBefore, eAfter, 0, 0);
        barrier.subresourceRange = all;
        if (eBefore == EUse::Rest)
            barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        m_vk.vkCmdPipelineBarrier(commands, GetImageAccess(eBefore).stages,
                                  GetImageAccess(eAfter).stages, 0, 0, nullptr, 0, nullptr, 1,
                                  &barrier);
    };
    transition(EUse::Rest, EUse::CopyDestination);
    RecordZeros(commands, all);
    transition(EUse::CopyDestination, EUse::Rest);
}

void CImage::RecordZeros(VkCommandBuffer commands, const VkImageSubresourceRange& all) const {
    const VkImageLayout layout = GetLayout(EUse::CopyDestination);
    const VkClearValue zero{};
    // Vulkan allows no colour clear of a compressed image, so such an image goes through both
    // transitions without being written.
    if (IsDepth())
        m_vk.vkCmdClearDepthStencilImage(commands, m_image, layout, &zero.depthStencil, 1, &all);
    else if (!IsCompressed(m_parameters.format))
        m_vk.vkCmdClearColorImage(commands, m_image, layout, &zero.color, 1, &all);
}

void CImage::RecordOwnership(VkCommandBuffer commands, EOwnership eChange) const {
    // All stages stand on both sides because nothing here tells which work comes before or after.
    const auto barrier = MakeOwnershipBarrier(eChange, m_vk.GetAdapter().unQueueFamily, m_image,
                                              m_parameters.format);
    m_vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                              VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0, nullptr, 1,
                              &barrier);
}

} // namespace gpu
