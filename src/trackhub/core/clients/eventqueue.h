#pragma once

#include "vrcommon/sharedstate/eventring.h"

#include <functional>

/// The server's end of the event ring. Any thread may queue; the main loop reads back what the
/// server and its clients have written.
class CEventQueue {
public:
    bool Init();

    /// The offset is in seconds from now. A process id of 0 reaches everybody.
    void QueueEvent(vr::EVREventType eType, vr::TrackedDeviceIndex_t unDevice,
                    const vr::VREventData_t& data = {}, double flTimeOffset = 0,
                    uint32_t unTargetPid = 0);

    /// An event about no device, with no data.
    void QueueSimpleEvent(vr::EVREventType eType, uint32_t unTargetPid = 0) {
        QueueEvent(eType, vr::k_unTrackedDeviceIndexInvalid, {}, 0, unTargetPid);
    }

    /// An event about no device, whose data is a process.
    void QueueProcessEvent(vr::EVREventType eType, const vr::ProcessEventData_t& process,
                           uint32_t unTargetPid = 0);

    /// Of the drivers, only that one receives it.
    void QueueDriverEvent(vr::EVREventType eType, vr::TrackedDeviceIndex_t unDevice,
                          const vr::VREventData_t& data, uint32_t unDriver);

    /// Queues events for everybody, for common code that takes an EventPoster.
    std::function<void(const vr::VREvent_t&)> GetPoster();

    /// Where a new reader starts.
    uint32_t GetWriteIndex() const { return CEventRingReader::AtEnd(GetBlock()).GetSlot(); }
    const CSharedBlock<EventRing_t>& GetBlock() const { return m_writer.GetBlock(); }

    /// Lets the main loop run its frame soon, for work that it finds other than in the ring: a
    /// served request, a mailbox message, a component that subscribers hear of.
    void WakeMainLoop() { m_writer.Wake(); }

    // For the main loop. True when it was woken, by an event or otherwise.
    bool WaitForEvent(uint32_t unTimeoutMs) { return m_writer.WaitForWrite(unTimeoutMs); }
    std::optional<VREventRecord_t> ReadNextEvent() { return m_reader.Read(GetBlock()); }

private:
    CEventRingWriter m_writer;
    CEventRingReader m_reader;
};
