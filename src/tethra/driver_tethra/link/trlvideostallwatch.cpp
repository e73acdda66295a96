/*
 * Notes when the acknowledged frame number last changed and decides at each submitted frame
 * whether the stream must restart.
 */
#include "tethra/driver_tethra/link/trlvideostallwatch.h"

#include "tethra/driver_tethra/link/trlclock.h"

void TRLVideoStallWatch::OnFrameAck(uint16_t usFrame, uint32_t unNow) {
    // A repeated number must not renew the time, or acknowledgements of one old frame would hide a
    // stall.
    if (m_nLastAcknowledged == usFrame)
        return;
    m_nLastAcknowledged = usFrame;
    m_unLastAccepted = unNow;
}

bool TRLVideoStallWatch::OnFrameSubmit(uint32_t unNow, bool bResetAllowed) {
    const bool bReset = bResetAllowed &&
                        TRLMicrosecondsBetween(m_unLastAccepted, unNow) > k_nStallMicroseconds &&
                        m_ulFramesSinceReset > k_ulFramesBeforeReset;
    if (bReset) {
        m_unLastAccepted = unNow;
        // The current frame is counted below, so the next reset comes at the 11th frame after it
        // at the earliest.
        m_ulFramesSinceReset = 0;
    }
    ++m_ulFramesSinceReset;
    return bReset;
}
