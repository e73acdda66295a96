#include "vrcommon/sharedstate/eventring.h"

#include "vrcommon/sharedstate/eventdataflags.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/log.h"
#include "vrcore/logflood.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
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
        const uint64_t ulCount = ring->ulWrittenCount.load(std::memory_order_relaxed) + 1;
        ring->records[(ulCount - 1) % EventRing_t::k_unCapacity] = record;
        // Readers that find nothing new look at the count without the lock.
        ring->ulWrittenCount.store(ulCount, std::memory_order_release);
        ring->unWriteIndex = ulCount % EventRing_t::k_unCapacity;
        // Both sequentially consistent, against the sleeper's count before its look at the index:
        // either it sees the new index, or this sees it counted.
        if (ring->unSleepingReaders.load() != 0)
            os::FutexWake(ring->unWriteIndex, os::k_nWakeAll);
    }
    m_pSignal->Set();
}

uint32_t CEventRingSleeper::GetWriteMark() const {
    const EventRing_t* pRing = m_block.GetUnlocked();
    return pRing ? uint32_t(pRing->ulWrittenCount.load()) : 0;
}

bool CEventRingSleeper::SleepUntilWrittenAfter(uint32_t unSeenMark, os::CDeadline deadline) {
    EventRing_t* pRing = m_block.GetUnlocked();
    if (!pRing)
        return false;
    // The mark's slot, since the capacity divides 2^32. Only the slot fits a futex: writers that
    // lap the ring before this sleeps have spent their wakes, and the next write wakes it.
    const uint32_t unSeenIndex = unSeenMark % EventRing_t::k_unCapacity;
    const auto isUnwritten = [&] {
        return uint32_t(pRing->ulWrittenCount.load()) == unSeenMark &&
               pRing->unWriteIndex.load() == unSeenIndex;
    };
    pRing->unSleepingReaders.fetch_add(1);
    while (isUnwritten() && os::FutexWait(pRing->unWriteIndex, unSeenIndex, deadline)) {
    }
    pRing->unSleepingReaders.fetch_sub(1);
    return !isUnwritten();
}

CEventRingReader CEventRingReader::AtEnd(const Ring_t& ring) {
    return CEventRingReader(ring.IsValid() ? ring.GetUnlocked()->ulWrittenCount.load() : 0);
}

CEventRingReader CEventRingReader::AtSlot(const Ring_t& ring, uint32_t unSlot) {
    CEventRingReader reader = AtEnd(ring);
    if (unSlot >= EventRing_t::k_unCapacity) {
        LogWithLevel(LogLevel_Warning, "Local next event counter is invalid at %u. Resetting\n",
                     unSlot);
        return reader;
    }
    const uint64_t ulWrittenSince =
        (reader.GetSlot() + EventRing_t::k_unCapacity - unSlot) % EventRing_t::k_unCapacity;
    // A slot that this ring's writers have not reached yet was taken from another ring.
    if (ulWrittenSince <= reader.m_ulReadCount)
        reader.m_ulReadCount -= ulWrittenSince;
    return reader;
}

bool CEventRingReader::CatchUp(uint64_t ulWrittenCount) {
    // A process that writes over the ring would bring a line with each read.
    static CLogFlood s_damagedCounts, s_laps;
    if (ulWrittenCount < m_ulReadCount) {
        // Only a damaged count is behind a reader.
        s_damagedCounts.Log(LogLevel_Warning,
                            "Local next event counter is invalid at %" PRIu64 ". Resetting\n",
                            m_ulReadCount);
        m_ulReadCount = ulWrittenCount;
    }
    const uint64_t ulUnread = ulWrittenCount - m_ulReadCount;
    if (ulUnread > EventRing_t::k_unCapacity) {
        const uint64_t ulLost = ulUnread - EventRing_t::k_unCapacity;
        s_laps.Log(LogLevel_Warning,
                   "Fell %" PRIu64 " events behind in the event queue, which holds %u: the "
                   "oldest %" PRIu64 " were written over unread\n",
                   ulUnread, EventRing_t::k_unCapacity, ulLost);
        m_ulReadCount += ulLost;
    }
    return ulUnread != 0;
}

std::optional<VREventRecord_t> CEventRingReader::Read(const Ring_t& ring) {
    if (!ring.IsValid())
        return std::nullopt;
    const EventRing_t& unlocked = *ring.GetUnlocked();
    if (!IsWriteIndexSound(unlocked.unWriteIndex.load()))
        return std::nullopt;
    // Most polls find nothing new, and take no lock for it.
    if (unlocked.ulWrittenCount.load(std::memory_order_acquire) == m_ulReadCount)
        return std::nullopt;

    VREventRecord_t record;
    {
        // Writers hold the lock for the record and the count together, so neither moves here.
        const auto locked = ring.Lock();
        if (!CatchUp(locked->ulWrittenCount.load(std::memory_order_relaxed)))
            return std::nullopt;
        record = locked->records[GetSlot()];
    }
    ++m_ulReadCount;
    record.data = ReadSharedEventData(record.eType, record.data);
    return record;
}
