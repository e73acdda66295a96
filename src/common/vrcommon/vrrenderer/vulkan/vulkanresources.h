#pragma once

#include "vrcommon/vrrenderer/renderertypes.h"
#include "vrcommon/vrrenderer/vulkan/vulkandevice.h"

#include <map>

/// What AsVulkan gives: the Vulkan objects behind each resource, which it owns.
namespace VulkanVRRenderer {

template <class TSelf, class TBase>
struct Resource : TBase {
    TSelf* AsVulkan() final { return static_cast<TSelf*>(this); }
};

struct VertexBuffer final : Resource<VertexBuffer, VRRenderer::VertexBufferBase>, VulkanBuffer_t {};
struct IndexBuffer final : Resource<IndexBuffer, VRRenderer::IndexBufferBase>, VulkanBuffer_t {};
struct ConstantBuffer final : Resource<ConstantBuffer, VRRenderer::ConstantBufferBase>,
                              VulkanBuffer_t {
    bool bHostVisible = false;
};

struct Sampler final : Resource<Sampler, VRRenderer::SamplerBase> {
    VulkanObject<VkSampler> sampler;
};

// Fixed-function state becomes a Vulkan object only as part of a pipeline.
struct RasterizerState final : Resource<RasterizerState, VRRenderer::RasterizerStateBase> {
    RasterizerDesc desc;
};
struct BlendState final : Resource<BlendState, VRRenderer::BlendStateBase> {
    BlendDesc desc;
};
struct DepthStencilState final : Resource<DepthStencilState, VRRenderer::DepthStencilStateBase> {
    DepthStencilDesc desc;
};

struct EventQuery final : Resource<EventQuery, VRRenderer::EventQueryBase> {
    VulkanObject<VkEvent> event; ///< of the last issue
};
struct GPUSemaphore final : Resource<GPUSemaphore, VRRenderer::GPUSemaphoreBase> {
    VulkanObject<VkSemaphore> semaphore;
};
/// It would act through a shared object, and this renderer has none.
struct GPUCountingSemaphore final
    : Resource<GPUCountingSemaphore, VRRenderer::GPUCountingSemaphoreBase> {};

/// Where a part of an image stands after the commands recorded so far.
struct ImageState_t {
    VkImageLayout eLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    uint32_t unQueueFamily = VK_QUEUE_FAMILY_IGNORED; ///< ignored: nobody owns it yet
};

/// What a texture shares with the views of its levels and layers.
struct Image_t {
    VulkanObject<VkDeviceMemory> memory; ///< null, like ownedImage, for somebody else's image
    VulkanObject<VkImage> ownedImage;
    VkImage image = VK_NULL_HANDLE;
    VkFormat eFormat = VK_FORMAT_UNDEFINED;
    VkExtent2D extent{};
    bool bConcurrent = false; ///< both queues use it without handing it over
    std::map<std::pair<uint32_t, uint32_t>, ImageState_t> states; ///< by layer and mip level
};

/// One mip level of some layers of an image. Shaders and draws see the first of those layers.
struct Texture final : Resource<Texture, VRRenderer::TextureBase> {
    std::shared_ptr<Image_t> pImage;
    VulkanObject<VkImageView> ownedView;
    VkImageView view = VK_NULL_HANDLE; ///< null when the image is only copied and mapped
    uint32_t unMipLevel = 0;
    uint32_t unFirstLayer = 0;
    uint32_t unLayerCount = 1;

    VkImageLayout eDefaultLayout = VK_IMAGE_LAYOUT_UNDEFINED; ///< where an upload leaves it
    VkImageLayout eSampledLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    std::optional<VkClearValue> pendingClear;
    std::optional<uint32_t> unMapArgument; ///< while mapped

    bool bWrapsNativeImage = false;
    int32_t nReferences = 1;  ///< the cache of wrappers holds one of a wrapper's
    int32_t nOutputIndex = 0; ///< 0 unless it is an image of the output provider
    std::unique_ptr<GPUSemaphore> pPresentSemaphore; ///< signalled when its frame is drawn

    /// unLayer counts from unFirstLayer.
    ImageState_t& GetState(uint32_t unLayer = 0) const {
        return pImage->states[{unFirstLayer + unLayer, unMipLevel}];
    }
    VkExtent2D GetExtent() const {
        return {GetMipSize(pImage->extent.width, unMipLevel),
                GetMipSize(pImage->extent.height, unMipLevel)};
    }
    /// The layout in which it is drawn into.
    VkImageLayout GetAttachmentLayout() const {
        return createInfo.flags.bDepthStencil ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
               : eDefaultLayout == VK_IMAGE_LAYOUT_GENERAL
                   ? VK_IMAGE_LAYOUT_GENERAL
                   : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    }
};

/// Null for no resource, and for one of the other renderer.
template <class TBase>
auto* Cast(TBase* pResource) {
    return pResource ? pResource->AsVulkan() : nullptr;
}

} // namespace VulkanVRRenderer
