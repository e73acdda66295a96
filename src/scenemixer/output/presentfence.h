#pragma once

#include "gpu/device.h"
#include "vrcommon/sharedstate/compositorstate.h"

#include <mutex>

/// Where the present fence's values stand.
struct PresentFenceCount_t {
    uint64_t ulTarget = 0; ///< The next value to signal.
    uint64_t ulSignalled = 0;
};

/// The fence behind which the application's GPU work waits for the compositor's, with its handle
/// and values as the compositor keeps them. The compositor's shared state holds a copy of those
/// for its clients, which any process may write over: the compositor never reads them back, and
/// writes the copy again from here. The fence is opened anew whenever a caller names another
/// handle. Any thread.
class CPresentFence {
public:
    explicit CPresentFence(gpu::IDevice& device) : m_device(device) {}

    /// Sets the value once the work so far has finished. On the immediate context's thread.
    bool SignalAfterWork(uint64_t ulSharedHandle, uint64_t ulValue);

    /// Sets the value at once, from any thread: it needs no context, and so also gets through while
    /// the render thread or its GPU work is stuck.
    bool SignalNow(uint64_t ulSharedHandle, uint64_t ulValue);

    /// The fence that applications wait behind from now on, whose values start from 0; 0 for none.
    void Use(vr::SharedTextureHandle_t ulFence);
    vr::SharedTextureHandle_t GetHandle() const;
    PresentFenceCount_t GetCount() const;

    /// At a running start: the target moves on once the last one was signalled. False while it
    /// was not.
    bool Advance();
    /// Signals the value on the fence in use after the work so far, on the immediate context's
    /// thread, and counts it as signalled.
    bool SignalInUse(uint64_t ulValue);

    /// Writes the handle and the values into the block for its clients.
    void Publish(CompositorSharedState_t& state) const;

private:
    gpu::CRef<gpu::IFence> Open(uint64_t ulSharedHandle);

    gpu::IDevice& m_device;
    std::mutex m_mutex; ///< Guards the two below.
    uint64_t m_hPresentFenceImported = 0;
    gpu::CRef<gpu::IFence> m_pPresentFence;

    mutable std::mutex m_countMutex; ///< Guards the two below.
    vr::SharedTextureHandle_t m_ulHandle = 0;
    PresentFenceCount_t m_count;
};
