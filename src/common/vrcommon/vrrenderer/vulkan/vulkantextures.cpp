// How CVulkanVRRenderer makes, wraps, maps and destroys textures.

#include "vrcommon/vrrenderer/vulkan/vulkanformats.h"
#include "vrcommon/vrrenderer/vulkan/vulkanvrrenderer.h"
#include "vrcore/assert.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <bit>

using VulkanVRRenderer::Cast;
using VulkanVRRenderer::Image_t;

namespace {

// An image with none of these usages, such as a mappable one that is only copied, cannot have a
// view. CreateTexture then leaves the view null.
constexpr VkImageUsageFlags k_unViewUsages =
    VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
    VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT |
    VK_IMAGE_USAGE_FRAGMENT_DENSITY_MAP_BIT_EXT;

// Either flag settles three things at creation: linear tiling, the general layout and no sampled
// usage. A texture made without them cannot be mapped later.
bool IsMappable(const TextureFlags_t& flags) {
    return flags.bCPURead || flags.bCPUWrite;
}

// Returning nullptr_t lets a function that gives a raw pointer and one that gives a shared_ptr
// both log and return in one statement.
std::nullptr_t FailCreation(const char* pchReason) {
    LogWithLevel(LogLevel_Error, "CVulkanVRRenderer::CreateTexture - %s\n", pchReason);
    return nullptr;
}

// Asks about optimal tiling, so the answer says nothing about mappable images, which are linear.
bool CanHoldDepth(const CVulkanDevice& device, VkFormat eFormat) {
    VkFormatProperties properties;
    device->vkGetPhysicalDeviceFormatProperties(device.GetPhysicalDevice(), eFormat, &properties);
    return properties.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
}

/// A video texture is an image of bytes with its chroma behind it in memory; others need no more
/// than their image does.
VkDeviceSize GetMinMemorySize(const VRRenderer::TextureBase& texture) {
    // Widening before the product keeps it from overflowing 32 bits. For 1920x1080 there are
    // 2,073,600 pixels, so NV12 needs 3,110,400 bytes and P010 needs 6,220,800. Zero means that
    // the image's own requirement is enough.
    const VkDeviceSize ulPixels = VkDeviceSize{texture.unWidth} * texture.unHeight;
    const ETextureFormat eFormat = texture.createInfo.eFormat;
    return eFormat == TextureFormat_NV12   ? 3 * ulPixels / 2
           : eFormat == TextureFormat_P010 ? 3 * ulPixels
                                           : 0;
}

VkImageUsageFlags GetUsage(const TextureFlags_t& flags) {
    // Depth images get no transfer or sampled usage here, and the other flags are not looked at.
    // Whoever needs more asks through unExtraImageUsageFlags, which DescribeImage adds.
    if (flags.bDepthStencil)
        return VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;

    VkImageUsageFlags unUsage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // A mappable image goes without sampled usage, so unless another flag adds one of
    // k_unViewUsages it ends up without a view.
    if (!IsMappable(flags))
        unUsage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (flags.bRenderable)
        unUsage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (flags.bUnorderedAccess)
        unUsage |= VK_IMAGE_USAGE_STORAGE_BIT;
    if (flags.bFragmentDensityMap)
        unUsage |= VK_IMAGE_USAGE_FRAGMENT_DENSITY_MAP_BIT_EXT;
    return unUsage;
}

VkImageCreateInfo DescribeImage(const VRRenderer::TextureBase& texture) {
    const TextureCreateInfo& info = texture.createInfo;
    // A nonzero minimum size marks a video format, which is made as single bytes. The sample count
    // is rounded down to a power of two and capped at 64: 6 becomes 4 and 100 becomes 64. Zero
    // stays zero, and FitToDevice then refuses the image.
    VkImageCreateInfo image{
        .sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO,
        .flags = info.unExtraImageCreateFlags,
        .imageType = VK_IMAGE_TYPE_2D,
        .format =
            GetMinMemorySize(texture) ? VK_FORMAT_R8_UNORM : TextureFormatToVkFormat(info.eFormat),
        .extent = {texture.unWidth, texture.unHeight, 1},
        .mipLevels = info.unMipLevels,
        .arrayLayers = info.unArraySize,
        .samples = VkSampleCountFlagBits(std::bit_floor(std::min(info.unSampleCount, 64u))),
        .tiling = IsMappable(info.flags) ? VK_IMAGE_TILING_LINEAR : VK_IMAGE_TILING_OPTIMAL,
        .usage = GetUsage(info.flags) | info.unExtraImageUsageFlags};

    // Extended usage goes along with it so that the image may carry a usage that the format of a
    // view supports but its own format does not.
    if (info.flags.bMutableFormat)
        image.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT | VK_IMAGE_CREATE_EXTENDED_USAGE_BIT;
    // sRGB images cannot be storage. Whoever asked for sRGB can still make such a view.
    if (info.flags.bUnorderedAccess && image.format == VK_FORMAT_R8G8B8A8_SRGB) {
        // createInfo keeps the format that was asked for, while Image_t gets this one. CreateView
        // takes its format from Image_t, so the views made here are UNORM.
        image.format = VK_FORMAT_R8G8B8A8_UNORM;
        // Without this flag nobody could make the sRGB view, because a view's format would have to
        // equal the image's.
        image.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
    }
    return image;
}

/// Lowers the sample count to one that the device has. False when it cannot make the image at all,
/// which vkCreateImage must not be asked to find out.
bool FitToDevice(const CVulkanDevice& device, VkImageCreateInfo& image) {
    VkImageFormatProperties limits;
    // The limits hold for this exact mix of format, tiling, usage and flags, so the description
    // must be complete in these fields before this call.
    if (device->vkGetPhysicalDeviceImageFormatProperties(device.GetPhysicalDevice(), image.format,
                                                         image.imageType, image.tiling, image.usage,
                                                         image.flags, &limits) != VK_SUCCESS)
        return false;

    // The count is a power of two, so twice it less one masks it and all lower counts. Asked for
    // 8, the mask is 15; a device with 1 and 4 has the bits 5, and the highest bit left is 4. If
    // nothing is left the count is zero and the image is refused below.
    const uint32_t unUpToAsked = image.samples ? 2 * image.samples - 1 : 0;
    image.samples = VkSampleCountFlagBits(std::bit_floor(limits.sampleCounts & unUpToAsked));

    const auto isWithin = [](uint32_t unValue, uint32_t unMax) {
        return unValue >= 1 && unValue <= unMax;
    };
    // The longest chain halves the larger side down to 1: 1024x512 has a bit width of 11 and so at
    // most 11 levels.
    const uint32_t unFullChain = std::bit_width(std::max(image.extent.width, image.extent.height));
    // Vulkan allows a multisampled image one mip level. The lowered count decides, so an image
    // that fell to one sample may still have its mips.
    const uint32_t unMaxMips = image.samples > 1 ? 1 : std::min(limits.maxMipLevels, unFullChain);
    return image.samples != 0 && isWithin(image.extent.width, limits.maxExtent.width) &&
           isWithin(image.extent.height, limits.maxExtent.height) &&
           isWithin(image.arrayLayers, limits.maxArrayLayers) &&
           isWithin(image.mipLevels, unMaxMips);
}

// A failure at any step returns null, and the half-built Image_t releases what it already holds.
// The state map starts empty, so each layer and level counts as undefined and unowned until its
// first transition.
std::shared_ptr<Image_t> CreateImage(const CVulkanDevice& device, const VkImageCreateInfo& info,
                                     VkDeviceSize ulMinMemorySize, const char* pchName) {
    auto pImage = std::make_shared<Image_t>();
    pImage->ownedImage = device.Create(device->vkCreateImage, device->vkDestroyImage, info);
    pImage->image = pImage->ownedImage.get();
    if (!pImage->image)
        return FailCreation("Unable to create VkImage");

    // Image_t declares the memory before the image, so the image is destroyed first and never
    // outlives what it is bound to.
    pImage->memory = device.AllocateImageMemory(pImage->image, ulMinMemorySize,
                                                info.tiling == VK_IMAGE_TILING_LINEAR);
    if (!pImage->memory)
        return FailCreation("Unable to allocate memory");
    // The image begins at offset 0 of its own allocation. MapTexture relies on this when it adds
    // nothing but the subresource offset to the mapped address.
    if (device->vkBindImageMemory(device.Get(), pImage->image, pImage->memory.get(), 0) !=
        VK_SUCCESS)
        return FailCreation("Unable to bind memory");

    pImage->eFormat = info.format;
    pImage->extent = {info.extent.width, info.extent.height};
    pImage->bConcurrent = info.sharingMode == VK_SHARING_MODE_CONCURRENT;
    device.SetDebugName(VK_OBJECT_TYPE_IMAGE, pImage->image, pchName);
    device.SetDebugName(VK_OBJECT_TYPE_DEVICE_MEMORY, pImage->memory.get(), pchName);
    return pImage;
}

// The order of the tests matters: a density map wins over depth, and depth over mapping. A texture
// that is both renderable and mappable gets the general layout, and GetAttachmentLayout then draws
// into it there too.
VkImageLayout GetDefaultLayout(const TextureFlags_t& flags) {
    if (flags.bFragmentDensityMap)
        return VK_IMAGE_LAYOUT_FRAGMENT_DENSITY_MAP_OPTIMAL_EXT;
    if (flags.bDepthStencil)
        return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    // The host can only read and write an image in the general layout.
    if (IsMappable(flags))
        return VK_IMAGE_LAYOUT_GENERAL;
    return flags.bRenderable ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL
                             : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
}

/// A render target over an image that somebody else owns.
std::unique_ptr<VulkanVRRenderer::Texture> WrapImage(VkImage image, VkFormat eFormat,
                                                     VkExtent2D extent) {
    // The owning members of Image_t stay null, so destroying the wrapper leaves the image and its
    // memory alone. The view is also null until the caller makes or borrows one.
    auto pTexture = std::make_unique<VulkanVRRenderer::Texture>();
    pTexture->unWidth = extent.width;
    pTexture->unHeight = extent.height;
    pTexture->createInfo = {.eFormat = VkFormatToTextureFormat(eFormat),
                            .flags = {.bRenderable = true}};
    pTexture->pImage =
        std::make_shared<Image_t>(Image_t{.image = image, .eFormat = eFormat, .extent = extent});
    return pTexture;
}

} // namespace

