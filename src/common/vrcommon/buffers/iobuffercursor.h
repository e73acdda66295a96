#pragma once

#include "tandril/iobuffer.h"
#include "vrcore/ipc/patientmutex.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>

/// One opening of an IO buffer: the shared ring, what the opener may do, and its read position.
/// Once open, for any thread.
///
/// A process that is stopped while it holds the ring's mutex keeps it: opens, reads and writes
/// then fail with IOBuffer_InvalidArgument, the answer they give for any other failure of the
/// shared objects, and the ring is left as it is. The interface has no error of its own for it.
/// A read position is kept, so that a reader goes on where it was once the mutex is free.
class CIOBufferCursor {
public:
    CIOBufferCursor(vr::PropertyContainerHandle_t ulBufferId, vr::EIOBufferMode eMode)
        : m_ulBufferId(ulBufferId), m_eMode(eMode) {}
    ~CIOBufferCursor();

    /// The count matters only when creating.
    vr::EIOBufferError Open(uint32_t unElementSize, uint32_t unElementCount);

    /// Stops at the end of the ring: read again for the rest. What was overwritten is skipped.
    vr::EIOBufferError Read(std::span<std::byte> destination, uint32_t* punBytesRead);

    /// Does nothing while nobody reads. Of more than the ring holds, the end is written.
    vr::EIOBufferError Write(std::span<const std::byte> source);

    bool HasReaders() const;
    vr::PropertyContainerHandle_t GetBufferId() const { return m_ulBufferId; }

private:
    struct Header_t;

    Header_t& Header() const;
    vr::EIOBufferError MapRing(uint32_t unElementCount);
    vr::EIOBufferError CheckAccess(vr::EIOBufferMode eNeeded, size_t unSize) const;
    void CountOpener(int nChange);

    const vr::PropertyContainerHandle_t m_ulBufferId;
    const vr::EIOBufferMode m_eMode;
    std::unique_ptr<CPatientMutex> m_pMutex; ///< Guards the section and the read position.
    std::unique_ptr<IPC::ISharedMem> m_pMemory;
    std::span<std::byte> m_ring;
    uint32_t m_unElementSize = 0;
    uint64_t m_ulReadPosition = 0; ///< In bytes from the start of the stream.
};
