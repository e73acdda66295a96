#pragma once

#include "webshell/common/eventringwake.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

/// Runs the periodic task of every open view from one timer, so that the browser process wakes
/// once a period however many views it has. Each period is counted from the start of the last
/// one, so that a task's own duration shortens the wait. While no task has had anything to do
/// for a while, the timer stops, and the next write to the event ring, where the views' input
/// arrives, or the next Wake starts it again. On the main thread only.
class CViewTicker {
public:
    static constexpr unsigned k_unPeriodMs = 11;
    /// Half a second without work: short enough to be idle soon after the last input, long
    /// enough that a person's input, whose events come every period, never stops the timer.
    static constexpr unsigned k_unQuietPeriodsBeforeSleep = 45;

    enum class ETick {
        Busy,  ///< The task did something, or has something left to do.
        Quiet, ///< Nothing came for it.
        Done,  ///< The task is over.
    };
    using Task_t = std::function<ETick()>;

    static CViewTicker& Get();

    /// The task runs from the next period on, until it returns Done or is removed.
    void Add(const void* pOwner, Task_t task);
    void Remove(const void* pOwner);
    bool Has(const void* pOwner) const { return m_tasks.contains(pOwner); }

    /// For work that reaches a task by other ways than the event ring: the timer runs again.
    void Wake();
    bool IsSleeping() const { return !m_unSource && !m_tasks.empty(); }

private:
    CViewTicker();
    static int OnTimer(void* pThis);
    void OnRingWritten();
    /// One period: false when the timer is to stop.
    bool Tick();
    /// True when a task was busy.
    bool RunTasks();

    std::map<const void*, Task_t> m_tasks;
    std::vector<const void*> m_running; ///< Kept, so that a period allocates nothing.
    unsigned m_unSource = 0;            ///< While there is a task and the timer is not asleep.
    unsigned m_unQuietPeriods = 0;
    int64_t m_nLastTickMicroseconds = 0; ///< GLib's monotonic clock.
    CEventRingWake m_ringWake;
};
