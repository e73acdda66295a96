#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

/// Lets the waits of a worker thread end early when its owner stops it.
class TRLWorkerStop {
public:
    /// False when the stop came first.
    bool WaitFor(std::chrono::milliseconds duration) {
        std::unique_lock lock(m_mutex);
        return !m_changed.wait_for(lock, duration, [this] { return m_bStopped; });
    }
    void Stop() {
        {
            const std::scoped_lock lock(m_mutex);
            m_bStopped = true;
        }
        m_changed.notify_all();
    }
    bool IsStopped() const {
        const std::scoped_lock lock(m_mutex);
        return m_bStopped;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bStopped = false;
};
