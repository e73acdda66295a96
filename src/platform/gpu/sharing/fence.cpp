/*
 * Blocks on and moves the fence's counter, with sleepers woken through the state's change count.
 */
#include "gpu/sharing/fence.h"

namespace gpu {

bool CFence::WaitForValue(uint64_t ulValue, Timeout_t timeout) {
    const os::CDeadline deadline(timeout);
    for (;;) {
        // Read before the value, so a SetValue that slips in between changes the count and the
        // sleep ends at once.
        const uint32_t unChanges = m_state.changes;
        if (m_state.ulValue >= ulValue)
            return true;
        if (!os::FutexWait(m_state.changes, unChanges, deadline))
            return m_state.ulValue >= ulValue;
    }
}

void CFence::SetValue(uint64_t ulValue) {
    if (m_pShared)
        m_pShared->KeepFenceValue(ulValue);
    m_state.ulValue = ulValue;
    m_state.Announce();
}

} // namespace gpu
