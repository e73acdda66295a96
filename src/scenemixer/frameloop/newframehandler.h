#pragma once

#include "gpu/device.h"
#include "scenemixer/frameloop/frameloop.h"
#include "scenemixer/frameloop/gpufencewatchdog.h"
#include "scenemixer/output/presentfence.h"

/// Takes the frames that an application hands over in the asynchronous cycle, so that it never
/// waits for the render thread. It passes the application's sync texture through a device of its
/// own, behind a wait for the present fence: the application's next GPU work then follows the
/// compositor's.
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
    uint64_t GetFenceValueToRelease() const;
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
uint64_t GetComposingFenceValue(const PresentFenceCount_t& count);

/// The present fence's value behind which the application gets the mutex back once it has handed a
/// frame over. The copy that this lets go writes into the slot of the frame before that one, and a
/// copy on the application's own queue waits for nothing but the mutex. A composition begun before
/// the handed-over frame's index was written may still read that slot, and where the frame came a
/// running start late or more, such a composition signals a value beyond the frame's own: the
/// newest of them signals `ulComposing`. The frame's value is its application's, from the newest
/// submission in the block.
uint64_t GetFenceValueToRelease(const CompositorSharedState_t& state,
                                const PresentFenceCount_t& count, uint64_t ulComposing);
