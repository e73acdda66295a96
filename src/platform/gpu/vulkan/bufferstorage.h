#pragma once

#include "gpu/vulkan/storage.h"

namespace gpu {

inline constexpr VkBufferUsageFlags k_bufferUsage =
    VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
    VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT |
    VK_BUFFER_USAGE_INDEX_BUFFER_BIT;

/// A VkBuffer with its memory.
class CBufferStorage final : public CStorage {
public:
    CBufferStorage(const CLogicalDevice& vk, EPlacement ePlacement) : CStorage(vk, ePlacement) {}

    /// Null, and a log line, on failure. For the placements other than Shared.
    static CHold<CBufferStorage> Create(const CLogicalDevice& vk, EPlacement ePlacement,
                                        uint64_t ulSize);
    EResult Init(uint64_t ulSize, const ExternalMemory_t* pImport = nullptr);

    VkBuffer Get() const { return m_buffer; }
    uint64_t GetSize() const { return m_ulSize; }

    void RecordInitialization(VkCommandBuffer commands) const override;
    void RecordOwnership(VkCommandBuffer commands, EOwnership eChange) const override;

private:
    CUniqueBuffer m_buffer;
    uint64_t m_ulSize = 0;
};

/// A place in a buffer.
struct BufferSlice_t {
    CBufferStorage* pStorage = nullptr;
    uint64_t ulOffset = 0;

    explicit operator bool() const { return pStorage != nullptr; }
    std::byte* GetMapped() const { return pStorage->GetMapped() + ulOffset; }
    BufferSlice_t After(uint64_t ulBytes) const { return {pStorage, ulOffset + ulBytes}; }
};

/// Makes one of our buffers, on any device.
VkResult CreateVkBuffer(PFN_vkCreateBuffer pfnCreate, VkDevice device, uint64_t ulSize,
                        bool bShared, VkBuffer* pBuffer);

} // namespace gpu
