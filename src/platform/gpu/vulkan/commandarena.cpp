/*
 * Stores recorded calls as objects of different sizes, placed one after another in chunks of raw
 * memory and linked in the order they were added. Allocate hands out the places and opens a new
 * chunk when the newest has no room; Run walks the links. The calls live inside the chunks, so
 * Reset and Clear run their destructors before any memory is freed.
 */
#include "gpu/vulkan/commandarena.h"

#include <algorithm>

namespace gpu {
namespace {

constexpr size_t k_unSmallestChunkBytes = 4096;

// With an alignment of 16, a size of 20 becomes (20 + 15) / 16 * 16 = 32, and 32 stays 32.
constexpr size_t RoundUpToAlignment(size_t unSize) {
    constexpr size_t k_unAlignment = alignof(std::max_align_t);
    return (unSize + k_unAlignment - 1) / k_unAlignment * k_unAlignment;
}

} // namespace

/// A header, then the bytes that calls are made in.
struct CCommandArena::Chunk_t {
    Chunk_t* pNext;
    size_t unSize;
    size_t unUsed;

    // The header's size is rounded up as well, so that the first place after it is aligned like
    // the others.
    std::byte* Bytes() { return reinterpret_cast<std::byte*>(this) + GetHeaderSize(); }
    static constexpr size_t GetHeaderSize() { return RoundUpToAlignment(sizeof(Chunk_t)); }
};

CCommandArena::CCommandArena(CCommandArena&& other) noexcept
    : m_pChunks(std::exchange(other.m_pChunks, nullptr)),
      m_pFirst(std::exchange(other.m_pFirst, nullptr)),
      m_pLast(std::exchange(other.m_pLast, nullptr)),
      m_unUsedBytes(std::exchange(other.m_unUsedBytes, 0)),
      m_unNextChunkBytes(other.m_unNextChunkBytes) {}

CCommandArena& CCommandArena::operator=(CCommandArena&& other) noexcept {
    // Without this test, moving an arena onto itself would destroy its own calls in Clear.
    if (this != &other) {
        Clear();
        m_pChunks = std::exchange(other.m_pChunks, nullptr);
        m_pFirst = std::exchange(other.m_pFirst, nullptr);
        m_pLast = std::exchange(other.m_pLast, nullptr);
        m_unUsedBytes = std::exchange(other.m_unUsedBytes, 0);
        m_unNextChunkBytes = other.m_unNextChunkBytes;
    }
    return *this;
}

CCommandArena::~CCommandArena() {
    Clear();
}

void CCommandArena::Run(IContext& context) const {
    for (Command_t* pCommand = m_pFirst; pCommand; pCommand = pCommand->pNext)
        pCommand->Run(context);
}

void* CCommandArena::Allocate(size_t unSize) {
    unSize = RoundUpToAlignment(unSize);
    // Only the newest chunk is tried. With 4000 of 4096 bytes used, a call of 112 opens a second
    // chunk of 8192, and the 96 bytes left over stay unused.
    if (!m_pChunks || m_pChunks->unUsed + unSize > m_pChunks->unSize) {
        const size_t unBytes = std::max({unSize, m_unNextChunkBytes, k_unSmallestChunkBytes});
        void* pMemory = ::operator new(Chunk_t::GetHeaderSize() + unBytes);
        m_pChunks = new (pMemory) Chunk_t{m_pChunks, unBytes, 0};
        // Each further chunk doubles, so that a long list needs few.
        m_unNextChunkBytes = 2 * unBytes;
    }
    void* pPlace = m_pChunks->Bytes() + m_pChunks->unUsed;
    m_pChunks->unUsed += unSize;
    m_unUsedBytes += unSize;
    return pPlace;
}

void CCommandArena::DestroyCommands() {
    // pNext is read before the destructor runs, because it lies in the object being destroyed.
    for (Command_t* pCommand = m_pFirst; pCommand;)
        std::exchange(pCommand, pCommand->pNext)->~Command_t();
    m_pFirst = m_pLast = nullptr;
    m_unUsedBytes = 0;
}

void CCommandArena::Reset() {
    DestroyCommands();
    if (!m_pChunks)
        return;
    // The newest chunk is cut off from the older ones first, so that it never points to freed
    // memory.
    for (Chunk_t* pOlder = std::exchange(m_pChunks->pNext, nullptr); pOlder;) {
        Chunk_t* pChunk = std::exchange(pOlder, pOlder->pNext);
        pChunk->~Chunk_t();
        ::operator delete(pChunk);
    }
    m_pChunks->unUsed = 0;
}

void CCommandArena::Clear() {
    DestroyCommands();
    while (m_pChunks) {
        Chunk_t* pChunk = std::exchange(m_pChunks, m_pChunks->pNext);
        pChunk->~Chunk_t();
        ::operator delete(pChunk);
    }
}

} // namespace gpu
