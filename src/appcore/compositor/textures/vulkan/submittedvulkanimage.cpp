/*
 * Copies an application's Vulkan colour image, and its depth image if there is a usable one, into
 * shared textures. The constructor turns the submitted structures into a description. Import opens
 * an element's textures on the application's device and leaves the images in pImport, where CopyTo
 * finds them. CopyTo then records one command buffer that takes the images over, changes their
 * layout, resolves or copies, and undoes the first two steps. PrepareDevice must have returned
 * Done before that, since Import and CopyTo count on the device data being there.
 */
#include "appcore/compositor/textures/vulkan/submittedvulkanimage.h"

#include "tandril/system.h"
#include "vrcommon/vrrenderer/vulkan/vulkanformats.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"

#include <algorithm>

// Import stores this in an element's pImport and CopyTo casts it back, so an element given to
// CopyTo must have come through Import here.
struct CSubmittedVulkanImage::Images_t : ITextureImport {
    std::shared_ptr<CImportedImage> pColor;
    // Null without depth or when its import failed; the copy then leaves depth out.
    std::shared_ptr<CImportedImage> pDepth;
    /// A resolve cannot change the format, so one from plain to sRGB goes through this image.
    std::shared_ptr<CImportedImage> pResolved;
};

namespace {

using Images = std::span<const std::shared_ptr<CImportedImage>>;

/// One layer of an image, and a corner in it.
struct Corner_t {
    VkImage image;
    VkImageLayout layout;
    VkImageSubresourceLayers layer;
    VkOffset3D offset{};
};

// No barrier here moves the application's image, so the layout named must be the one it was left
// in.
Corner_t GetCorner(const vr::VulkanTextureData_t& image, VkImageAspectFlags aspect,
                   uint32_t unLayer) {
    return {reinterpret_cast<VkImage>(image.ulImage),
            VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
            {aspect, 0, unLayer, 1}};
}

// A layer past the end becomes the last one: layer 1 of a one-layer texture gives min(1, 0) = 0,
// while with two layers it stays 1.
Corner_t GetCorner(const CImportedImage& image, VkImageAspectFlags aspect, uint32_t unLayer) {
    return {image.Get(),
            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
            {aspect, 0, std::min(unLayer, image.GetDesc().unArraySize - 1), 1}};
}

// VkImageCopy and VkImageResolve have the same five members in the same order, and their commands
// take the same parameters, so one body serves both. TRegion must match the command, or the call
// does not compile.
template <class TRegion, class TCommand>
void Transfer(TCommand command, VkCommandBuffer commands, const Corner_t& from, const Corner_t& to,
              TextureSize_t size) {
    const TRegion region{
        from.layer, from.offset, to.layer, to.offset, {size.unWidth, size.unHeight, 1}};
    command(commands, from.image, from.layout, to.image, to.layout, 1, &region);
}

// Takes the images over for this queue family, or gives them back, in one barrier call. The array
// holds three, the most that CopyTo collects (colour, depth, resolve image); a fourth would need a
// larger array, as the transform checks no bound.
void ChangeOwnership(const CVulkanDeviceData& device, VkCommandBuffer commands, Images images,
                     gpu::EOwnership eChange) {
    std::array<VkImageMemoryBarrier, 3> barriers;
    std::ranges::transform(images, barriers.begin(), [&](const auto& pImage) {
        return gpu::MakeOwnershipBarrier(eChange, device.GetHandles().unQueueFamilyIndex,
                                         pImage->Get(), pImage->GetFormat());
    });
    // The application need not have made its last writes visible to a copy.
    const VkMemoryBarrier written{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr,
                                  VK_ACCESS_MEMORY_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT};
    // The comparison is the count of memory barriers: 1 on acquire, 0 on release.
    device->vkCmdPipelineBarrier(
        commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0,
        eChange == gpu::EOwnership::Acquire, &written, 0, nullptr, images.size(), barriers.data());
}

// This also orders the transfers around it: a resolve has finished, and its result is visible,
// before the next copy reads it.
void ChangeLayout(const CVulkanDeviceData& device, VkCommandBuffer commands,
                  const CImportedImage& image, VkImageLayout eFrom, VkImageLayout eTo) {
    constexpr VkAccessFlags k_transfers =
        VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    // Only the subresource range comes from the ownership barrier, so both kinds of barrier cover
    // the same part of an image. The other values passed for it are discarded.
    const VkImageMemoryBarrier barrier{
        .sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER,
        .srcAccessMask = k_transfers,
        .dstAccessMask = k_transfers,
        .oldLayout = eFrom,
        .newLayout = eTo,
        .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
        .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
        .image = image.Get(),
        .subresourceRange =
            gpu::MakeOwnershipBarrier(gpu::EOwnership::Acquire, 0, image.Get(), image.GetFormat())
                .subresourceRange};
    device->vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                 VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1,
                                 &barrier);
}

