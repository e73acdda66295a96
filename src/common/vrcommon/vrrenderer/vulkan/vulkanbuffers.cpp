// CVulkanVRRenderer's vertex, index and constant buffers.

#include "vrcommon/vrrenderer/vulkan/vulkanvrrenderer.h"
#include "vrcore/assert.h"

#include <cstring>

using VulkanVRRenderer::Cast;

namespace {

/// Smaller updates go into the command buffer itself.
constexpr uint32_t k_unInlineUpdateLimit = 65536;
// Vulkan wants both offset and size of vkCmdUpdateBuffer to be multiples of four.
constexpr uint32_t k_unInlineAlignment = 4;

// Moves the native buffer into a heap object of the renderer's type, or passes a failed creation
// on as null. unSize is the size that was asked for, not the padded one, and later bounds checks
// rely on it.
template <class TBuffer>
TBuffer* Wrap(std::optional<VulkanBuffer_t> native, uint32_t unSize) {
    if (!native)
        return nullptr;
    auto* pBuffer = new TBuffer;
    static_cast<VulkanBuffer_t&>(*pBuffer) = std::move(*native);
    pBuffer->unSize = unSize;
    return pBuffer;
}

/// pchWhich is "source" or "dest".
bool IsCopyInside(const IVRRenderer::ConstantBuffer& buffer, uint32_t unOffset, uint32_t unSize,
                  const char* pchWhich) {
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits
    // and pass.
    if (uint64_t{unOffset} + unSize <= buffer.unSize)
        return true;
    LogWithLevel(LogLevel_Error,
                 "CVulkanVRRenderer::CopyConstantBufferRegion - copy offset (%d) + size (%d) "
                 "exceeds %s size (%d)!\n",
                 unOffset, unSize, pchWhich, buffer.unSize);
    return false;
}

} // namespace

// Records the write into the open command buffer, so the GPU sees it in order with the work
// recorded around it, not at once. The data is copied during the call and pData may be freed
// afterwards. Callers check the range first; nothing here does.
void CVulkanVRRenderer::UpdateBuffer(const VulkanBuffer_t& buffer, uint32_t unOffset,
                                     uint32_t unSize, const void* pData) {
    if (unSize == 0 || !HasCommandBuffer("updating a buffer"))
        return;

    // The OR tests both values for alignment at once: size 64 at offset 256 gives 320, a multiple
    // of 4, and goes inline; size 6 at offset 0 does not, and takes the ring. A size of exactly
    // 65536 takes the ring too.
    if (unSize < k_unInlineUpdateLimit && (unSize | unOffset) % k_unInlineAlignment == 0) {
        m_queues.BarrierBeforeTransfer();
        m_device->vkCmdUpdateBuffer(GetCurrentCommandBuffer(), buffer.buffer.get(), unOffset,
                                    unSize, pData);
    } else {
        // Without room in the ring the update is dropped before any command is recorded.
        const auto space = m_transferRing.Allocate(m_queues, unSize, 1);
        if (!space)
            return;
        std::memcpy(space->pData, pData, unSize);
        // The source offset is the place within the ring's buffer, the destination offset the one
        // the caller gave.
        const VkBufferCopy region{space->ulOffset, unOffset, unSize};
        m_queues.BarrierBeforeTransfer();
        m_device->vkCmdCopyBuffer(GetCurrentCommandBuffer(), space->buffer, buffer.buffer.get(), 1,
                                  &region);
    }
    // Both paths end here. Vulkan does not order a transfer against the draws around it by itself,
    // hence a barrier on each side.
    m_queues.BarrierAfterTransfer();
}

// The padding is added in 64 bits and never to a size of 0, which has to reach
// CreateBufferWithMemory as 0 to be refused there. The object still reports the unpadded size, so
// updates cannot write into the padding.
IVRRenderer::VertexBuffer* CVulkanVRRenderer::CreateVertexBuffer(uint32_t unSize, uint64_t*) {
    // With a stride below the layout's size, the last vertex reaches beyond the data.
    const VkDeviceSize ulPadded = unSize ? VkDeviceSize{unSize} + k_unMaxVertexSize : 0;
    return Wrap<VulkanVRRenderer::VertexBuffer>(
        m_device.CreateBufferWithMemory(
            ulPadded, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, false),
        unSize);
}

