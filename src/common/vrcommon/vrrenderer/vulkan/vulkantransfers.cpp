// CVulkanVRRenderer's layout changes, uploads, clears and resolves of textures.

#include "vrcommon/vrrenderer/vulkan/vulkanformats.h"
#include "vrcommon/vrrenderer/vulkan/vulkanvrrenderer.h"
#include "vrcore/assert.h"

#include <algorithm>
#include <cstring>
#include <numeric>

using VulkanVRRenderer::Cast;

namespace {

VkImageSubresourceLayers GetColorLayer(const VulkanVRRenderer::Texture& texture, uint32_t unLayer) {
    return {VK_IMAGE_ASPECT_COLOR_BIT, texture.unMipLevel, texture.unFirstLayer + unLayer, 1};
}

VkImageLayout GetTransferDestLayout(const VulkanVRRenderer::Texture& texture, uint32_t unLayer) {
    return texture.GetState(unLayer).eLayout == VK_IMAGE_LAYOUT_GENERAL
               ? VK_IMAGE_LAYOUT_GENERAL
               : VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
}

/// Not for depth, nor for the formats that are only made as RGBA8 here.
bool CanUpload(const VulkanVRRenderer::Texture& texture, uint32_t unLayer) {
    const TextureCreateInfo& info = texture.createInfo;
    return unLayer < texture.unLayerCount && info.unSampleCount == 1 &&
           !IsDepthFormat(texture.pImage->eFormat) && info.eFormat != TextureFormat_YUY2 &&
           info.eFormat != TextureFormat_R16;
}

} // namespace

bool CVulkanVRRenderer::TransitionTextureLayer(Texture* pTexture, uint32_t unLayer,
                                               VkImageLayout eLayout, EQueueMode eMode,
                                               bool bForce) {
    VulkanTexture* pVulkan = Cast(pTexture);
    return pVulkan && m_queues.TransitionLayer(*pVulkan, unLayer, eLayout, eMode, bForce);
}

bool CVulkanVRRenderer::TransitionTexture(Texture* pTexture, VkImageLayout eLayout,
                                          EQueueMode eMode, bool bForce) {
    VulkanTexture* pVulkan = Cast(pTexture);
    return pVulkan && m_queues.Transition(*pVulkan, eLayout, eMode, bForce);
}

void CVulkanVRRenderer::UpdateTexture(Texture* pTexture, const void* pPixels, uint32_t unLayer,
                                      bool bFlipRows) {
    VulkanTexture* pVulkan = Cast(pTexture);
    if (!pVulkan || !HasCommandBuffer("updating a texture"))
        return;
    if (!CanUpload(*pVulkan, unLayer))
        return VR_ASSERT_FAILED("Cannot upload layer %u of a texture of format %u", unLayer,
                                pVulkan->createInfo.eFormat);

    const VkExtent2D extent = pVulkan->GetExtent();
    const gpu::FormatInfo_t& block = GetBlockInfo(pVulkan->pImage->eFormat);
    const gpu::Pitch_t pitch = gpu::GetPackedPitch(block.eFormat, extent.width, extent.height);
    const auto space =
        m_transferRing.Allocate(m_queues, pitch.ulSlice, std::lcm(block.unBlockBytes, 4));
    if (!space)
        return;
    for (uint64_t ulRow = 0; ulRow < pitch.ulSlice; ulRow += pitch.unRow) {
        const uint64_t ulSourceRow = bFlipRows ? pitch.ulSlice - pitch.unRow - ulRow : ulRow;
        std::memcpy(space->pData + ulRow, static_cast<const std::byte*>(pPixels) + ulSourceRow,
                    pitch.unRow);
    }

    ApplyPendingClear(*pVulkan);
    const VkImageLayout eLayout = GetTransferDestLayout(*pVulkan, unLayer);
    const VkBufferImageCopy region{.bufferOffset = space->ulOffset,
                                   .imageSubresource = GetColorLayer(*pVulkan, unLayer),
                                   .imageExtent = {extent.width, extent.height, 1}};
    const EQueueMode eMode = m_queues.GetCurrentMode();
    m_queues.TransitionLayer(*pVulkan, unLayer, eLayout, eMode, true);
    m_device->vkCmdCopyBufferToImage(GetCurrentCommandBuffer(), space->buffer,
                                     pVulkan->pImage->image, eLayout, 1, &region);
    m_queues.TransitionLayer(*pVulkan, unLayer, pVulkan->eDefaultLayout, eMode, true);
}

void CVulkanVRRenderer::ClearTexture(Texture* pTexture, const float* pflColor, bool bImmediate) {
    VulkanTexture* pVulkan = Cast(pTexture);
    if (!pVulkan)
        return;

    VkClearValue& value = pVulkan->pendingClear.emplace();
    if (IsDepthFormat(pVulkan->pImage->eFormat))
        value.depthStencil = {1.0f, 0};
    else if (pflColor)
        std::copy_n(pflColor, std::size(value.color.float32), value.color.float32);
    if (bImmediate)
        ApplyPendingClear(*pVulkan);
}

void CVulkanVRRenderer::ApplyPendingClear(VulkanTexture& texture) {
    if (!texture.pendingClear || IsDepthFormat(texture.pImage->eFormat) ||
        !GetCurrentCommandBuffer())
        return;

    const VkImageLayout eLayout = GetTransferDestLayout(texture, 0);
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, texture.unMipLevel, 1,
                                        texture.unFirstLayer, texture.unLayerCount};
    m_queues.Transition(texture, eLayout, true);
    m_device->vkCmdClearColorImage(GetCurrentCommandBuffer(), texture.pImage->image, eLayout,
                                   &texture.pendingClear->color, 1, &range);
    texture.pendingClear.reset();
}

void CVulkanVRRenderer::ResolveTexture(Texture* pSource, Texture* pDest, uint32_t unDestLayer) {
    VulkanTexture* pFrom = Cast(pSource);
    VulkanTexture* pTo = Cast(pDest);
    if (!pFrom || !pTo || unDestLayer >= pTo->unLayerCount ||
        !HasCommandBuffer("updating a buffer"))
        return;

    constexpr VkImageLayout k_eFrom = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    constexpr VkImageLayout k_eTo = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    ApplyPendingClear(*pFrom);
    ApplyPendingClear(*pTo);
    m_queues.TransitionLayer(*pFrom, 0, k_eFrom, m_queues.GetCurrentMode(), true);
    m_queues.TransitionLayer(*pTo, unDestLayer, k_eTo, m_queues.GetCurrentMode(), true);

    const VkImageResolve region{
        .srcSubresource = GetColorLayer(*pFrom, 0),
        .dstSubresource = GetColorLayer(*pTo, unDestLayer),
        .extent = {std::min(pFrom->GetExtent().width, pTo->GetExtent().width),
                   std::min(pFrom->GetExtent().height, pTo->GetExtent().height), 1}};
    const VkCommandBuffer commandBuffer = GetCurrentCommandBuffer();
    const VkImage from = pFrom->pImage->image, to = pTo->pImage->image;
    if (pFrom->createInfo.unSampleCount > 1 || pFrom->bWrapsNativeImage) {
        m_device->vkCmdResolveImage(commandBuffer, from, k_eFrom, to, k_eTo, 1, &region);
    } else {
        // The device lowered the source's sample count to one.
        const VkImageCopy copy{region.srcSubresource, {}, region.dstSubresource, {}, region.extent};
        m_device->vkCmdCopyImage(commandBuffer, from, k_eFrom, to, k_eTo, 1, &copy);
    }
}
