#pragma once

#include "os/futex.h"

namespace os {

enum class EReset : uint32_t {
    Auto,   ///< Each Set releases one waiter, or else the next one to come.
    Manual, ///< Set releases all waiters, and the event stays set until Reset.
};

/// An event for the threads of one process or, where it lies in shared memory, of several.
/// Set makes no system call while nobody waits.
class CEvent {
public:
    explicit CEvent(EReset eReset = EReset::Auto, bool bInitiallySet = false)
        : m_state(bInitiallySet ? 1 : 0), m_eReset(eReset) {}

    void Set();
    void Reset();

    /// False when the deadline passed.
    bool Wait(CDeadline deadline = k_forever);

private:
    void SetAuto();
    void SetManual();
    bool WaitAuto(CDeadline deadline);
    bool WaitManual(CDeadline deadline);
    bool Sleep(uint32_t unState, CDeadline deadline);

    /// Auto: the number of waits that may pass. Manual: odd while set, and raised by each change,
    /// so that a waiter notices a Set even when a Reset follows before it runs.
    FutexWord m_state;
    /// Never too low. A killed waiter leaves it too high, which only costs system calls.
    std::atomic<uint32_t> m_unSleepers = 0;
    EReset m_eReset;
};

} // namespace os
