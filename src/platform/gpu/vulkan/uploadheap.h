#pragma once

#include "gpu/vulkan/bufferstorage.h"

namespace gpu {

/// Hands out mapped memory for data on its way to the GPU. It comes from chunks, each of which is
/// used again once no batch holds it.
class CUploadHeap {
public:
    explicit CUploadHeap(const CLogicalDevice& vk) : m_vk(vk) {}

    /// Empty when memory has run out. The caller holds the slice's storage while it needs it.
    BufferSlice_t Allocate(uint64_t ulSize, uint32_t unAlignment);

    /// Frees the chunks that no batch since this one has used.
    void Trim(uint64_t ulBatch);
    /// Frees those of them that were made for one large upload. Such an upload is mostly made once,
    /// an image's contents as it is made, and its chunk is as large as the image.
    void TrimLarge(uint64_t ulBatch);

private:
    CBufferStorage* TakeChunk(uint64_t ulSize);

    const CLogicalDevice& m_vk;
    std::vector<CHold<CBufferStorage>> m_chunks;
    CHold<CBufferStorage> m_pCurrent;
    uint64_t m_ulUsed = 0;
};

} // namespace gpu
