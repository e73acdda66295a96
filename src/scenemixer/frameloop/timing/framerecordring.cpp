/*
 * Keeps frame records between two running counters that are reduced to a slot only on access, and
 * hands them out in order of arrival once they are marked finished.
 */
#include "scenemixer/frameloop/timing/framerecordring.h"

#include <algorithm>

FrameRecord_t* CFrameRecordRing::Find(uint32_t unFrameId) {
    for (uint32_t unIndex = m_unReadIndex; unIndex != m_unWriteIndex; ++unIndex) {
        if (At(unIndex).unFrameId == unFrameId)
            return &At(unIndex);
    }
    return nullptr;
}

FrameRecord_t& CFrameRecordRing::FindOrAppend(uint32_t unFrameId) {
    if (FrameRecord_t* pRecord = Find(unFrameId))
        return *pRecord;
    // The oldest record gives way even if it is unfinished, and Find no longer returns it.
    if (m_unWriteIndex - m_unReadIndex == k_unCapacity)
        ++m_unReadIndex;

    FrameRecord_t& record = At(m_unWriteIndex++);
    record = {};
    record.timing.unFrameIndex = TakeSerial();
    record.unFrameId = unFrameId;
    return record;
}

void CFrameRecordRing::FinishBelow(uint32_t unFrameId) {
    for (uint32_t unIndex = m_unReadIndex; unIndex != m_unWriteIndex; ++unIndex)
        At(unIndex).bFinished |= At(unIndex).unFrameId < unFrameId;
}

FrameRecord_t* CFrameRecordRing::PopFinished() {
    // An unfinished oldest record holds back any finished ones behind it.
    if (m_unReadIndex == m_unWriteIndex || !At(m_unReadIndex).bFinished)
        return nullptr;
    FrameRecord_t& record = At(m_unReadIndex++);
    // Arrival order need not be id order, so a smaller id must not lower the mark.
    m_unLastFinishedFrameId = std::max(m_unLastFinishedFrameId, record.unFrameId);
    return &record;
}
