#pragma once

#include "gpu/device.h"
#include "scenemixer/frameloop/frameloop.h"
#include "scenemixer/frameloop/gpufencewatchdog.h"
#include "scenemixer/output/presentfence.h"

/// Takes the frames that an application hands over in the asynchronous cycle, so that it never
/// waits for the render thread. It passes the application's sync texture through a device of its
/// own, behind a wait for the present fence: the application's next GPU work then follows the
/// compositions that can still read what it writes.
class CNewFrameHandler final : public CThread {
public:
    CNewFrameHandler(const FrameLoop_t& loop, IPC::IEvent& handoffComplete)
        : m_loop(loop), m_handoffComplete(handoffComplete) {}

    /// On the render thread.
    ~CNewFrameHandler() override;

    /// An application's frame has been composed, so nothing is stuck.
    void OnFrameComposed();
    /// On the render thread, before a composition reads the application's texture index.
    void OnCompositionBegun();

private:
    bool Init() override;
    int Run() override;

    void CreatePresentFence();
    void TakeFrame();
    /// Null on failure.
    gpu::IKeyedMutex* AcquireSync(vr::SharedTextureHandle_t ulSyncTexture);

    const FrameLoop_t m_loop;
    IPC::IEvent& m_handoffComplete;
    std::unique_ptr<IPC::IEvent> m_pFinishFrame;
    std::atomic<bool> m_bQuit = false;
    /// What the newest composition begun will signal on the present fence.
    std::atomic<uint64_t> m_ulComposingFenceValue = 0;

    gpu::CRef<gpu::IDevice> m_pDevice;
    gpu::CRef<gpu::IFence> m_pPresentFence; ///< May be null, as may the next two.
    gpu::CRef<gpu::ITexture> m_pSyncTexture;
    std::unique_ptr<CGpuFenceWatchdog> m_pWatchdog;
};

/// What a composition that begins now signals on the present fence once its work is done: the
/// target, or the next one while the running start has not yet moved the target on.
///
/// Once an application has handed a frame over, it gets the mutex back behind the value of the
/// newest composition begun before that: the copies that this lets go write into one of the two
/// other slots of its three, which only those compositions can still read, and a copy on the
/// application's own queue waits for nothing but the mutex. A composition that repeats an earlier
/// frame because the handed-over one came late is among them.
uint64_t GetComposingFenceValue(const PresentFenceCount_t& count);
