#pragma once

#include "outside/liquidvr.h"
#include "vrcore/thread.h"

#include <array>

namespace LiquidVR {

/// Presents the queued frames once the GPU has drawn them, so that the render thread only queues
/// them. Two slots: one being presented, one queued.
class CPresentThread final : public CThread {
public:
    CPresentThread(IALVRDevice* pDevice, IALVRDisplay* pDisplay, bool bRenderWaitSupported)
        : m_pDevice(pDevice), m_pDisplay(pDisplay), m_bRenderWaitSupported(bRenderWaitSupported) {}
    ~CPresentThread() override;

    /// On the render thread. False when both slots are queued, or the GPU-side requests failed.
    bool Queue(IALVRSurface* pSurface, bool bVSync, bool bRenderWait);
    /// True when every queued frame was presented within the time.
    bool WaitForDone(uint32_t unMilliseconds) { return m_DoneEvent.Wait(unMilliseconds); }
    /// Whether the latest frame that the thread finished with was dropped rather than presented,
    /// once.
    bool TakeLatestDropped() { return m_bLatestDropped.exchange(false); }
    void Stop();

private:
    struct Slot_t {
        IALVRSurface* pSurface = nullptr; ///< Null while free.
        IALVRFence* pFence = nullptr;
        IALVRGpuSemaphore* pSemaphore = nullptr;
        bool bVSync = false;
    };

    int Run() override;
    /// Whether the frame was presented.
    bool PresentSlot(const Slot_t& slot);

    CThreadEvent m_WorkEvent;
    CThreadEvent m_DoneEvent;
    IALVRDevice* const m_pDevice;
    IALVRDisplay* const m_pDisplay;
    std::array<Slot_t, 2> m_Slots;
    uint32_t m_unWriteSlot = 0;
    uint32_t m_unReadSlot = 0;
    const bool m_bRenderWaitSupported;
    std::atomic<bool> m_bStop = false;
    std::atomic<bool> m_bLatestDropped = false;
    CThreadMutex m_Lock; ///< Over the slots and both indices; never held across a wait.
};

} // namespace LiquidVR
