/*
 * Keeps one user's claim on the camera's stream in step with whether it is wanted, releasing only
 * what was granted and spacing out the asks after a refusal.
 */
#include "scenemixer/systemlayer/camerastreamhold.h"

#include "scenemixer/context/mixercontext.h"

#include <utility>

bool CCameraStreamHold::Want(ICameraStreamService* pStream, bool bWanted) {
    if (!pStream)
        return m_bStreaming;
    if (!bWanted) {
        if (std::exchange(m_bStreaming, false))
            pStream->ReleaseCameraStream(m_ulUser);
        // Clearing the wait lets the next want ask at once, even shortly after a refusal.
        m_askAgain = os::Duration::zero();
    } else if (!m_bStreaming && m_askAgain.HasPassed()) {
        m_bStreaming = pStream->AcquireCameraStream(m_ulUser);
        m_askAgain = k_askAgainAfter;
    }
    return m_bStreaming;
}
