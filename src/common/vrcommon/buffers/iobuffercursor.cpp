/*
 * Keeps a ring of bytes in named shared memory, one for each buffer id, into which writers append
 * and from which each opening reads at its own position. The shared header counts the bytes
 * written since the start, and a position modulo the ring size gives its place in the ring.
 * Writers do not wait for readers, so a slow reader loses the oldest bytes. Open has to succeed
 * before Read, Write or HasReaders, which use the mapped header directly.
 */
#include "vrcommon/buffers/iobuffercursor.h"

#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <mutex>

using namespace vr;

/// The ring follows it.
struct CIOBufferCursor::Header_t {
    // With a ring of 100 bytes and a total of 250, the next write starts at offset 50 and the
    // oldest byte kept is number 150 of the stream.
    uint64_t ulTotalWritten;
    uint32_t unElementSize;
    uint32_t unRingSize; ///< 0 while the buffer does not exist.
    std::atomic<uint32_t> unWriters;
    std::atomic<uint32_t> unReaders;
};

namespace {
/// What a section has besides its ring: the header before it, and eight spare bytes after.
constexpr uint32_t k_unSectionOverhead = 32;
} // namespace

CIOBufferCursor::~CIOBufferCursor() {
    // Without memory, Open did not succeed and this opening was not counted. Otherwise the count
    // goes down before the section that holds it is unmapped.
    if (!m_pMemory)
        return;
    // The counts are atomic: a mutex that another process keeps does not keep this one counted.
    const auto lock = m_pMutex->Lock();
    CountOpener(-1);
    m_pMemory.reset();
}

CIOBufferCursor::Header_t& CIOBufferCursor::Header() const {
    // Processes share this layout, and the ring starts right after it, at byte 24.
    static_assert(sizeof(Header_t) == 24);
    return *static_cast<Header_t*>(m_pMemory->GetPointer());
}

// An opening for both modes counts in both. Adding -1 to an unsigned count wraps around to one
// less.
void CIOBufferCursor::CountOpener(int nChange) {
    if (m_eMode & IOBufferMode_Read)
        Header().unReaders += nChange;
    if (m_eMode & IOBufferMode_Write)
        Header().unWriters += nChange;
}

EIOBufferError CIOBufferCursor::Open(uint32_t unElementSize, uint32_t unElementCount) {
    m_unElementSize = unElementSize;
    const std::string sMutexName = FormatString("VR_IOBm_%" PRIX64, m_ulBufferId);
    auto pMutex = CreateNamespacedMutex(sMutexName);
    if (!pMutex)
        return IOBuffer_InvalidArgument;
    m_pMutex = std::make_unique<CPatientMutex>(std::move(pMutex), "IO buffer mutex " + sMutexName);

    const auto lock = m_pMutex->Lock();
    if (!lock)
        return IOBuffer_InvalidArgument;
    if (const EIOBufferError eError = MapRing(unElementCount)) {
        // Also tells the destructor that there is no count to take back.
        m_pMemory.reset();
        return eError;
    }
    CountOpener(1);
    return IOBuffer_Success;
}

