// CVulkanVRRenderer's layout changes, uploads, clears and resolves of textures.

#include "vrcommon/vrrenderer/vulkan/vulkanformats.h"
#include "vrcommon/vrrenderer/vulkan/vulkanvrrenderer.h"
#include "vrcore/assert.h"

#include <algorithm>
#include <cstring>
#include <numeric>

using VulkanVRRenderer::Cast;

namespace {

constexpr VkImageLayout k_eTransferFrom = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
constexpr VkImageLayout k_eTransferTo = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;

// Turns a layer counted from the texture's first into one counted from the image's first.
VkImageSubresourceLayers GetColorLayer(const VulkanVRRenderer::Texture& texture, uint32_t unLayer) {
    return {VK_IMAGE_ASPECT_COLOR_BIT, texture.unMipLevel, texture.unFirstLayer + unLayer, 1};
}

// An image already in the general layout can be written there, which saves moving it away and
// back. The answer depends on the tracked state, so ask after any pending clear has been recorded.
VkImageLayout GetTransferDestLayout(const VulkanVRRenderer::Texture& texture, uint32_t unLayer) {
    return texture.GetState(unLayer).eLayout == VK_IMAGE_LAYOUT_GENERAL
               ? VK_IMAGE_LAYOUT_GENERAL
               : VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
}

/// Not for depth, nor for the formats that are only made as RGBA8 here.
bool CanUpload(const VulkanVRRenderer::Texture& texture, uint32_t unLayer) {
    const TextureCreateInfo& info = texture.createInfo;
    // The layer counts within this texture, not the image. Vulkan cannot copy from a buffer into a
    // multisampled image.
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

// Copies the pixels into the transfer ring at once, so the caller may free them on return, and
// records the copy from there into the image. pPixels must hold a full, tightly packed level.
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
    // The offset must suit both the block size and four bytes: blocks of 1 byte give 4, blocks of
    // 12 give 12 and blocks of 16 give 16.
    const auto space =
        m_transferRing.Allocate(m_queues, pitch.ulSlice, std::lcm(block.unBlockBytes, 4));
    if (!space)
        return;
    for (uint64_t ulRow = 0; ulRow < pitch.ulSlice; ulRow += pitch.unRow) {
        // With four rows of 256 bytes the slice is 1024, so the first row written comes from
        // offset 768 and the last from 0.
        const uint64_t ulSourceRow = bFlipRows ? pitch.ulSlice - pitch.unRow - ulRow : ulRow;
        std::memcpy(space->pData + ulRow, static_cast<const std::byte*>(pPixels) + ulSourceRow,
                    pitch.unRow);
    }

    // The pending clear covers the texture's whole range of layers. Recorded after the upload it
    // would wipe out the new pixels, and it may also change the layout that the next line looks
    // up.
    ApplyPendingClear(*pVulkan);
    const VkImageLayout eLayout = GetTransferDestLayout(*pVulkan, unLayer);
    // Row length and image height are left at zero, which tells Vulkan that the rows are tightly
    // packed, just as the loop wrote them.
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

    // emplace zeroes the value, so a null colour clears to zeros. It also replaces a clear that
    // was still waiting.
    VkClearValue& value = pVulkan->pendingClear.emplace();
    if (IsDepthFormat(pVulkan->pImage->eFormat))
        value.depthStencil = {1.0f, 0};
    else if (pflColor)
        std::copy_n(pflColor, std::size(value.color.float32), value.color.float32);
    // Even an immediate clear stays pending for a depth texture or while no command buffer is
    // open.
    if (bImmediate)
        ApplyPendingClear(*pVulkan);
}

// Drops a clear that has not been recorded yet, so the texture keeps its present contents.
void CVulkanVRRenderer::KeepTexture(Texture* pTexture) {
    if (VulkanTexture* pVulkan = Cast(pTexture))
        pVulkan->pendingClear.reset();
}

// Depth clears are left pending because vkCmdClearColorImage cannot do them. With no open command
// buffer the clear also waits, and a later call records it.
void CVulkanVRRenderer::ApplyPendingClear(VulkanTexture& texture) {
    if (!texture.pendingClear || IsDepthFormat(texture.pImage->eFormat) ||
        !GetCurrentCommandBuffer())
        return;

    // The first layer's state picks the layout, and the transition below then brings the texture's
    // layers to that one layout, as a single clear command needs.
    const VkImageLayout eLayout = GetTransferDestLayout(texture, 0);
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, texture.unMipLevel, 1,
                                        texture.unFirstLayer, texture.unLayerCount};
    m_queues.Transition(texture, eLayout, true);
    m_device->vkCmdClearColorImage(GetCurrentCommandBuffer(), texture.pImage->image, eLayout,
                                   &texture.pendingClear->color, 1, &range);
    texture.pendingClear.reset();
}

