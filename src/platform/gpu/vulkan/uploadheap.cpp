/*
 * Cuts small uploads one after another from a current chunk of 1 MiB, gives larger ones a chunk of
 * their own, and reuses chunks that only the heap's list still holds.
 */
#include "gpu/vulkan/uploadheap.h"

#include "gpu/vulkan/formats.h"

namespace gpu {
namespace {

constexpr uint64_t k_ulChunkSize = 1 << 20;

} // namespace

BufferSlice_t CUploadHeap::Allocate(uint64_t ulSize, uint32_t unAlignment) {
    // An upload of 600,000 bytes is over half a chunk, so it gets a whole one of 1,048,576 and
    // leaves m_pCurrent and its remaining room alone.
    if (ulSize > k_ulChunkSize / 2)
        return {TakeChunk(RoundUp(ulSize, k_ulChunkSize))};

    uint64_t ulOffset = RoundUp(m_ulUsed, unAlignment);
    if (!m_pCurrent || ulOffset + ulSize > k_ulChunkSize) {
        m_pCurrent = TakeChunk(k_ulChunkSize);
        ulOffset = 0;
    }
    m_ulUsed = ulOffset + ulSize;
    return {m_pCurrent.Get(), ulOffset};
}

CBufferStorage* CUploadHeap::TakeChunk(uint64_t ulSize) {
    for (const auto& pChunk : m_chunks) {
        // m_pCurrent is a second holder, which keeps the chunk being filled from being handed out
        // again.
        if (pChunk->GetSize() == ulSize && pChunk->HasOneHolder())
            return pChunk.Get();
    }
    auto pChunk = CBufferStorage::Create(m_vk, EPlacement::Upload, ulSize);
    return pChunk ? m_chunks.emplace_back(std::move(pChunk)).Get() : nullptr;
}

void CUploadHeap::Trim(uint64_t ulBatch) {
    std::erase_if(m_chunks, [ulBatch](const auto& pChunk) {
        return pChunk->GetLastBatch() < ulBatch && pChunk->HasOneHolder();
    });
}

void CUploadHeap::TrimLarge(uint64_t ulBatch) {
    std::erase_if(m_chunks, [ulBatch](const auto& pChunk) {
        return pChunk->GetSize() > k_ulChunkSize && pChunk->GetLastBatch() < ulBatch &&
               pChunk->HasOneHolder();
    });
}

} // namespace gpu
