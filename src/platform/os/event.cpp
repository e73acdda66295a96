#include "os/event.h"

namespace os {

void CEvent::Set() {
    m_eReset == EReset::Auto ? SetAuto() : SetManual();
}

bool CEvent::Wait(CDeadline deadline) {
    return m_eReset == EReset::Auto ? WaitAuto(deadline) : WaitManual(deadline);
}

void CEvent::Reset() {
    if (m_eReset == EReset::Auto) {
        m_state = 0;
        return;
    }
    uint32_t unState = m_state;
    while ((unState & 1) && !m_state.compare_exchange_weak(unState, unState + 1)) {
    }
}

void CEvent::SetAuto() {
    uint32_t unPasses = 0;
    if (m_state.compare_exchange_strong(unPasses, 1)) {
        if (m_unSleepers > 0)
            FutexWake(m_state, 1);
        return;
    }
    if (m_unSleepers == 0) {
        // Publishes the caller's writes to whoever takes the pass, or renews one just taken.
        if (!m_state.compare_exchange_strong(unPasses, unPasses))
            SetAuto();
        return;
    }

    // The pass that is there may be meant for a waiter that has not run yet. A further one stands
    // only if it finds a sleeper of its own.
    unPasses = ++m_state;
    if (FutexWake(m_state, 1) == 0) {
        while (unPasses > 1 && !m_state.compare_exchange_weak(unPasses, unPasses - 1)) {
        }
    }
}

void CEvent::SetManual() {
    if (!(m_state.fetch_or(1) & 1) && m_unSleepers > 0)
        FutexWake(m_state, k_nWakeAll);
}

bool CEvent::WaitAuto(CDeadline deadline) {
    for (bool bInTime = true;; bInTime = Sleep(0, deadline)) {
        uint32_t unPasses = m_state;
        while (unPasses > 0) {
            if (m_state.compare_exchange_weak(unPasses, unPasses - 1))
                return true;
        }
        if (!bInTime)
            return false;
    }
}

bool CEvent::WaitManual(CDeadline deadline) {
    const uint32_t unState = m_state;
    if (unState & 1)
        return true;
    while (m_state == unState && Sleep(unState, deadline)) {
    }
    return m_state != unState;
}

bool CEvent::Sleep(uint32_t unState, CDeadline deadline) {
    ++m_unSleepers;
    const bool bInTime = FutexWait(m_state, unState, deadline);
    --m_unSleepers;
    return bInTime;
}

} // namespace os
