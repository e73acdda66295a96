#pragma once

#include "tandril/initerror.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace fuzz {

/// A thread that hosts a process's main object inside the fuzzing process: the body makes it,
/// reports how its start went, then runs it. Made only once the start is reported; a failed start
/// ends the process, since no input could reach what failed to start.
class CHostThread {
public:
    using Report_t = std::function<void(vr::EVRInitError)>;

    explicit CHostThread(std::function<void(const Report_t&)> body) {
        std::unique_lock lock(m_mutex);
        m_thread =
            std::thread([this, body = std::move(body)] { body([this](auto e) { Report(e); }); });
        m_started.wait(lock, [this] { return m_eResult.has_value(); });
        if (*m_eResult != vr::VRInitError_None)
            std::abort();
    }

    /// Once the body has been told to end; again, it does nothing.
    void Join() {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void Report(vr::EVRInitError eResult) {
        {
            const std::scoped_lock lock(m_mutex);
            m_eResult = eResult;
        }
        m_started.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_started;
    std::optional<vr::EVRInitError> m_eResult; ///< Under the mutex.
    std::thread m_thread;
};

} // namespace fuzz
