/*
 * Hands finished frames from the render thread to a thread that waits for the GPU and then
 * presents them. Queue() fills the write slot and sets the work event; Run() takes the slots in
 * the same order, passes each to PresentSlot() and frees it. A non-null surface marks a slot as
 * taken, and m_Lock guards that mark and both indices.
 */
#include "scenemixer/output/liquidvrpresentthread.h"

#include "vrcore/tracing.h"

namespace LiquidVR {
namespace {

constexpr uint32_t k_unGpuWorkTimeoutMs = 1000;
constexpr uint32_t k_unVsyncTimeoutMs = 100;

} // namespace

CPresentThread::~CPresentThread() {
    // PresentSlot() waits on these fences, so the thread has to end before they are released.
    Stop();
    for (const Slot_t& slot : m_Slots) {
        if (slot.pFence)
            slot.pFence->Release();
        if (slot.pSemaphore)
            slot.pSemaphore->Release();
    }
}

void CPresentThread::Stop() {
    m_bStop = true;
    // Run() may be asleep on this event; the flag is set first so that it wakes to a stop and
    // Join() returns.
    m_WorkEvent.Set();
    Join();
}

bool CPresentThread::Queue(IALVRSurface* pSurface, bool bVSync, bool bRenderWait) {
    VR_TRACE_SCOPE("LiquidVR::Present", nullptr);
    if (!pSurface)
        return false;
    const std::scoped_lock lock(m_Lock);
    Slot_t& slot = m_Slots[m_unWriteSlot];
    if (slot.pSurface)
        return false;

    // Created on the slot's first use, then submitted again for each later frame.
    if ((!slot.pFence && m_pDevice->CreateFence(&slot.pFence) != ALVR_OK) ||
        m_pDevice->SubmitFence(slot.pFence) != ALVR_OK)
        return false;
    if (bRenderWait && m_bRenderWaitSupported) {
        if ((!slot.pSemaphore && m_pDevice->CreateGpuSemaphore(&slot.pSemaphore) != ALVR_OK) ||
            m_pDisplay->RenderWait(slot.pSemaphore, 0) != ALVR_OK ||
            m_pDevice->GpuWait(0, 0, slot.pSemaphore) != ALVR_OK)
            return false;
    }

    slot.pSurface = pSurface;
    slot.bVSync = bVSync;
    m_unWriteSlot ^= 1;
    m_DoneEvent.Reset();
    m_WorkEvent.Set();
    return true;
}

int CPresentThread::Run() {
    SetThreadNameForDebugger("LiquidVR::PresentThread");
    SetPriority(k_nThreadPriorityTimeCritical);
    bool bFoundFrame = false;
    while (!m_bStop) {
        if (!bFoundFrame) {
            m_WorkEvent.Wait();
            if (m_bStop)
                break;
        }
        std::unique_lock lock(m_Lock);
        const Slot_t slot = m_Slots[m_unReadSlot];
        if (!slot.pSurface) {
            m_WorkEvent.Reset();
            bFoundFrame = false;
            continue;
        }
        lock.unlock();

        m_bLatestDropped = !PresentSlot(slot);

        lock.lock();
        // Freed only after the present, so Queue() cannot resubmit a fence still being waited on.
        m_Slots[m_unReadSlot].pSurface = nullptr;
        m_unReadSlot ^= 1;
        bFoundFrame = m_Slots[m_unReadSlot].pSurface != nullptr;
        if (!bFoundFrame) {
            m_DoneEvent.Set();
            m_WorkEvent.Reset();
        }
    }
    return 0;
}

/// A frame whose GPU work does not end in time, or whose present fails, is dropped.
bool CPresentThread::PresentSlot(const Slot_t& slot) {
    if (slot.pFence->Wait(k_unGpuWorkTimeoutMs) != ALVR_OK)
        return false;
    EtwWriteString("[LiquidVR] Rendering work complete");
    if (m_pDisplay->Present(slot.pSurface, slot.bVSync, slot.pFence) != ALVR_OK)
        return false;
    // The frame is already presented, so a timeout here is no drop.
    if (slot.pFence->Wait(k_unVsyncTimeoutMs) == ALVR_OK)
        EtwWriteString("[LiquidVR] VSYNC");
    return true;
}

} // namespace LiquidVR
