#pragma once

#include "os/futex.h"

namespace os {

enum class EReset : uint32_t {
    Auto,   ///< Each Set releases one waiter, or else the next one to come.
    Manual, ///< Set releases all waiters, and the event stays set until Reset.
};

/// An event for the threads of one process or, where it lies in shared memory, of several.
/// Set makes no system call while nobody waits.
///
/// A waiter may destroy the event as soon as its wait returns, even while the Set that released
/// it is still running: Set touches the event in one atomic operation, and only wakes the word's
/// address after it.
class CEvent {
public:
    explicit CEvent(EReset eReset = EReset::Auto, bool bInitiallySet = false)
        : m_state(bInitiallySet ? 1 : 0), m_eReset(eReset) {}

    void Set();
    void Reset();

    /// False when the deadline passed.
    bool Wait(CDeadline deadline = k_forever);

    EReset GetReset() const { return m_eReset; }

    /// Has every sleeper look at the event again.
    void WakeAll() const { FutexWake(m_state, k_nWakeAll); }

private:
    /// Takes the kind of reset from its caller, since another process may overwrite the event's.
    friend class CNamedEvent;

    bool IsSetAs(EReset eReset) const;
    void SetAuto();
    void SetManual();
    void ResetAuto();
    void ResetManual();
    bool WaitAuto(CDeadline deadline);
    bool WaitManual(CDeadline deadline);

    /// Auto: the waits that may pass in the low half, the waiters that sleep or are about to in
    /// the high half. A pass beyond one per sleeper is the event being set; a pass that a Set
    /// raised for a sleeper stands even when a Reset follows. A killed sleeper stays counted, so
    /// a later Set may leave one pass too many.
    /// Manual: the high bit while somebody may sleep; below it a count of changes, odd while set,
    /// so that a waiter notices a Set even when a Reset follows before it runs.
    FutexWord m_state;
    EReset m_eReset;
};

} // namespace os
