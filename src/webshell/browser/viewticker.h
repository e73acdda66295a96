#pragma once

#include <functional>
#include <map>
#include <vector>

/// Runs the periodic task of every open view from one timer, so that the browser process wakes
/// once a period however many views it has. Each period is counted from the start of the last
/// one, so that a task's own duration shortens the wait. On the main thread only.
class CViewTicker {
public:
    static constexpr unsigned k_unPeriodMs = 11;

    /// False from the task ends it.
    using Task_t = std::function<bool()>;

    static CViewTicker& Get();

    /// The task runs from the next period on, until it returns false or is removed.
    void Add(const void* pOwner, Task_t task);
    void Remove(const void* pOwner);
    bool Has(const void* pOwner) const { return m_tasks.contains(pOwner); }

private:
    CViewTicker() = default;
    static int OnTimer(void* pThis);
    void RunTasks();

    std::map<const void*, Task_t> m_tasks;
    std::vector<const void*> m_running; ///< Kept, so that a period allocates nothing.
    unsigned m_unSource = 0;            ///< While there is a task.
};
