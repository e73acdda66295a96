#include "vrcommon/drivers/drivereventreader.h"

#include "vrcommon/names/enumnames.h"
#include "vrcore/log.h"

bool CDriverEventReader::PollNextEvent(vr::VREvent_t* pEvent, uint32_t unEventSize) {
    while (true) {
        const CEventRingReader before = m_reader;
        const std::optional<VREventRecord_t> record = m_reader.Read(m_ring);
        if (!record)
            return false;
        if (!record->IsForDriver(m_nDriver) || record->unTargetProcessId != 0)
            continue;
        if (ConvertQueuedEventToVREvent(pEvent, *record, unEventSize))
            return true;

        LogWithLevel(LogLevel_Error, "Failed to convert event of type %s\n",
                     EVREventTypeToString(record->eType));
        if (m_eUnconvertible == EUnconvertible::Keep)
            m_reader = before;
        return false;
    }
}