// Clears come first, since they must take effect before the copy and make layout changes of their
// own. Both textures are left in the transfer layouts, so their next use has to transition them
// again.
void CVulkanVRRenderer::PrepareTransfer(VulkanTexture& from, VulkanTexture& to,
                                        uint32_t unToLayer) {
    ApplyPendingClear(from);
    ApplyPendingClear(to);
    m_queues.TransitionLayer(from, 0, k_eTransferFrom, m_queues.GetCurrentMode(), true);
    m_queues.TransitionLayer(to, unToLayer, k_eTransferTo, m_queues.GetCurrentMode(), true);
}

void CVulkanVRRenderer::ResolveTexture(Texture* pSource, Texture* pDest, uint32_t unDestLayer) {
    VulkanTexture* pFrom = Cast(pSource);
    VulkanTexture* pTo = Cast(pDest);
    if (!pFrom || !pTo || unDestLayer >= pTo->unLayerCount ||
        !HasCommandBuffer("updating a buffer"))
        return;

    PrepareTransfer(*pFrom, *pTo, unDestLayer);

    // The common area is taken and nothing is scaled: a 2048 wide source and a 1024 wide
    // destination resolve the left 1024 columns.
    const VkImageResolve region{
        .srcSubresource = GetColorLayer(*pFrom, 0),
        .dstSubresource = GetColorLayer(*pTo, unDestLayer),
        .extent = {std::min(pFrom->GetExtent().width, pTo->GetExtent().width),
                   std::min(pFrom->GetExtent().height, pTo->GetExtent().height), 1}};
    const VkCommandBuffer commandBuffer = GetCurrentCommandBuffer();
    const VkImage from = pFrom->pImage->image, to = pTo->pImage->image;
    // A resolve needs a multisampled source. WrapImage does not learn the sample count of a
    // foreign image, so wrappers take this path whatever createInfo says.
    if (pFrom->createInfo.unSampleCount > 1 || pFrom->bWrapsNativeImage) {
        m_device->vkCmdResolveImage(commandBuffer, from, k_eTransferFrom, to, k_eTransferTo, 1,
                                    &region);
    } else {
        // The device lowered the source's sample count to one.
        const VkImageCopy copy{region.srcSubresource, {}, region.dstSubresource, {}, region.extent};
        m_device->vkCmdCopyImage(commandBuffer, from, k_eTransferFrom, to, k_eTransferTo, 1, &copy);
    }
}

void CVulkanVRRenderer::CopyTextureRegion(Texture* pDest, uint32_t unDestX, uint32_t unDestY,
                                          Texture* pSource, uint32_t unSourceX, uint32_t unSourceY,
                                          uint32_t unWidth, uint32_t unHeight) {
    VulkanTexture* pFrom = Cast(pSource);
    VulkanTexture* pTo = Cast(pDest);
    // Formats are compared as Vulkan has them, after any replacement made at creation, and the
    // sample counts must match because an image copy cannot resolve.
    if (!pFrom || !pTo || pFrom->pImage->eFormat != pTo->pImage->eFormat ||
        pFrom->createInfo.unSampleCount != pTo->createInfo.unSampleCount ||
        !HasCommandBuffer("copying a texture"))
        return;
    const VkExtent2D from = pFrom->GetExtent(), to = pTo->GetExtent();
    // A region that sticks out is dropped, not clipped: 100 columns from x = 200 of a 256 wide
    // texture would end at 300, so nothing is copied.
    if (unSourceX + unWidth > from.width || unSourceY + unHeight > from.height ||
        unDestX + unWidth > to.width || unDestY + unHeight > to.height)
        return;

    PrepareTransfer(*pFrom, *pTo, 0);

    // Unlike the views, the copy keeps the stencil aspect, so a depth-stencil texture is copied
    // whole.
    const VkImageAspectFlags aspects = GetFormatAspects(pFrom->pImage->eFormat);
    const VkImageCopy copy{.srcSubresource = {aspects, pFrom->unMipLevel, pFrom->unFirstLayer, 1},
                           .srcOffset = {int32_t(unSourceX), int32_t(unSourceY), 0},
                           .dstSubresource = {aspects, pTo->unMipLevel, pTo->unFirstLayer, 1},
                           .dstOffset = {int32_t(unDestX), int32_t(unDestY), 0},
                           .extent = {unWidth, unHeight, 1}};
    m_device->vkCmdCopyImage(GetCurrentCommandBuffer(), pFrom->pImage->image, k_eTransferFrom,
                             pTo->pImage->image, k_eTransferTo, 1, &copy);
    // A depth clear waits for the next draw, which would undo the copy.
    pTo->pendingClear.reset();
}
