#pragma once

#include "gpu/device.h"

#include <mutex>

/// The fence behind which the application's GPU work waits for the compositor's. It is opened
/// anew whenever a caller names another handle.
class CPresentFence {
public:
    explicit CPresentFence(gpu::IDevice& device) : m_device(device) {}

    /// Sets the value once the work so far has finished. On the immediate context's thread.
    bool SignalAfterWork(uint64_t ulSharedHandle, uint64_t ulValue);

    /// Sets the value at once, from any thread: it needs no context, and so also gets through while
    /// the render thread or its GPU work is stuck.
    bool SignalNow(uint64_t ulSharedHandle, uint64_t ulValue);

private:
    gpu::CRef<gpu::IFence> Open(uint64_t ulSharedHandle);

    gpu::IDevice& m_device;
    std::mutex m_mutex; ///< Guards the two below.
    uint64_t m_hPresentFenceImported = 0;
    gpu::CRef<gpu::IFence> m_pPresentFence;
};