// A sample count of 0 is read as 1, so an unset count still matches a single-sampled texture in
// Import.
gpu::TextureDesc_t Describe(const vr::VulkanTextureData_t& image) {
    return {.unWidth = image.unWidth,
            .unHeight = image.unHeight,
            .eFormat = VkFormatToDXGIFormat(VkFormat(image.unFormat)),
            .unSampleCount = std::max(image.unSampleCount, 1u)};
}

} // namespace

// The submitted structures are referred to, not copied, so they must outlive this object, and
// pHandle must not be null.
CSubmittedVulkanImage::CSubmittedVulkanImage(const SharedTextureParams& params,
                                             CVulkanInterop& interop, gpu::IDevice& sharingDevice,
                                             vr::IVRSystem& system)
    : CSubmittedTexture(params), m_interop(interop), m_system(system),
      m_color(*static_cast<const vr::VulkanTextureData_t*>(params.pTexture->pHandle)),
      m_pDepth(static_cast<const vr::VulkanTextureData_t*>(GetDepthHandle())) {
    // Depth without an image, or in a format that is not a depth format, counts as no depth; the
    // colour is still shared.
    if (m_pDepth && (!m_pDepth->ulImage || !IsDepthFormat(VkFormat(m_pDepth->unFormat))))
        m_pDepth = nullptr;

    const gpu::TextureDesc_t desc = Describe(m_color);
    // With depth there is no cropping: the depth copy takes its whole image from corner 0, 0, and
    // a cropped colour image would no longer line up with it.
    m_description = {.pDevice = &sharingDevice,
                     .pOwner = m_color.pQueue,
                     .size = GetSize(desc),
                     .eFormat = desc.eFormat,
                     .eSharedFormat =
                         GetSharedTextureFormat(desc.eFormat, params.pTexture->eColorSpace),
                     .depth = m_pDepth ? Describe(*m_pDepth) : gpu::TextureDesc_t{},
                     .bCrops = !m_pDepth};
}

std::string CSubmittedVulkanImage::GetName() const {
    return FormatString("Vulkan, %d", m_params.nEye);
}

CVulkanDeviceData* CSubmittedVulkanImage::GetDeviceData() const {
    return m_interop.GetVulkanDeviceData({m_color.pInstance, m_color.pPhysicalDevice,
                                          m_color.pDevice, m_color.pQueue,
                                          m_color.unQueueFamilyIndex},
                                         m_description.pDevice);
}

// Physical device handles belong to an instance, so the question is put for the application's own
// instance; only then can the two handles be compared.
EPrepareResult CSubmittedVulkanImage::PrepareDevice() {
    uint64_t ulOutputDevice = 0;
    m_system.GetOutputDevice(&ulOutputDevice, vr::TextureType_Vulkan, m_color.pInstance);
    if (ulOutputDevice != reinterpret_cast<uint64_t>(m_color.pPhysicalDevice))
        return EPrepareResult::WrongAdapter;
    return GetDeviceData() ? EPrepareResult::Done : EPrepareResult::Unsupported;
}