void CVulkanVRRenderer::UpdateVertexBuffer(VertexBuffer* pVertexBuffer, const void* pData,
                                           uint32_t unSizeInBytes) {
    const auto* pVulkan = Cast(pVertexBuffer);
    if (!pVulkan)
        return;
    if (unSizeInBytes > pVulkan->unSize)
        return VR_ASSERT_FAILED("unSizeInBytes <= pVertexBuffer->unSize");
    // A size of 0 means the whole buffer, and pData must then hold unSize bytes.
    UpdateBuffer(*pVulkan, 0, unSizeInBytes ? unSizeInBytes : pVulkan->unSize, pData);
}

void CVulkanVRRenderer::DestroyVertexBuffer(VertexBuffer*& pVertexBuffer) {
    // A stale pointer could later equal the address of a new buffer and make that one look bound
    // already.
    if (pVertexBuffer == m_pBoundVertexBuffer)
        m_pBoundVertexBuffer = nullptr;
    DeferDestroy(pVertexBuffer);
}

// The size goes through unpadded, unlike a vertex buffer's; 0 yields null.
IVRRenderer::IndexBuffer* CVulkanVRRenderer::CreateIndexBuffer(uint32_t unSize, uint64_t*) {
    return Wrap<VulkanVRRenderer::IndexBuffer>(
        m_device.CreateBufferWithMemory(
            unSize, VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, false),
        unSize);
}

void CVulkanVRRenderer::UpdateIndexBuffer(IndexBuffer* pIndexBuffer, const void* pData,
                                          uint32_t unSizeInBytes) {
    const auto* pVulkan = Cast(pIndexBuffer);
    if (!pVulkan)
        return;
    if (unSizeInBytes > pVulkan->unSize)
        return VR_ASSERT_FAILED("unSizeInBytes <= pIndexBuffer->unSize");
    // As with vertex buffers, 0 stands for the full size and needs that much data.
    UpdateBuffer(*pVulkan, 0, unSizeInBytes ? unSizeInBytes : pVulkan->unSize, pData);
}

// Shared buffers are refused: any request for a handle returns null before something is created,
// and bFromResourceManager only picks how loudly that is logged.
IVRRenderer::ConstantBuffer* CVulkanVRRenderer::CreateConstantBuffer(uint32_t unSize,
                                                                     uint64_t* pulSharedHandle,
                                                                     EBufferUsage eUsage,
                                                                     ECPUAccess eCPUAccess,
                                                                     bool bFromResourceManager) {
    if (pulSharedHandle) {
        if (bFromResourceManager)
            LogInfo(
                "CVulkanVRRenderer::CreateConstantBuffer - failed to allocate shared resource\n");
        else
            LogWithLevel(
                LogLevel_Error,
                "CVulkanVRRenderer::CreateConstantBuffer - Failed to allocate shared buffer\n");
        return nullptr;
    }

    VkBufferUsageFlags unUsage =
        VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    // A staging buffer serves only as source or target of copies and cannot be bound as a uniform
    // buffer.
    if (eUsage != BufferUsage_Staging)
        unUsage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    // One bit in common with CPUAccess_ReadWrite is enough to ask for mappable memory. The flag is
    // kept on the buffer, where MapConstantBuffer looks it up.
    const bool bHostVisible = eCPUAccess & CPUAccess_ReadWrite;
    auto* pBuffer = Wrap<VulkanVRRenderer::ConstantBuffer>(
        m_device.CreateBufferWithMemory(unSize, unUsage, bHostVisible), unSize);
    if (pBuffer)
        pBuffer->bHostVisible = bHostVisible;
    else
        LogInfo("CVulkanVRRenderer::CreateConstantBuffer - failed to create buffer\n");
    return pBuffer;
}

IVRRenderer::ConstantBuffer* CVulkanVRRenderer::ImportConstantBufferFromSharedHandle(uint64_t) {
    LogWithLevel(LogLevel_Error, "VulkanVRRenderer::ImportConstantBufferFromSharedHandle - Failed "
                                 "to allocate shared buffer.\n");
    return nullptr;
}

