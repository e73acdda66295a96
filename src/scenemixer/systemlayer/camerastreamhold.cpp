#include "scenemixer/systemlayer/camerastreamhold.h"

#include "scenemixer/context/mixercontext.h"

#include <utility>

bool CCameraStreamHold::Want(ICameraStreamService* pStream, bool bWanted) {
    if (!pStream || bWanted == m_bAsked)
        return m_bStreaming;
    m_bAsked = bWanted;
    if (m_bAsked)
        m_bStreaming = pStream->AcquireCameraStream(m_ulUser);
    else if (std::exchange(m_bStreaming, false))
        pStream->ReleaseCameraStream(m_ulUser);
    return m_bStreaming;
}
