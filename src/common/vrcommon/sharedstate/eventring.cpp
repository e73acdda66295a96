#include "vrcommon/sharedstate/eventring.h"

#include "vrcommon/sharedstate/eventdataflags.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/log.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

/// Any process may have damaged the index.
bool IsWriteIndexSound(uint32_t unIndex) {
    static std::atomic_flag s_reported;
    if (unIndex < EventRing_t::k_unCapacity)
        return true;
    if (!s_reported.test_and_set()) {
        LogWithLevel(LogLevel_Error,
                     "Something went wrong with the event queue and it has %u events when %u are "
                     "the maximum possible\n",
                     unIndex, EventRing_t::k_unCapacity);
    }
    return false;
}

// Idle readers look at the write index without the lock.
const os::FutexWord& WriteIndexOf(const EventRing_t& ring) {
    return ring.unWriteIndex;
}

} // namespace

bool ConvertQueuedEventToVREvent(vr::VREvent_t* pEvent, const VREventRecord_t& record,
                                 uint32_t unEventSize) {
    if (!pEvent || unEventSize < offsetof(vr::VREvent_t, data))
        return false;

    vr::VREvent_t event{};
    event.eType = record.eType;
    event.unDeviceIndex = record.unDeviceIndex;
    event.flAgeSeconds =
        static_cast<float>(GetSecondsSinceStart() - TicksToSecondsSinceStart(record.nTicks));
    event.data = record.data;
    std::memcpy(pEvent, &event, std::min<size_t>(unEventSize, sizeof(event)));
    return true;
}

VREventRecord_t VREventToRecord(const vr::VREvent_t& event) {
    return {.eType = event.eType,
            .unDeviceIndex = event.unDeviceIndex,
            .data = event.data,
            .nTicks = GetTicks() - SecondsToTicks(event.flAgeSeconds)};
}

bool CEventRingWriter::Init() {
    if (m_block.Init())
        m_pSignal = CreateNamespacedEvent("ServerEventSignal");
    return m_pSignal != nullptr;
}

void CEventRingWriter::Write(const VREventRecord_t& record) {
    if (!m_pSignal)
        return;
    {
        const auto ring = m_block.Lock();
        uint32_t unIndex = WriteIndexOf(*ring);
        if (!IsWriteIndexSound(unIndex))
            unIndex = 0;
        ring->records[unIndex] = record;
        ring->unWriteIndex = (unIndex + 1) % EventRing_t::k_unCapacity;
        // Both sequentially consistent, against the sleeper's count before its look at the index:
        // either it sees the new index, or this sees it counted.
        if (ring->unSleepingReaders.load() != 0)
            os::FutexWake(ring->unWriteIndex, os::k_nWakeAll);
    }
    m_pSignal->Set();
}

uint32_t CEventRingSleeper::GetWriteIndex() const {
    const EventRing_t* pRing = m_block.GetUnlocked();
    return pRing ? pRing->unWriteIndex.load() : 0;
}

bool CEventRingSleeper::SleepUntilWrittenAfter(uint32_t unSeenIndex, os::CDeadline deadline) {
    EventRing_t* pRing = m_block.GetUnlocked();
    if (!pRing)
        return false;
    pRing->unSleepingReaders.fetch_add(1);
    while (pRing->unWriteIndex.load() == unSeenIndex &&
           os::FutexWait(pRing->unWriteIndex, unSeenIndex, deadline)) {
    }
    pRing->unSleepingReaders.fetch_sub(1);
    return pRing->unWriteIndex.load() != unSeenIndex;
}

CEventRingReader CEventRingReader::AtEnd(const Ring_t& ring) {
    return CEventRingReader(ring.IsValid() ? WriteIndexOf(*ring.GetUnlocked()).load() : 0);
}

std::optional<VREventRecord_t> CEventRingReader::Read(const Ring_t& ring) {
    if (!ring.IsValid())
        return std::nullopt;
    const uint32_t unWriteIndex = WriteIndexOf(*ring.GetUnlocked());
    if (!IsWriteIndexSound(unWriteIndex))
        return std::nullopt;

    if (m_unIndex >= EventRing_t::k_unCapacity) {
        LogWithLevel(LogLevel_Warning, "Local next event counter is invalid at %u. Resetting\n",
                     m_unIndex);
        m_unIndex = unWriteIndex;
    }
    if (m_unIndex == unWriteIndex)
        return std::nullopt;

    VREventRecord_t record = ring.Lock()->records[m_unIndex];
    record.data = ReadSharedEventData(record.eType, record.data);
    m_unIndex = (m_unIndex + 1) % EventRing_t::k_unCapacity;
    return record;
}