void CVulkanVRRenderer::UpdateConstantBuffer(ConstantBuffer* pBuffer, const void* pData) {
    // The null check comes first because unSize is read here, ahead of the check in
    // UpdateConstantBufferRegion.
    if (pBuffer)
        UpdateConstantBufferRegion(pBuffer, pData, 0, pBuffer->unSize);
}

void CVulkanVRRenderer::UpdateConstantBufferRegion(ConstantBuffer* pBuffer, const void* pData,
                                                   uint32_t unOffset, uint32_t unSize) {
    const auto* pVulkan = Cast(pBuffer);
    if (!pVulkan)
        return;
    // In a buffer of 256 bytes, offset 192 with size 64 just fits; size 80 would end at 272 and is
    // refused whole, not clipped.
    if (uint64_t{unOffset} + unSize > pVulkan->unSize)
        return VR_ASSERT_FAILED("unOffset + unSize <= pBuffer->unSize");
    UpdateBuffer(*pVulkan, unOffset, unSize, pData);
}

void CVulkanVRRenderer::CopyConstantBufferRegion(ConstantBuffer* pSource, ConstantBuffer* pDest,
                                                 uint32_t unSourceOffset, uint32_t unDestOffset,
                                                 uint32_t unSize) {
    const auto* pFrom = Cast(pSource);
    const auto* pTo = Cast(pDest);
    // Everything is checked before the first barrier, so a refused copy leaves no trace in the
    // command buffer. Each range is held against its own buffer's size.
    if (!pFrom || !pTo || unSize == 0 || !HasCommandBuffer("updating a buffer") ||
        !IsCopyInside(*pFrom, unSourceOffset, unSize, "source") ||
        !IsCopyInside(*pTo, unDestOffset, unSize, "dest"))
        return;

    const VkBufferCopy region{unSourceOffset, unDestOffset, unSize};
    m_queues.BarrierBeforeTransfer();
    m_device->vkCmdCopyBuffer(GetCurrentCommandBuffer(), pFrom->buffer.get(), pTo->buffer.get(), 1,
                              &region);
    m_queues.BarrierAfterTransfer();
}

// Maps the whole memory from its start, whatever the map type. It does not wait for the GPU, so
// the caller has to know that no pending work uses the buffer.
bool CVulkanVRRenderer::MapConstantBuffer(ConstantBuffer* pBuffer, EMapType, void** ppData) {
    if (!ppData)
        return false;

    const auto* pVulkan = Cast(pBuffer);
    // Vulkan forbids mapping memory that is not host-visible, so such a buffer, or a null one,
    // takes the failure path without a call to vkMapMemory.
    const VkResult eResult = pVulkan && pVulkan->bHostVisible
                                 ? m_device->vkMapMemory(m_device.Get(), pVulkan->memory.get(), 0,
                                                         VK_WHOLE_SIZE, 0, ppData)
                                 : VK_ERROR_MEMORY_MAP_FAILED;
    if (eResult != VK_SUCCESS) {
        *ppData = nullptr;
        LogWithLevel(LogLevel_Error,
                     "CVulkanVRRenderer::MapConstantBuffer - vkMapMemory failed with error %d.\n",
                     eResult);
    }
    return eResult == VK_SUCCESS;
}

void CVulkanVRRenderer::UnmapConstantBuffer(ConstantBuffer* pBuffer, bool bFlush) {
    const auto* pVulkan = Cast(pBuffer);
    if (!pVulkan)
        return;
    // The flush has to precede the unmapping, as Vulkan flushes only memory that is currently
    // mapped.
    if (bFlush)
        m_device.FlushMappedMemory(pVulkan->memory.get());
    m_device->vkUnmapMemory(m_device.Get(), pVulkan->memory.get());
}

void CVulkanVRRenderer::DestroyConstantBuffer(ConstantBuffer*& pBuffer) {
    // m_pipelines is told while the native handle is still at hand. Vulkan may give the same
    // handle value to a later buffer, which must not be taken for this one.
    if (const auto* pVulkan = Cast(pBuffer))
        m_pipelines.Forget(pVulkan->buffer.get());
    DeferDestroy(pBuffer);
}
