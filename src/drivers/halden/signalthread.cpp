/*
 * Delays device A's queued GPU work until a chosen time by signalling a shared semaphore from
 * device B. Each Schedule raises the fence value, queues the wait on A and wakes Run, which sleeps
 * until the target and then signals that value.
 */
#include "drivers/halden/signalthread.h"

#include "vrcommon/driverlog/driverlogrelay.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include "os/clock.h"

#include <chrono>

CSignalThread::CSignalThread(gpu::IDevice& deviceA, gpu::IDevice& deviceB) {
    SetName("OVRSignalThread");
    m_rendererA.Init(deviceA, deviceA.GetImmediateContext());
    m_rendererB.Init(deviceB, deviceB.GetImmediateContext());
}

CSignalThread::~CSignalThread() {
    // Run uses m_pSemaphoreB, so the thread must have ended before the semaphores go.
    Stop();
    m_rendererB.DestroyGPUCountingSemaphore(m_pSemaphoreB);
    m_rendererA.DestroyGPUCountingSemaphore(m_pSemaphoreA);
}

bool CSignalThread::Init() {
    uint64_t ulShared = 0;
    m_pSemaphoreA = m_rendererA.CreateGPUCountingSemaphore(&ulShared);
    if (!m_pSemaphoreA)
        return false;
    m_pSemaphoreB = m_rendererB.ImportGPUCountingSemaphoreFromSharedHandle(ulShared);
    return m_pSemaphoreB != nullptr;
}

void CSignalThread::Schedule(double flTargetSeconds) {
    // The event starts out set, so the first call passes at once.
    m_done.Wait();
    ++m_ulFenceValue;
    m_flTargetSeconds = flTargetSeconds;
    m_rendererA.Wait(m_pSemaphoreA, m_ulFenceValue);
    m_wake.Set();
}

void CSignalThread::Stop() {
    // Set before the wake, or Run could go back to waiting.
    m_bStop = true;
    m_wake.Set();
    Join();
}

int CSignalThread::Run() {
    SetPriority(k_nThreadPriorityTimeCritical);
    for (;;) {
        m_wake.Wait();
        if (m_bStop)
            break;
        WaitUntil(m_flTargetSeconds);
        m_rendererB.Signal(m_pSemaphoreB, m_ulFenceValue);
        // Without the flush the signal could linger in device B's command buffer and keep A held.
        m_rendererB.Flush();
        m_done.Set();
    }
    // A frame thread that waits for the last signal is let go.
    m_done.Set();
    DriverLog("OVRSignalThread thread ending\n");
    return 0;
}

void CSignalThread::WaitUntil(double flTargetSeconds) {
    const int64_t nTargetTicks = SecondsToAbsoluteTicks(flTargetSeconds);
    const int64_t nStartTicks = GetTicks();
    // With 10.4 ms left this gives 10 sleeps and a 0.4 ms spin; a target already past skips both
    // loops.
    const int64_t nWholeMs = (nTargetTicks - nStartTicks) / (GetTicksPerSecond() / 1000);
    VR_TRACE_SCOPE("CSignalThread::WaitUntil", "ms=%lld", static_cast<long long>(nWholeMs));
    // Whole milliseconds asleep, on an absolute clock so that they do not drift, then the rest
    // of the last one awake.
    for (int64_t nMs = 1; nMs <= nWholeMs; ++nMs)
        os::SleepUntilTicks(nStartTicks + nMs * (GetTicksPerSecond() / 1000));
    while (GetTicks() < nTargetTicks) {
    }
}
