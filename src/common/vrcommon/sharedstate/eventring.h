#pragma once

#include "os/clock.h"
#include "os/futex.h"
#include "tandril/events.h"
#include "vrcore/ipc/sharedblock.h"

#include <array>
#include <atomic>
#include <optional>

/// An event as the ring stores it, with whom it is meant for.
struct VREventRecord_t {
    static constexpr int32_t k_nEveryDriver = -1;

    vr::EVREventType eType{};
    vr::TrackedDeviceIndex_t unDeviceIndex = vr::k_unTrackedDeviceIndexInvalid;
    vr::VREventData_t data{};
    int64_t nTicks = 0;
    vr::VROverlayHandle_t ulOverlay = vr::k_ulOverlayHandleInvalid;
    int32_t nTargetDriver = k_nEveryDriver;
    uint32_t unTargetProcessId = 0; ///< 0 for every process.

    bool IsForProcess(uint32_t unProcessId) const {
        return unTargetProcessId == 0 || unTargetProcessId == unProcessId;
    }
    bool IsForDriver(int32_t nDriver) const {
        return ulOverlay == vr::k_ulOverlayHandleInvalid &&
               (nTargetDriver == k_nEveryDriver || nTargetDriver == nDriver);
    }
};
static_assert(sizeof(VREventRecord_t) == 80);

/// The events of the whole system. Writers never wait: a reader that falls a lap behind loses the
/// oldest of what it has not read, and is told so.
struct EventRing_t {
    static constexpr SharedBlockInfo_t k_info{"VR_EventState", "VR_EventMutex", true};
    static constexpr uint32_t k_unCapacity = 512;

    std::array<VREventRecord_t, k_unCapacity> records;
    /// The slot of the next record: the written count modulo the capacity. Also the word that idle
    /// readers sleep on.
    os::FutexWord unWriteIndex;
    SharedFlag_t bSendSystemButtonToAllApps;
    uint32_t unDisplayHostProcessId; ///< Of the display runtime's host; 0 for none.
    /// Readers asleep on the write index, of every process; a writer wakes them only when there
    /// is one, so that a write costs no system call while nobody sleeps. A reader killed in its
    /// sleep leaves the count high, which costs each later write one needless wake.
    os::FutexWord unSleepingReaders;
    /// Records written since the ring was made. The slot alone cannot tell a reader that is a
    /// whole lap behind from one that has read everything; the count can.
    std::atomic<uint64_t> ulWrittenCount;
};
static_assert(offsetof(EventRing_t, unWriteIndex) == 40960);
static_assert(offsetof(EventRing_t, bSendSystemButtonToAllApps) == 40964);
static_assert(offsetof(EventRing_t, unDisplayHostProcessId) == 40968);
static_assert(offsetof(EventRing_t, unSleepingReaders) == 40972);
static_assert(offsetof(EventRing_t, ulWrittenCount) == 40976);
static_assert(sizeof(EventRing_t) == 40984);
static_assert(std::atomic<uint64_t>::is_always_lock_free, "shared between processes");

/// Fills the first unEventSize bytes of the caller's event, and at most a whole one. False for no
/// event, or one too small for the fields before the data.
bool ConvertQueuedEventToVREvent(vr::VREvent_t* pEvent, const VREventRecord_t& record,
                                 uint32_t unEventSize);

/// The event as a record meant for everybody, stamped with the time that its age implies.
VREventRecord_t VREventToRecord(const vr::VREvent_t& event);

/// Posts events, from any thread of any process.
class CEventRingWriter {
public:
    /// Opens the ring and the signal.
    bool Init();

    /// Appends the record and wakes the server. Does nothing before Init.
    void Write(const VREventRecord_t& record);

    /// The ring, for this process's readers and for the fields behind the records.
    const CSharedBlock<EventRing_t>& GetBlock() const { return m_block; }

    /// For the server's main loop. True when something was written, or the loop was woken, since
    /// the last wait.
    bool WaitForWrite(uint32_t unTimeoutMs) { return m_pSignal && m_pSignal->Wait(unTimeoutMs); }

    /// Ends the main loop's wait without a record, for work that reaches it by other ways.
    void Wake() {
        if (m_pSignal)
            m_pSignal->Set();
    }

private:
    CSharedBlock<EventRing_t> m_block;
    std::unique_ptr<IPC::IEvent> m_pSignal;
};

/// Lets a reader with nothing else to do sleep until somebody writes to the ring.
class CEventRingSleeper {
public:
    bool Init() { return m_block.Init(); }

    /// Marks how far the ring has been written: a later write moves it on. The written count's
    /// low half, so that a lap of the ring between the look and the sleep still counts.
    uint32_t GetWriteMark() const;

    /// True once the ring has been written past unSeenMark; false at the deadline, or before Init.
    bool SleepUntilWrittenAfter(uint32_t unSeenMark, os::CDeadline deadline);

private:
    CSharedBlock<EventRing_t> m_block;
};

/// One consumer's position in the ring, used by one thread at a time. It counts records rather
/// than slots, so that it knows when writers have lapped it.
class CEventRingReader {
public:
    using Ring_t = CReadOnlySharedBlock<EventRing_t>;

    /// The next record that it reads is the one written after ulReadCount others.
    explicit CEventRingReader(uint64_t ulReadCount) : m_ulReadCount(ulReadCount) {}
    CEventRingReader() = default;

    /// A reader that sees only what is written from now on.
    static CEventRingReader AtEnd(const Ring_t& ring);

    /// A reader at a slot that somebody took for it, such as the write index of a connect's
    /// answer: at the last time that the writers passed it. One out of range starts at the end.
    static CEventRingReader AtSlot(const Ring_t& ring, uint32_t unSlot);

    /// The next record, whomever it is meant for, with its data as ReadSharedEventData reads it.
    /// Takes the ring's lock only when there is one. A reader that the writers have lapped logs
    /// how many it lost and goes on at the oldest record left.
    std::optional<VREventRecord_t> Read(const Ring_t& ring);

    /// The slot of the next record, for who keeps a position in 32 bits.
    uint32_t GetSlot() const { return uint32_t(m_ulReadCount % EventRing_t::k_unCapacity); }

private:
    /// Where the next read starts, given the count that the ring has written; false for nothing
    /// to read.
    bool CatchUp(uint64_t ulWrittenCount);

    uint64_t m_ulReadCount = 0;
};
