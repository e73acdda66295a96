#pragma once

#include "vrcore/ipc/syncobjects.h"

#include <map>
#include <mutex>
#include <optional>
#include <span>

/// Keeps raw pixels in shared memory until the compositor has taken them. For any thread.
class CRawBlockRegistry {
public:
    /// The id of a new block with a copy of the pixels. It is unique across processes.
    std::optional<uint64_t> Add(std::span<const std::byte> pixels);
    void Remove(uint64_t ulBlock);
    void Clear();

private:
    std::mutex m_mutex;
    std::map<uint64_t, std::unique_ptr<IPC::ISharedMem>> m_blocks;
    uint32_t m_unBlocksMade = 0;
};