// Fails only if the colour image cannot be opened. pImport is set last, so a failed call leaves it
// as it was.
bool CSubmittedVulkanImage::Import(SharedTextureData_t& element) {
    const CVulkanDeviceData& device = *GetDeviceData();
    auto pImages = std::make_unique<Images_t>();
    pImages->pColor = CImportedImage::CreateVulkanImageForSharedTexture(device, *element.pColor);
    if (!pImages->pColor) {
        LogInfo("Failed to create Vulkan image from D3D11 resource.\n");
        return false;
    }

    if (element.pDepth) {
        // Vulkan 1.0 cannot resolve depth, so it is shared with all its samples, in its own format.
        const auto pDepth =
            CImportedImage::CreateVulkanImageForSharedTexture(device, *element.pDepth);
        // vkCmdCopyImage needs equal depth formats and sample counts, and a region inside the
        // target. A 4-sample image of 2000 x 2000 passes with a 4-sample texture of 2048 x 2048,
        // but not with a single-sampled one.
        if (pDepth && pDepth->GetFormat() == VkFormat(m_pDepth->unFormat) &&
            pDepth->GetDesc().unSampleCount == m_description.depth.unSampleCount &&
            GetSize(m_description.depth).FitsIn(GetSize(pDepth->GetDesc()))) {
            pImages->pDepth = pDepth;
        } else {
            LogInfo("Failed to create Vulkan depth image from D3D11 resource.  Depth image will "
                    "not be updated.\n");
            element.DropDepth();
        }
    }
    element.pImport = std::move(pImages);
    return true;
}

// With the flag set, the structure is read as the longer array form. This is asked for colour and
// depth alike, so both must then have that form.
const vr::VulkanTextureArrayData_t*
CSubmittedVulkanImage::GetVulkanArrayData(const vr::VulkanTextureData_t& image) const {
    return m_params.eFlags & vr::Submit_VulkanTextureWithArrayData
               ? reinterpret_cast<const vr::VulkanTextureArrayData_t*>(&image)
               : nullptr;
}

/// Nothing for a layer that the image is known to lack.
std::optional<uint32_t>
CSubmittedVulkanImage::GetSourceLayer(const vr::VulkanTextureData_t& image) const {
    const vr::VulkanTextureArrayData_t* pArray = GetVulkanArrayData(image);
    if (!pArray)
        return GetSourceSlice(1);
    const uint32_t unSize = std::max(pArray->unArraySize, 1u);
    // With k_unSliceOfEye the structure's own index decides, otherwise GetSourceSlice. For an
    // array size of 2, index 1 gives layer 1 and index 2 gives nothing; a size of 0 is read as 1,
    // so index 0 still passes.
    const uint32_t unLayer = m_params.unArrayIndex == SharedTextureParams::k_unSliceOfEye
                                 ? pArray->unArrayIndex
                                 : GetSourceSlice(unSize);
    return unLayer < unSize ? std::optional(unLayer) : std::nullopt;
}

// True also when no such image is needed. A single-sampled source never needs one, because
// vkCmdCopyImage, unlike a resolve, accepts plain to sRGB. Once made, the image is kept for later
// copies.
bool CSubmittedVulkanImage::ProvideResolveImage(Images_t& images,
                                                const CVulkanDeviceData& device) const {
    if (m_color.unSampleCount <= 1 || images.pColor->GetFormat() == VkFormat(m_color.unFormat)) {
        // Commands still running hold their own reference through their record, so this does not
        // destroy an image in use.
        images.pResolved = nullptr;
    } else if (!images.pResolved) {
        const gpu::TextureDesc_t& target = images.pColor->GetDesc();
        const auto pTexture = m_description.pDevice->CreateTexture(
            {.unWidth = target.unWidth,
             .unHeight = target.unHeight,
             .eFormat = m_description.eFormat,
             .unBindFlags = gpu::Bind_ShaderResource | gpu::Bind_RenderTarget,
             .unMiscFlags = gpu::Misc_Shared});
        if (pTexture)
            images.pResolved = CImportedImage::CreateVulkanImageForSharedTexture(device, *pTexture);
        return images.pResolved != nullptr;
    }
    return true;
}