// The view covers one level and one layer even if the texture spans more; uploads, clears and
// copies address the further layers through the image instead.
bool CVulkanVRRenderer::CreateView(VulkanTexture& texture, const char* pchName) const {
    const Image_t& image = *texture.pImage;
    // A view that a shader reads may name depth or stencil but not both, so depth stays.
    const VkImageAspectFlags unAspect =
        GetFormatAspects(image.eFormat) & ~VK_IMAGE_ASPECT_STENCIL_BIT;
    texture.ownedView = m_device.Create(
        m_device->vkCreateImageView, m_device->vkDestroyImageView,
        {.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO,
         .image = image.image,
         .viewType = VK_IMAGE_VIEW_TYPE_2D,
         .format = image.eFormat,
         .subresourceRange = {unAspect, texture.unMipLevel, 1, texture.unFirstLayer, 1}});
    texture.view = texture.ownedView.get();
    m_device.SetDebugName(VK_OBJECT_TYPE_IMAGE_VIEW, texture.view, pchName);
    return texture.view;
}

// Takes the texture by mutable reference because it may replace the format in createInfo. Callers
// that read the format afterwards see the one really used.
VkImageCreateInfo CVulkanVRRenderer::DescribeTextureImage(VulkanTexture& texture) const {
    TextureCreateInfo& info = texture.createInfo;
    // Devices need not support D24S8, but Vulkan requires them to support at least one of this
    // format and D32S8 as a depth attachment.
    if (info.eFormat == TextureFormat_D24S8 && !CanHoldDepth(m_device, VK_FORMAT_D24_UNORM_S8_UINT))
        info.eFormat = TextureFormat_D32_Float_S8;
    VkImageCreateInfo image = DescribeImage(texture);
    VR_ASSERT_MSG(!info.flags.bDepthStencil || IsDepthFormat(image.format),
                  "IsDepthFormat(eVkFormat)");
    return image;
}

