#include "trackhub/drivers/display/virtualdisplayserverthread.h"

#include "vrcore/tracing.h"

#include <utility>

using namespace vr;

CVirtualDisplayServerThread::CVirtualDisplayServerThread(FindDisplay_t findDisplay,
                                                         IVsyncSink& vsync)
    : m_findDisplay(std::move(findDisplay)), m_vsync(vsync) {
    SetName("VirtualDisplayThread");
}

void CVirtualDisplayServerThread::Stop() {
    m_bStop = true;
    if (m_channel.pNewFrame)
        m_channel.pNewFrame->Set();
    Join();
}

bool CVirtualDisplayServerThread::Init() {
    if (!m_channel.Init())
        return false;
    m_channel.block.Lock()->present.ulBackbuffer = 0;
    return true;
}

int CVirtualDisplayServerThread::Run() {
    SetPriority(k_nThreadPriorityTimeCritical);
    while (m_channel.pNewFrame->Wait(k_unWaitForever) && !m_bStop) {
        const VirtualDisplayPresent_t frame = std::exchange(m_channel.block.Lock()->present, {});
        if (frame.ulBackbuffer == 0) {
            EtwWriteString("[VirtualDisplay] Woken up with no data!");
            continue;
        }
        try {
            PresentFrame(frame);
        } catch (...) {
            EtwWriteString("[VirtualDisplay] Driver crashed!!!");
            LogInfo("Virtual Display driver crashed! Exiting.\n");
            m_vsync.SendVsyncEvent(0);
            m_channel.pPresented->Set();
            break;
        }
    }
    return 0;
}

void CVirtualDisplayServerThread::FindDisplays() {
    m_displays.clear();
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        if (IVRVirtualDisplay* pDisplay = m_findDisplay(unDevice))
            m_displays.push_back({unDevice, pDisplay});
    }
}

void CVirtualDisplayServerThread::PresentFrame(const VirtualDisplayPresent_t& frame) {
    EtwWriteString("[VirtualDisplay] NewFrame");
    FindDisplays();
    for (const auto& [unDevice, pDisplay] : m_displays) {
        EtwWriteStringF("[VirtualDisplay] Present Begin(%d)", unDevice);
        pDisplay->Present(&frame, sizeof(frame));
        EtwWriteString("[VirtualDisplay] Present End");
    }
    SetUnlessOvertaken(*m_channel.pAllQueued);

    for (const auto& [unDevice, pDisplay] : m_displays) {
        pDisplay->WaitForPresent();
        EtwWriteStringF("[VirtualDisplay] WaitForPresent(%d) Done", unDevice);
    }
    ReportVsync();
    SetUnlessOvertaken(*m_channel.pPresented);
}

void CVirtualDisplayServerThread::ReportVsync() {
    for (const auto& [unDevice, pDisplay] : m_displays) {
        float flSeconds = 0;
        uint64_t ulCounter = 0;
        if (pDisplay->GetTimeSinceLastVsync(&flSeconds, &ulCounter)) {
            EtwWriteStringF("[VirtualDisplay] TimeSinceLastVsync(%d)=%f(%d)", unDevice,
                            flSeconds * 1000, static_cast<int>(ulCounter));
            m_vsync.UpdateVsyncTiming(flSeconds, ulCounter);
            return;
        }
    }
    EtwWriteString("[VirtualDisplay] Advancing vsync timing");
    m_vsync.SendVsyncEvent(0);
}

/// A client that has written a newer frame would take the signal for that one's.
void CVirtualDisplayServerThread::SetUnlessOvertaken(IPC::IEvent& event) {
    if (const auto pState = m_channel.block.Lock(); pState->present.ulBackbuffer == 0)
        event.Set();
}
