#pragma once

#include "vrcommon/sharedstate/eventring.h"

/// The events that are meant for one driver, from the moment that this was made. It is behind
/// PollNextEvent of the server's and the compositor's hosts, and used by one thread at a time.
class CDriverEventReader {
public:
    CDriverEventReader(const CEventRingReader::Ring_t& ring, uint32_t unDriver)
        : m_ring(ring), m_reader(CEventRingReader::AtEnd(ring)),
          m_nDriver(static_cast<int32_t>(unDriver)) {}

    /// An event that the caller has no room for is logged, and stays the next one.
    bool PollNextEvent(vr::VREvent_t* pEvent, uint32_t unEventSize);

private:
    const CEventRingReader::Ring_t& m_ring;
    CEventRingReader m_reader;
    int32_t m_nDriver;
};
