#pragma once

#include <chrono>
#include <cstdint>

/// How long the server's main loop may wait for a wake before it runs its next frame.
///
/// What needs a frame soon wakes the loop: an event, a served request, a mailbox message, a
/// component that subscribers hear of. For a while after each wake the frames keep the busy
/// period even without one, since drivers and members poll in their frames (the end of a
/// vibration, a write that had to wait) and count on that pace while something goes on. Once
/// nothing has woken the loop for that while, it runs a frame only each idle period, which the
/// timers that members keep in seconds and the drivers' slowest polls allow.
class CMainLoopPacer {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds k_busyPeriod{10};
    static constexpr std::chrono::milliseconds k_idlePeriod{50};
    static constexpr std::chrono::milliseconds k_busyLinger{1000};

    /// Busy from the start, while the drivers and the first clients settle.
    explicit CMainLoopPacer(Clock::time_point now) : m_lastWake(now) {}

    /// How long the wait before the next frame may last.
    uint32_t GetWaitMs(Clock::time_point now) const {
        const auto period = now - m_lastWake < k_busyLinger ? k_busyPeriod : k_idlePeriod;
        return static_cast<uint32_t>(period.count());
    }

    /// After each wait: whether a wake ended it.
    void OnWaitEnded(bool bWoken, Clock::time_point now) {
        if (bWoken)
            m_lastWake = now;
    }

private:
    Clock::time_point m_lastWake;
};
