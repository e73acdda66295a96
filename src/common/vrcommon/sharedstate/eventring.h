#pragma once

#include "os/clock.h"
#include "os/futex.h"
#include "tandril/events.h"
#include "vrcore/ipc/sharedblock.h"

#include <array>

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

/// The events of the whole system. Writers never wait: a reader that falls a lap behind loses it.
struct EventRing_t {
    static constexpr SharedBlockInfo_t k_info{"VR_EventState", "VR_EventMutex", true};
    static constexpr uint32_t k_unCapacity = 512;

    std::array<VREventRecord_t, k_unCapacity> records;
    os::FutexWord unWriteIndex; ///< Also the word that idle readers sleep on.
    SharedFlag_t bSendSystemButtonToAllApps;
    uint32_t unDisplayHostProcessId; ///< Of the display runtime's host; 0 for none.
    /// Readers asleep on the write index, of every process; a writer wakes them only when there
    /// is one, so that a write costs no system call while nobody sleeps. A reader killed in its
    /// sleep leaves the count high, which costs each later write one needless wake.
    os::FutexWord unSleepingReaders;
};
static_assert(offsetof(EventRing_t, unWriteIndex) == 40960);
static_assert(offsetof(EventRing_t, bSendSystemButtonToAllApps) == 40964);
static_assert(offsetof(EventRing_t, unDisplayHostProcessId) == 40968);
static_assert(offsetof(EventRing_t, unSleepingReaders) == 40972);
static_assert(sizeof(EventRing_t) == 40976);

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

    /// Where the next record will go: a later write moves it on.
    uint32_t GetWriteIndex() const;

    /// True once the write index has left unSeenIndex; false at the deadline, or before Init.
    bool SleepUntilWrittenAfter(uint32_t unSeenIndex, os::CDeadline deadline);

private:
    CSharedBlock<EventRing_t> m_block;
};

/// One consumer's position in the ring, used by one thread at a time.
class CEventRingReader {
public:
    using Ring_t = CReadOnlySharedBlock<EventRing_t>;

    explicit CEventRingReader(uint32_t unIndex = 0) : m_unIndex(unIndex) {}

    /// A reader that sees only what is written from now on.
    static CEventRingReader AtEnd(const Ring_t& ring);

    /// The next record, whomever it is meant for, with its data as ReadSharedEventData reads it.
    /// Takes the ring's lock only when there is one.
    std::optional<VREventRecord_t> Read(const Ring_t& ring);

    uint32_t GetIndex() const { return m_unIndex; }

private:
    uint32_t m_unIndex;
};