// Runs the same description and checks as CreateTexture on a scratch texture, so no Vulkan object
// is made and the caller's info stays unchanged. True does not promise that memory can be
// allocated.
bool CVulkanVRRenderer::CanCreateTexture(uint32_t unWidth, uint32_t unHeight,
                                         const TextureCreateInfo& info) const {
    VulkanTexture texture;
    texture.unWidth = unWidth;
    texture.unHeight = unHeight;
    texture.createInfo = info;
    VkImageCreateInfo image = DescribeTextureImage(texture);
    return !info.flags.bShareable && FitToDevice(m_device, image);
}

// Describes the image, fits it to the device, creates it with its memory and last adds the view.
// Until the final release the unique_ptr owns everything, so an early return leaks nothing. The
// caller receives one reference and gives it back through DestroyTexture. A null pCreateInfo means
// the default settings.
IVRRenderer::Texture* CVulkanVRRenderer::CreateTexture(uint32_t unWidth, uint32_t unHeight,
                                                       const TextureCreateInfo* pCreateInfo) {
    auto pTexture = std::make_unique<VulkanTexture>();
    pTexture->unWidth = unWidth;
    pTexture->unHeight = unHeight;
    TextureCreateInfo& info = pTexture->createInfo;
    if (pCreateInfo)
        info = *pCreateInfo;
    if (info.flags.bShareable)
        return FailCreation("Failed to allocate shared resource");

    VkImageCreateInfo image = DescribeTextureImage(*pTexture);
    // The image description merely points at this array, so it must stay in scope until
    // CreateImage has run.
    const uint32_t families[] = {m_queues.GetData(Queue_Graphics).unQueueFamily,
                                 m_queues.GetData(Queue_Compute).unQueueFamily};
    // Concurrent sharing needs at least two different families. If both queues come from one
    // family the image stays exclusive, which needs no handover within that family.
    if (info.flags.bConcurrentQueues && families[0] != families[1]) {
        image.sharingMode = VK_SHARING_MODE_CONCURRENT;
        image.queueFamilyIndexCount = std::size(families);
        image.pQueueFamilyIndices = families;
    }
    if (!FitToDevice(m_device, image))
        return FailCreation("Unable to create VkImage");
    // Writes back what the device granted, say 4 for a requested 8. CanUpload, ResolveTexture and
    // CopyTextureRegion decide by this number.
    info.unSampleCount = image.samples;

    pTexture->pImage = CreateImage(m_device, image, GetMinMemorySize(*pTexture), info.pchDebugName);
    if (!pTexture->pImage)
        return nullptr;
    pTexture->unLayerCount = info.unArraySize;
    pTexture->eDefaultLayout = GetDefaultLayout(info.flags);

    // The string must outlive the CreateView call below. An unnamed texture passes null there
    // rather than this empty string.
    const std::string sViewName =
        info.pchDebugName ? FormatString("%s View", info.pchDebugName) : "";
    // Images that are merely copied or mapped skip this and keep a null view, which makes
    // CreateSubresourceTexture refuse them later.
    if ((image.usage & k_unViewUsages) &&
        !CreateView(*pTexture, info.pchDebugName ? sViewName.c_str() : nullptr))
        return FailCreation("Unable to create image view");
    return pTexture.release();
}

