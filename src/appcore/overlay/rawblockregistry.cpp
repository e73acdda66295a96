#include "appcore/overlay/rawblockregistry.h"

#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/log.h"
#include "vrcore/process.h"

#include <cstring>

std::optional<uint64_t> CRawBlockRegistry::Add(std::span<const std::byte> pixels) {
    constexpr size_t k_unMaxBlocks = 201;

    const std::scoped_lock lock(m_mutex);
    if (m_blocks.size() >= k_unMaxBlocks) {
        LogInfo("Refusing to create memory block because %u blocks are already outstanding\n",
                static_cast<uint32_t>(m_blocks.size()));
        return std::nullopt;
    }
    const uint64_t ulBlock = uint64_t{ProcessGetCurrentId()} << 32 | ++m_unBlocksMade;
    auto pBlock = CreateNamespacedSharedMemory("SetOverlayRawBlock_" + std::to_string(ulBlock),
                                               pixels.size(), IPC::ESharedMemAccess::ReadWrite);
    if (!pBlock)
        return std::nullopt;
    std::memcpy(pBlock->GetPointer(), pixels.data(), pixels.size());
    m_blocks[ulBlock] = std::move(pBlock);
    return ulBlock;
}

void CRawBlockRegistry::Remove(uint64_t ulBlock) {
    const std::scoped_lock lock(m_mutex);
    m_blocks.erase(ulBlock);
}

void CRawBlockRegistry::Clear() {
    const std::scoped_lock lock(m_mutex);
    m_blocks.clear();
}
