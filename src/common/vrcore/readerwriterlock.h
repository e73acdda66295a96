#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

/// Many readers or one writer. Unlike std::shared_mutex it prefers writers: one that waits keeps
/// new readers out. A holder must not ask for it again, in either mode.
class CReaderWriterLock {
public:
    void AcquireShared();
    void ReleaseShared();
    void AcquireExclusive();
    void ReleaseExclusive();

    // The spelling that the standard scoped locks need.
    void lock() { AcquireExclusive(); }
    void unlock() { ReleaseExclusive(); }
    void lock_shared() { AcquireShared(); }
    void unlock_shared() { ReleaseShared(); }

private:
    std::mutex m_countGuard;
    std::condition_variable m_writerTurn;
    std::condition_variable m_readersMayEnter;
    uint32_t m_unWriterCount = 0; ///< The one inside, and those that wait.
    uint32_t m_unActiveReaderCount = 0;
    bool m_bWriterInside = false;
};

using CSharedLockScope = std::shared_lock<CReaderWriterLock>;
using CExclusiveLockScope = std::unique_lock<CReaderWriterLock>;