// The result shares Image_t with its source, so the image lives until the last of these textures
// is gone. They also share the layout states, which are keyed by absolute layer and level: a
// transition through one texture is seen by the others. The view and the reference count are its
// own.
IVRRenderer::Texture* CVulkanVRRenderer::CreateSubresourceTexture(const VulkanTexture& source,
                                                                  uint32_t unMipLevel,
                                                                  uint32_t unFirstLayer,
                                                                  uint32_t unLayerCount,
                                                                  const std::string& sName) const {
    // Level and layer are absolute numbers within the image. createInfo is copied unchanged into
    // each result, so a texture made from another subresource texture is still checked against the
    // whole image.
    if (!source.view || unMipLevel >= source.createInfo.unMipLevels ||
        unFirstLayer >= source.createInfo.unArraySize)
        return nullptr;

    auto pTexture = std::make_unique<VulkanTexture>();
    pTexture->createInfo = source.createInfo;
    pTexture->pImage = source.pImage;
    pTexture->unMipLevel = unMipLevel;
    pTexture->unFirstLayer = unFirstLayer;
    pTexture->unLayerCount = unLayerCount;
    // GetExtent reads pImage and unMipLevel, so both have to be set before this.
    pTexture->unWidth = pTexture->GetExtent().width;
    pTexture->unHeight = pTexture->GetExtent().height;
    pTexture->eDefaultLayout = source.eDefaultLayout;
    pTexture->eSampledLayout = source.eSampledLayout;
    return CreateView(*pTexture, sName.c_str()) ? pTexture.release() : nullptr;
}

