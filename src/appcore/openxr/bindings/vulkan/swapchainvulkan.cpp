#include "appcore/openxr/bindings/vulkan/swapchainvulkan.h"

#include "appcore/openxr/bindings/vulkan/imageusage.h"
#include "appcore/openxr/core/arguments.h"
#include "vrcommon/vrrenderer/vulkan/vulkanformats.h"

CQxrSwapchainVulkanTandril::~CQxrSwapchainVulkanTandril() {
    for (Image_t& image : m_images)
        m_binding.DestroyImage(image);
}

bool CQxrSwapchainVulkanTandril::IsDepth() const {
    return IsDepthFormat(VkFormat(GetInfo().format));
}

XrResult CQxrSwapchainVulkanTandril::Init(const XrSwapchainCreateInfo& info) {
    if (info.faceCount != 1)
        return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE,
                         "Failed to create vk swapchain image: Unsupported number of faces: %d\n",
                         info.faceCount);

    // The format decides what kind of attachment it is, and the compositor client copies from it.
    constexpr XrSwapchainUsageFlags k_ulAttachments =
        XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    TextureCreateInfo texture{.eFormat = VkFormatToTextureFormat(VkFormat(info.format)),
                              .unSampleCount = info.sampleCount,
                              .unArraySize = info.arraySize,
                              .pchDebugName = "CQxrSwapchainVulkanTandril",
                              .unExtraImageUsageFlags =
                                  ToVkImageUsage(info.usageFlags & ~k_ulAttachments) |
                                  VK_IMAGE_USAGE_TRANSFER_SRC_BIT};
    texture.flags.bRenderable = true;
    texture.flags.bDepthStencil = IsDepth();
    texture.flags.bUnorderedAccess = info.usageFlags & XR_SWAPCHAIN_USAGE_UNORDERED_ACCESS_BIT;
    texture.flags.bMutableFormat = info.usageFlags & XR_SWAPCHAIN_USAGE_MUTABLE_FORMAT_BIT;
    if (const auto* pExtra = FindInChain<XrVulkanSwapchainCreateInfoMETA>(info.next)) {
        texture.unExtraImageCreateFlags = pExtra->additionalCreateFlags;
        texture.unExtraImageUsageFlags |= pExtra->additionalUsageFlags;
    }

    // The device may not make that format for those uses, which no image of it could then serve.
    if (!m_binding.CanCreateImage(info.width, info.height, texture))
        return QXR_REFUSAL(XR_ERROR_FEATURE_UNSUPPORTED,
                           "xrCreateSwapchain: The device cannot make images of format %lld, "
                           "%ux%u, for usage 0x%llx\n",
                           static_cast<long long>(info.format), info.width, info.height,
                           static_cast<unsigned long long>(info.usageFlags));

    for (uint32_t unIndex = 0; unIndex < GetImageCount(); ++unIndex) {
        if (!m_images.emplace_back(m_binding.CreateImage(info.width, info.height, texture))
                 .pTexture)
            return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE,
                             "Failed to create vk swapchain image: failed to create %d\n", unIndex);
    }
    return XR_SUCCESS;
}

XrResult CQxrSwapchainVulkanTandril::EnumerateImages(uint32_t unCapacity, uint32_t* punCount,
                                                     XrSwapchainImageBaseHeader* pImages) {
    return Enumerate(
        m_images, unCapacity, punCount, reinterpret_cast<XrSwapchainImageVulkanKHR*>(pImages),
        [](XrSwapchainImageVulkanKHR& element, const Image_t& image) {
            element.image = reinterpret_cast<VkImage>(image.description.texture.ulImage);
        });
}

XrResult CQxrSwapchainVulkanTandril::OnAcquire(uint32_t unIndex) {
    m_binding.Transition(m_images[unIndex], IsDepth()
                                                ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                                                : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    return XR_SUCCESS;
}

XrResult CQxrSwapchainVulkanTandril::OnRelease(uint32_t unIndex) {
    m_binding.Transition(m_images[unIndex], VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    return XR_SUCCESS;
}

PresentableTexture_t CQxrSwapchainVulkanTandril::GetPresentableTexture(const LayerImage_t& image) {
    vr::VulkanTextureArrayData_t& description = m_images[image.unImageIndex].description;
    description.unArrayIndex = image.unArrayIndex;
    return {&description, vr::TextureType_Vulkan, vr::Submit_VulkanTextureWithArrayData};
}
