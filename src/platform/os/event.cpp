#include "os/event.h"

namespace os {
namespace {

// An automatic event's word.
constexpr uint32_t k_unPassMask = 0xffff;
constexpr uint32_t k_unOneSleeper = 0x10000;

uint32_t Passes(uint32_t unState) {
    return unState & k_unPassMask;
}

uint32_t Sleepers(uint32_t unState) {
    return unState / k_unOneSleeper;
}

// A manual event's word.
constexpr uint32_t k_unMaySleep = 0x80000000;
constexpr uint32_t k_unChangeMask = ~k_unMaySleep;

bool IsSetState(uint32_t unState) {
    return unState & 1;
}

} // namespace

void CEvent::Set() {
    m_eReset == EReset::Auto ? SetAuto() : SetManual();
}

bool CEvent::Wait(CDeadline deadline) {
    return m_eReset == EReset::Auto ? WaitAuto(deadline) : WaitManual(deadline);
}

void CEvent::Reset() {
    m_eReset == EReset::Auto ? ResetAuto() : ResetManual();
}

bool CEvent::IsSetAs(EReset eReset) const {
    const uint32_t unState = m_state;
    return eReset == EReset::Auto ? Passes(unState) > Sleepers(unState) : IsSetState(unState);
}

// Whoever takes the pass may free the event, so once the exchange has succeeded only the word's
// address is used. Waking a futex whose memory is gone is harmless: where it is unmapped the call
// fails, and where the memory was reused a waiter on it wakes spuriously, which every futex
// waiter allows for. Even a Set that adds no pass exchanges, to publish the caller's writes to
// whoever takes the pass that stands.
void CEvent::SetAuto() {
    uint32_t unState = 0;
    uint32_t unNew;
    do {
        unNew = Passes(unState) <= Sleepers(unState) ? unState + 1 : unState;
    } while (!m_state.compare_exchange_weak(unState, unNew));
    if (Passes(unState) < Sleepers(unState))
        FutexWake(m_state, 1);
}

void CEvent::SetManual() {
    uint32_t unState = m_state.load(std::memory_order_relaxed);
    uint32_t unNew;
    do {
        unNew = IsSetState(unState) ? unState : (unState & k_unChangeMask) + 1;
    } while (!m_state.compare_exchange_weak(unState, unNew));
    if (unState & k_unMaySleep)
        FutexWake(m_state, k_nWakeAll);
}

void CEvent::ResetAuto() {
    uint32_t unState = m_state;
    while (Passes(unState) > Sleepers(unState) &&
           !m_state.compare_exchange_weak(unState, unState - 1)) {
    }
}

void CEvent::ResetManual() {
    uint32_t unState = m_state;
    while (IsSetState(unState) &&
           !m_state.compare_exchange_weak(unState, (unState + 1) & k_unChangeMask)) {
    }
}

bool CEvent::WaitAuto(CDeadline deadline) {
    uint32_t unState = m_state;
    uint32_t unCounted = 0;
    for (bool bInTime = deadline.Ticks() > 0;;) {
        // An event made anew, after another process cut it short, no longer counts this sleeper.
        if (Sleepers(unState) == 0)
            unCounted = 0;
        if (Passes(unState) > 0) {
            if (m_state.compare_exchange_weak(unState, unState - unCounted - 1))
                return true;
        } else if (!bInTime) {
            if (unCounted == 0 || m_state.compare_exchange_weak(unState, unState - unCounted))
                return false;
        } else if (unCounted == 0) {
            if (m_state.compare_exchange_weak(unState, unState + k_unOneSleeper)) {
                unCounted = k_unOneSleeper;
                unState += k_unOneSleeper;
            }
        } else {
            bInTime = FutexWait(m_state, unState, deadline);
            unState = m_state;
        }
    }
}

bool CEvent::WaitManual(CDeadline deadline) {
    uint32_t unState = m_state;
    if (IsSetState(unState))
        return true;
    // While it is not set, only a Set changes the count.
    const uint32_t unUnset = unState & k_unChangeMask;
    for (bool bInTime = deadline.Ticks() > 0; bInTime && (unState & k_unChangeMask) == unUnset;) {
        if (!(unState & k_unMaySleep)) {
            if (!m_state.compare_exchange_weak(unState, unState | k_unMaySleep))
                continue;
            unState |= k_unMaySleep;
        }
        bInTime = FutexWait(m_state, unState, deadline);
        unState = m_state;
    }
    return (unState & k_unChangeMask) != unUnset;
}

} // namespace os