// Keeps the source's range of layers and changes the level. The caller owns the new texture and
// destroys it separately from the source.
IVRRenderer::Texture* CVulkanVRRenderer::GetTextureLOD(Texture* pTexture, uint32_t unMipLevel) {
    const VulkanTexture* pSource = Cast(pTexture);
    if (!pSource)
        return nullptr;
    Texture* pLevel =
        CreateSubresourceTexture(*pSource, unMipLevel, pSource->unFirstLayer, pSource->unLayerCount,
                                 FormatString("ImageViewLOD%d", unMipLevel));
    if (!pLevel)
        LogWithLevel(LogLevel_Error, "%s: failed to create lod%d image view",
                     "CVulkanVRRenderer::GetTextureLOD", unMipLevel);
    return pLevel;
}

// Here unLayer counts from the image's first layer, not from the source's unFirstLayer, and the
// result spans that single layer.
IVRRenderer::Texture* CVulkanVRRenderer::GetTextureLODLayer(Texture* pTexture, uint32_t unMipLevel,
                                                            uint32_t unLayer) {
    const VulkanTexture* pSource = Cast(pTexture);
    if (!pSource)
        return nullptr;
    Texture* pLayer = CreateSubresourceTexture(
        *pSource, unMipLevel, unLayer, 1, FormatString("ImageView%d[%d]", unMipLevel, unLayer));
    if (!pLayer)
        LogWithLevel(LogLevel_Error, "%s: failed to create image view for mip=%d(%d) layer=%d(%d)",
                     "CVulkanVRRenderer::GetTextureLODLayer", unMipLevel,
                     pSource->createInfo.unMipLevels, unLayer, pSource->createInfo.unArraySize);
    return pLayer;
}

// Gives one shared wrapper for the same native texture, level and slice. The cache holds a
// reference of its own, so each successful import calls for one DestroyTexture, after which the
// wrapper stays cached for the next import.
IVRRenderer::Texture* CVulkanVRRenderer::ImportTextureFromNativeTexture(void* pNativeTexture,
                                                                        vr::EColorSpace,
                                                                        uint32_t unMipLevel,
                                                                        uint32_t unArraySlice) {
    if (!pNativeTexture) {
        VR_ASSERT_FAILED("nativeTexture != nullptr");
        return nullptr;
    }
    const auto& native = *static_cast<const NativeVulkanTexture_t*>(pNativeTexture);
    const WrapperKey_t key{native, unMipLevel, unArraySlice};

    auto it = m_wrappers.find(key);
    if (it == m_wrappers.end()) {
        auto pTexture = WrapImage(native.image, native.eFormat, {native.unWidth, native.unHeight});
        pTexture->bWrapsNativeImage = true;
        pTexture->unMipLevel = unMipLevel;
        pTexture->unFirstLayer = unArraySlice;
        // Uploads end with a transition to the default layout, and Vulkan permits no transition to
        // undefined, so another layout has to stand in.
        pTexture->eDefaultLayout = native.eLayout != VK_IMAGE_LAYOUT_UNDEFINED
                                       ? native.eLayout
                                       : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // An image that its owner keeps in the general layout is sampled there as well, instead of
        // being moved to the read-only layout.
        if (native.eLayout == VK_IMAGE_LAYOUT_GENERAL)
            pTexture->eSampledLayout = VK_IMAGE_LAYOUT_GENERAL;
        // A wrapper whose view failed is not cached, so the next import tries again.
        if (!CreateView(*pTexture, nullptr))
            return nullptr;
        it = m_wrappers.emplace(key, std::move(pTexture)).first;
    }

    // While only the cache held it, the image was its owner's to change.
    VulkanTexture& texture = *it->second;
    // The first import raises the count from 1 to 2 and takes over the caller's layout. A second
    // raises it to 3 and must leave the state alone, since commands recorded here may have moved
    // the image on. Once the count is back at 1, the next import sets the state afresh.
    if (texture.nReferences++ == 1)
        texture.GetState() = {native.eLayout, m_queues.GetData(Queue_Graphics).unQueueFamily};
    return &texture;
}

