#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace IPC {

/// A re-entrant lock of the threads of one process, taken with a time-out. It is a mutex and a
/// condition variable, whose waits the thread sanitizer follows: it misses the timed take of a
/// std::recursive_timed_mutex, and would report each release of one as that of a lock not held.
class CThreadsLock {
public:
    bool TryLockFor(std::chrono::milliseconds timeout) {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock lock(m_mutex);
        const auto IsFree = [&] { return m_unDepth == 0 || m_owner == self; };
        // The holder's waits for a mutex, each bounded, don't count against the time-out, which
        // is for a hold that lasts: cut short by them, a waiter would copy the block beside the
        // holder's writes once its wait ended. So the time-out counts from the end of the last.
        // A wait's deadline reads the clock: a lock that is free costs no look at it.
        while (!IsFree()) {
            m_free.wait(lock, [&] { return IsFree() || m_unHolderWaits == 0; });
            const uint64_t ulWaitsEnded = m_ulHolderWaitsEnded;
            const auto IsFreeOrHolderWaited = [&] {
                return IsFree() || m_unHolderWaits != 0 || m_ulHolderWaitsEnded != ulWaitsEnded;
            };
            if (!IsFree() && !m_free.wait_for(lock, timeout, IsFreeOrHolderWaited))
                return false;
        }
        m_owner = self;
        ++m_unDepth;
        return true;
    }

    /// By the thread that holds it.
    void Unlock() {
        const std::scoped_lock lock(m_mutex);
        if (--m_unDepth != 0)
            return;
        m_owner = {};
        m_free.notify_one();
    }

    /// By the thread that holds it, around a wait of its own for a mutex.
    void BeginHolderWait() {
        const std::scoped_lock lock(m_mutex);
        ++m_unHolderWaits;
    }
    void EndHolderWait() {
        const std::scoped_lock lock(m_mutex);
        --m_unHolderWaits;
        ++m_ulHolderWaitsEnded;
        m_free.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    std::thread::id m_owner;
    uint32_t m_unDepth = 0;
    uint32_t m_unHolderWaits = 0;
    /// Counts the holders' waits that ended: a waiter counts its time-out from the last.
    uint64_t m_ulHolderWaitsEnded = 0;
};

} // namespace IPC
