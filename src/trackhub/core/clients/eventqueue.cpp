/*
 * Turns events into records and writes them to the shared ring, from which the server also reads
 * through a reader of its own. Init has to succeed first, since it prepares the writer whose block
 * both ends use.
 */
#include "trackhub/core/clients/eventqueue.h"

#include "vrcore/timer.h"

using namespace vr;

bool CEventQueue::Init() {
    if (!m_writer.Init())
        return false;
    // Needs the writer's block, hence after its Init. Starting at the end, the reader skips
    // whatever was written before.
    m_reader = CEventRingReader::AtEnd(GetBlock());
    return true;
}

void CEventQueue::QueueEvent(EVREventType eType, TrackedDeviceIndex_t unDevice,
                             const VREventData_t& data, double flTimeOffset, uint32_t unTargetPid) {
    m_writer.Write({.eType = eType,
                    .unDeviceIndex = unDevice,
                    .data = data,
                    .nTicks = GetTicks() + SecondsToTicks(flTimeOffset),
                    .unTargetProcessId = unTargetPid});
}

void CEventQueue::QueueProcessEvent(EVREventType eType, const ProcessEventData_t& process,
                                    uint32_t unTargetPid) {
    VREventData_t data{};
    data.process = process;
    QueueEvent(eType, k_unTrackedDeviceIndexInvalid, data, 0, unTargetPid);
}

void CEventQueue::QueueDriverEvent(EVREventType eType, TrackedDeviceIndex_t unDevice,
                                   const VREventData_t& data, uint32_t unDriver) {
    m_writer.Write({.eType = eType,
                    .unDeviceIndex = unDevice,
                    .data = data,
                    .nTicks = GetTicks(),
                    .nTargetDriver = static_cast<int32_t>(unDriver)});
}

std::function<void(const VREvent_t&)> CEventQueue::GetPoster() {
    // The function captures this, so the queue must outlive every copy of it.
    return [this](const VREvent_t& event) { m_writer.Write(VREventToRecord(event)); };
}
