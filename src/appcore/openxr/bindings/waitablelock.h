#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

/// A lock that belongs to no thread, and that can be waited for with a time-out. Not re-entrant.
class CWaitableLock {
public:
    void lock() {
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [this] { return !m_bTaken; });
        m_bTaken = true;
    }

    bool try_lock_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        if (!m_released.wait_for(lock, timeout, [this] { return !m_bTaken; }))
            return false;
        return m_bTaken = true;
    }

    void unlock() {
        const std::lock_guard lock(m_mutex);
        m_bTaken = false;
        m_released.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_bTaken = false;
};
