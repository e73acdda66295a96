#pragma once

#include "vrcommon/sharedstate/eventring.h"

/// The events that are meant for one driver, from the moment that this was made. It is behind
/// PollNextEvent of the server's and the compositor's hosts, and used by one thread at a time.
class CDriverEventReader {
public:
    /// What becomes of an event that the caller has no room for, once it is logged.
    enum class EUnconvertible { Keep, Skip };

    CDriverEventReader(const CEventRingReader::Ring_t& ring, uint32_t unDriver,
                       EUnconvertible eUnconvertible = EUnconvertible::Keep)
        : m_ring(ring), m_reader(CEventRingReader::AtEnd(ring)),
          m_nDriver(static_cast<int32_t>(unDriver)), m_eUnconvertible(eUnconvertible) {}

    bool PollNextEvent(vr::VREvent_t* pEvent, uint32_t unEventSize);

private:
    const CEventRingReader::Ring_t& m_ring;
    CEventRingReader m_reader;
    int32_t m_nDriver;
    EUnconvertible m_eUnconvertible;
};