EIOBufferError CIOBufferCursor::MapRing(uint32_t unElementCount) {
    const auto MapSection = [this](uint32_t unRingSize) {
        // The old mapping goes first: a section that is still open under this name would come back
        // at its old size.
        m_pMemory.reset();
        m_pMemory = CreateNamespacedSharedMemory(FormatString("VR_IOBs_%" PRIX64, m_ulBufferId),
                                                 unRingSize + k_unSectionOverhead,
                                                 IPC::ESharedMemAccess::ReadWrite);
        return m_pMemory != nullptr;
    };

    // An existing section comes whole. One that this makes is gone before the mutex is free.
    if (!MapSection(0))
        return IOBuffer_InvalidArgument;
    uint64_t ulRingSize = Header().unRingSize;

    if (m_eMode & IOBufferMode_Create) {
        if (ulRingSize != 0)
            return IOBuffer_PathExists;
        // Multiplied in 64 bits, since 65536 elements of 65536 bytes would come out as 0 in 32.
        ulRingSize = uint64_t{m_unElementSize} * unElementCount;
        if (ulRingSize == 0 || ulRingSize > UINT32_MAX - k_unSectionOverhead ||
            !MapSection(static_cast<uint32_t>(ulRingSize))) {
            return IOBuffer_InvalidArgument;
        }
        Header().unElementSize = m_unElementSize;
        Header().unRingSize = static_cast<uint32_t>(ulRingSize);
    } else if (ulRingSize == 0) {
        return IOBuffer_PathDoesNotExist;
    } else if (Header().unElementSize != m_unElementSize ||
               ulRingSize + k_unSectionOverhead > m_pMemory->GetSize()) {
        // The size check keeps the ring inside the mapping, whatever the header says.
        return IOBuffer_InvalidArgument;
    }
    m_ring = {reinterpret_cast<std::byte*>(&Header() + 1), ulRingSize};
    return IOBuffer_Success;
}

EIOBufferError CIOBufferCursor::CheckAccess(EIOBufferMode eNeeded, size_t unSize) const {
    // Sizes must be whole elements: with elements of 8 bytes, 20 is refused and 0 is accepted.
    if (!(m_eMode & eNeeded))
        return IOBuffer_WrongMode;
    return unSize % m_unElementSize == 0 ? IOBuffer_Success : IOBuffer_InvalidArgument;
}

// Read without the mutex, so the answer may be out of date by the time it is used.
bool CIOBufferCursor::HasReaders() const {
    return Header().unReaders != 0;
}

EIOBufferError CIOBufferCursor::Write(std::span<const std::byte> source) {
    if (const EIOBufferError eError = CheckAccess(IOBufferMode_Write, source.size()))
        return eError;
    if (!HasReaders())
        return IOBuffer_Success;
    // No more than one ring's length is left, so the copy wraps at most once and the two copies
    // below are enough.
    source = source.last(std::min(source.size(), m_ring.size()));

    const auto lock = m_pMutex->Lock();
    if (!lock)
        return IOBuffer_InvalidArgument;
    // With a ring of 100 and a total of 250, 80 bytes go as 50 at offset 50 and 30 at offset 0,
    // and the total becomes 330.
    const auto untilEnd = m_ring.subspan(Header().ulTotalWritten % m_ring.size());
    const size_t unBeforeWrap = std::min(source.size(), untilEnd.size());
    std::ranges::copy(source.first(unBeforeWrap), untilEnd.begin());
    std::ranges::copy(source.subspan(unBeforeWrap), m_ring.begin());
    Header().ulTotalWritten += source.size();
    return IOBuffer_Success;
}

EIOBufferError CIOBufferCursor::Read(std::span<std::byte> destination, uint32_t* punBytesRead) {
    if (const EIOBufferError eError = CheckAccess(IOBufferMode_Read, destination.size()))
        return eError;

    const auto lock = m_pMutex->Lock();
    if (!lock)
        return IOBuffer_InvalidArgument;
    const uint64_t ulTotal = Header().ulTotalWritten;
    const uint64_t ulOldest = ulTotal - std::min<uint64_t>(ulTotal, m_ring.size());
    // With a ring of 100 and a total of 250, a position of 120 moves up to 150. A request for 80
    // then gets the 50 bytes up to the ring's end, and the next call goes on from 200. With
    // nothing new the call succeeds with 0 bytes.
    m_ulReadPosition = std::clamp(m_ulReadPosition, ulOldest, ulTotal);

    const auto untilEnd = m_ring.subspan(m_ulReadPosition % m_ring.size());
    const size_t unSize =
        std::min({ulTotal - m_ulReadPosition, untilEnd.size(), destination.size()});
    std::ranges::copy(untilEnd.first(unSize), destination.begin());
    m_ulReadPosition += unSize;
    *punBytesRead = static_cast<uint32_t>(unSize);
    return IOBuffer_Success;
}