EPrepareResult CSubmittedVulkanImage::CopyTo(SharedTextureData_t& target) {
    CVulkanDeviceData& device = *GetDeviceData();
    Images_t& images = static_cast<Images_t&>(*target.pImport);
    const std::optional<uint32_t> unColorLayer = GetSourceLayer(m_color);
    // Without depth the layer is 0, so the check below does not mistake missing depth for a
    // missing layer.
    const std::optional<uint32_t> unDepthLayer = m_pDepth ? GetSourceLayer(*m_pDepth) : 0;
    if (!unColorLayer || !unDepthLayer || !ProvideResolveImage(images, device))
        return EPrepareResult::Unsupported;

    const CVulkanDeviceData::Commands_t pRecord = device.BeginCommandBuffer();
    if (!pRecord)
        return EPrepareResult::SharingFailed;
    // The record shares ownership, so the images outlive the commands even if the shared texture
    // is dropped meanwhile.
    for (const auto* ppImage : {&images.pColor, &images.pDepth, &images.pResolved}) {
        if (*ppImage)
            pRecord->images.push_back(*ppImage);
    }
    ChangeOwnership(device, pRecord->commands, pRecord->images, gpu::EOwnership::Acquire);
    // Shared images rest in the general layout.
    for (const auto& pImage : pRecord->images)
        ChangeLayout(device, pRecord->commands, *pImage, VK_IMAGE_LAYOUT_GENERAL,
                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    CopyToSharedTextureVulkan(device, pRecord->commands, images, *unColorLayer, *unDepthLayer,
                              target.GetSlice(m_params.nEye));
    for (const auto& pImage : pRecord->images)
        ChangeLayout(device, pRecord->commands, *pImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                     VK_IMAGE_LAYOUT_GENERAL);
    ChangeOwnership(device, pRecord->commands, pRecord->images, gpu::EOwnership::Release);

    // A single texture is shown as soon as its handle is known; a frame only after its hand-off.
    if (!device.EndCommandBuffer(*pRecord, m_params.nEye < 0))
        return EPrepareResult::SharingFailed;
    // The function holds the record, which keeps TakeFreeRecord from reusing it, and its fence
    // from being reset, while the wait is pending.
    if (m_params.nEye >= 0 && m_params.bBothEyes) {
        m_description.pDevice->GetImmediateContext().WaitForExternal(
            [&device, pRecord](gpu::Timeout_t timeout) {
                return device.WaitForCommands(*pRecord, timeout);
            });
    }
    RewriteBounds(target);
    return EPrepareResult::Done;
}

// Colour takes one of three routes. Several samples and a different format: resolve into
// pResolved, then copy. Several samples and the same format: resolve straight into the target. One
// sample: copy. The part inside the rectangle lands at the target's corner 0, 0.
void CSubmittedVulkanImage::CopyToSharedTextureVulkan(const CVulkanDeviceData& device,
                                                      VkCommandBuffer commands,
                                                      const Images_t& images, uint32_t unColorLayer,
                                                      uint32_t unDepthLayer,
                                                      uint32_t unTargetLayer) const {
    const TextureRect_t rect = GetRect();
    const TextureSize_t size{rect.GetWidth(), rect.GetHeight()};
    Corner_t from = GetCorner(m_color, VK_IMAGE_ASPECT_COLOR_BIT, unColorLayer);
    from.offset = {int32_t(rect.unLeft), int32_t(rect.unTop), 0};
    const Corner_t to = GetCorner(*images.pColor, VK_IMAGE_ASPECT_COLOR_BIT, unTargetLayer);

    if (images.pResolved) {
        Corner_t resolved = GetCorner(*images.pResolved, VK_IMAGE_ASPECT_COLOR_BIT, 0);
        Transfer<VkImageResolve>(device->vkCmdResolveImage, commands, from, resolved, size);
        resolved.layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        ChangeLayout(device, commands, *images.pResolved, to.layout, resolved.layout);
        Transfer<VkImageCopy>(device->vkCmdCopyImage, commands, resolved, to, size);
        // Back to the destination layout, because CopyTo next moves each image of the record from
        // there to the general one.
        ChangeLayout(device, commands, *images.pResolved, resolved.layout, to.layout);
    } else if (m_color.unSampleCount > 1) {
        Transfer<VkImageResolve>(device->vkCmdResolveImage, commands, from, to, size);
    } else {
        Transfer<VkImageCopy>(device->vkCmdCopyImage, commands, from, to, size);
    }

    // Depth ignores the rectangle and is copied whole, with all its samples; Import has checked
    // that it fits.
    if (images.pDepth) {
        Transfer<VkImageCopy>(device->vkCmdCopyImage, commands,
                              GetCorner(*m_pDepth, VK_IMAGE_ASPECT_DEPTH_BIT, unDepthLayer),
                              GetCorner(*images.pDepth, VK_IMAGE_ASPECT_DEPTH_BIT, unTargetLayer),
                              GetSize(m_description.depth));
    }
}