IVRRenderer::Texture* CVulkanVRRenderer::ImportTextureFromSharedHandle(uint64_t ulSharedHandle,
                                                                       vr::EColorSpace, uint32_t,
                                                                       uint32_t, const char*) {
    // Zero means no handle and gives null without a log entry.
    if (ulSharedHandle != 0)
        LogWithLevel(LogLevel_Error, "VulkanVRRenderer::ImportTextureFromSharedHandle - Failed to "
                                     "allocate shared texture.\n");
    return nullptr;
}

// The pointer carries an output number, not an address. The first call for an output acquires its
// next image, and further calls return the same texture until FinishOutputs empties the map.
IVRRenderer::Texture* CVulkanVRRenderer::ImportTextureFromNativeRenderTarget(void* pOutputIndex) {
    const auto nOutput = int32_t(reinterpret_cast<intptr_t>(pOutputIndex));
    if (!m_pOutputProvider || nOutput <= 0)
        return nullptr;
    if (!m_acquiredOutputs.contains(nOutput) && !AcquireOutput(nOutput))
        return nullptr;
    return m_acquiredOutputs[nOutput];
}

// Sets up two semaphores: the provider signals the first when the image is available, and the
// submission that finishes the image signals the second.
bool CVulkanVRRenderer::AcquireOutput(int32_t nOutput) {
    using Semaphore = std::unique_ptr<VulkanVRRenderer::GPUSemaphore>;
    Semaphore pAcquired(Cast(CreateGPUSemaphore(false, nullptr, false)));
    Semaphore pDrawn(Cast(CreateGPUSemaphore(false, nullptr, false)));
    CVulkanCommandRing* pRing = m_queues.GetRing(Queue_Graphics);
    // Acquiring comes last in this condition, so no image is taken from the provider when a
    // semaphore or the ring is lacking.
    if (!pAcquired || !pDrawn || !pRing ||
        !m_pOutputProvider->AcquireNextImage(nOutput, pAcquired->semaphore.get()))
        return false;

    // The semaphore must live until the submission that waits for it is done.
    if (!pRing->GetOpenCommandBuffer())
        pRing->Begin();
    // Waiting at all stages keeps each command of that submission from starting before the image
    // is available.
    pRing->AddWait(pAcquired->semaphore.get(), VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    m_queues.DeferDestroy(std::move(pAcquired));

    VulkanTexture& texture = GetOutputTexture(nOutput);
    // The semaphore from this image's previous frame may still be in use, so it is handed over for
    // later destruction. On the image's first frame there is none and the exchange yields null.
    m_queues.DeferDestroy(std::exchange(texture.pPresentSemaphore, std::move(pDrawn)));
    // This pointer does not own the texture; m_outputTextures does. DestroyOutputTextures
    // therefore has to drop it from both.
    m_acquiredOutputs[nOutput] = &texture;
    return true;
}

// Keeps one texture for each image handle of the provider, so views, layout states and semaphores
// carry over when the same image comes round again.
CVulkanVRRenderer::VulkanTexture& CVulkanVRRenderer::GetOutputTexture(int32_t nOutput) {
    const IVulkanOutputProvider::Image_t current = m_pOutputProvider->GetCurrentImage(nOutput);
    std::unique_ptr<VulkanTexture>& pTexture = m_outputTextures[current.ulHandle];
    if (pTexture)
        return *pTexture;

    pTexture = WrapImage(current.image, current.eFormat, current.extent);
    // Marks the image as usable by both queues without an ownership transfer.
    pTexture->pImage->bConcurrent = true;
    pTexture->createInfo.flags.bUnorderedAccess = true;
    // The view belongs to the provider. ownedView stays null, so destroying the texture does not
    // destroy the view.
    pTexture->view = current.view;
    pTexture->nOutputIndex = nOutput;
    // Without a compute queue the image rests in the general layout, and GetAttachmentLayout then
    // has draws use that layout too.
    pTexture->eDefaultLayout = m_queues.HasComputeQueue() ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL
                                                          : VK_IMAGE_LAYOUT_GENERAL;
    m_device.SetDebugName(VK_OBJECT_TYPE_IMAGE, current.image, "SwapChainImage");
    m_device.SetDebugName(VK_OBJECT_TYPE_IMAGE_VIEW, current.view, "SwapChainImageView");
    return *pTexture;
}

void CVulkanVRRenderer::FinishOutputs() {
    // The map is emptied before the loop, so the next import of an output acquires a new image.
    for (const auto& [nOutput, pTexture] : std::exchange(m_acquiredOutputs, {})) {
        SetActiveQueue(m_queues.GetCurrent());
        // An image that was cleared but not drawn to still has its clear pending. It must be
        // recorded before the image goes to the present layout.
        ApplyPendingClear(*pTexture);
        m_queues.Transition(*pTexture, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
        m_queues.GetRing(m_queues.GetCurrent())
            ->AddSignal(pTexture->pPresentSemaphore->semaphore.get());
    }
}

void CVulkanVRRenderer::DestroyOutputTextures(int32_t nOutput) {
    // This must go first, because the map holds a bare pointer to a texture that is retired below.
    m_acquiredOutputs.erase(nOutput);
    for (auto& [ulHandle, pTexture] : m_outputTextures) {
        if (pTexture->nOutputIndex == nOutput)
            Retire(std::move(pTexture));
    }
    // Retiring leaves null entries behind. They are erased here because erasing inside the loop
    // would invalidate its iterator.
    std::erase_if(m_outputTextures, [](const auto& entry) { return !entry.second; });
}

// Clears the caller's pointer even if the texture lives on. What happens at the last reference
// depends on who owns the texture: the output map, the wrapper cache or the caller.
void CVulkanVRRenderer::DestroyTexture(Texture*& pTexture) {
    VulkanTexture* pVulkan = Cast(std::exchange(pTexture, nullptr));
    // The primary output is tested before the count is lowered, so its texture keeps its reference
    // however often this is called.
    if (!pVulkan || pVulkan->nOutputIndex == IVulkanOutputProvider::k_nPrimaryOutput ||
        --pVulkan->nReferences > 0)
        return;

    // Retires the textures of all images of that output, not just the one passed in.
    if (pVulkan->nOutputIndex != 0) {
        DestroyOutputTextures(pVulkan->nOutputIndex);
    } else if (pVulkan->bWrapsNativeImage) {
        // The count reaches zero here when the cache's own reference is given up too: import once
        // and destroy twice goes 1, 2, 1, 0. The texture does not store its key, hence the search
        // by address. extract takes the entry out without destroying the texture.
        const auto it = std::ranges::find_if(
            m_wrappers, [&](const auto& entry) { return entry.second.get() == pVulkan; });
        Retire(std::move(m_wrappers.extract(it).mapped()));
    } else {
        Retire(std::unique_ptr<VulkanTexture>(pVulkan));
    }
}

// Both caches must forget the texture while its view still exists, as Vulkan may give the same
// handle value to a later view. Destruction is deferred because recorded or running commands may
// still use the image.
void CVulkanVRRenderer::Retire(std::unique_ptr<VulkanTexture> pTexture) {
    m_renderTargets.Forget(*pTexture);
    m_pipelines.Forget(pTexture->view);
    m_queues.DeferDestroy(std::move(pTexture));
}

bool CVulkanVRRenderer::MapTexture(Texture* pTexture, uint32_t unMapArgument, void** ppData,
                                   uint32_t* punRowPitch) {
    const auto fail = [](const std::string& sReason) {
        LogWithLevel(LogLevel_Error, "CVulkanVRRenderer::MapTexture - %s\n", sReason.c_str());
        return false;
    };
    VulkanTexture* pVulkan = Cast(pTexture);
    if (!pVulkan || !ppData || !punRowPitch)
        return fail("bad parameter");
    *ppData = nullptr;
    if (!IsMappable(pVulkan->createInfo.flags))
        return fail("attempted to map non-mappable image");
    if (pVulkan->unMapArgument)
        return fail("image is already mapped");

    const Image_t& image = *pVulkan->pImage;
    void* pMemory = nullptr;
    const VkResult eResult =
        m_device->vkMapMemory(m_device.Get(), image.memory.get(), 0, VK_WHOLE_SIZE, 0, &pMemory);
    if (eResult != VK_SUCCESS)
        return fail(FormatString("vkMapMemory failed with error %d", eResult));

    // The level and layer left out here are zero, so this is the layout of the first level of the
    // first layer. The query accepts a single aspect, hence no stencil.
    const VkImageSubresource subresource{GetFormatAspects(image.eFormat) &
                                         ~VK_IMAGE_ASPECT_STENCIL_BIT};
    VkSubresourceLayout layout;
    m_device->vkGetImageSubresourceLayout(m_device.Get(), image.image, &subresource, &layout);
    // The optional doubles as the mark of being mapped, so an argument of 0 counts as mapped too.
    // The row pitch handed out comes from the driver and may exceed the width in bytes, so callers
    // must step rows by it.
    pVulkan->unMapArgument = unMapArgument;
    *ppData = static_cast<std::byte*>(pMemory) + layout.offset;
    *punRowPitch = layout.rowPitch;
    return true;
}

bool CVulkanVRRenderer::UnmapTexture(Texture* pTexture, void** ppData) {
    VulkanTexture* pVulkan = Cast(pTexture);
    if (!pVulkan || !pVulkan->unMapArgument) {
        LogWithLevel(LogLevel_Error, "CVulkanVRRenderer::UnmapTexture - bad parameter\n");
        return false;
    }

    const VkDeviceMemory memory = pVulkan->pImage->memory.get();
    // An argument of 0 at mapping time means no flush; any other value flushes. The exchange also
    // marks the texture as unmapped. Flushing has to precede vkUnmapMemory, since it works on
    // mapped memory.
    if (std::exchange(pVulkan->unMapArgument, std::nullopt) != 0u)
        m_device.FlushMappedMemory(memory);
    m_device->vkUnmapMemory(m_device.Get(), memory);
    // A null ppData does not stop the unmapping. The log warns that the caller's own pointer is
    // now stale.
    if (ppData)
        *ppData = nullptr;
    else
        LogWithLevel(LogLevel_Error, "CVulkanVRRenderer::UnampTexture: dangling data pointer\n");
    return true;
}

// Gives the VkImage handle itself, not the NativeVulkanTexture_t that
// ImportTextureFromNativeTexture expects.
void* CVulkanVRRenderer::GetNativeTexture(Texture* pTexture) {
    const VulkanTexture* pVulkan = Cast(pTexture);
    return pVulkan ? pVulkan->pImage->image : nullptr;
}

// sRGB formats are converted by the hardware when read, so they need nothing more. Float formats
// count as linear under ColorSpace_Auto and need conversion if the caller names another non-linear
// space. Remaining formats, such as 8-bit UNORM, need it even under ColorSpace_Auto.
bool CVulkanVRRenderer::TextureRequiresGammaConversion(Texture* pTexture,
                                                       vr::EColorSpace eColorSpace) {
    if (!pTexture || eColorSpace == vr::ColorSpace_Linear)
        return false;

    switch (pTexture->createInfo.eFormat) {
    case TextureFormat_R8G8B8A8_SRGB:
    case TextureFormat_B8G8R8A8_SRGB:
    case TextureFormat_A8B8G8R8_SRGB:
    case TextureFormat_BC7_SRGB:
        return false;
    case TextureFormat_R16G16B16A16_Float:
    case TextureFormat_R32G32B32_Float:
    case TextureFormat_R32G32B32A32_Float:
        return eColorSpace != vr::ColorSpace_Auto;
    default:
        return true;
    }
}
