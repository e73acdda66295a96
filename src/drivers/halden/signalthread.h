#pragma once

#include "vrcommon/vrrenderer/d3d11/d3d11vrrenderer.h"
#include "vrcore/thread.h"

#include "gpu/device.h"
#include "os/event.h"

#include <atomic>

/// Running start: holds the GPU work that device A queues after a frame's start until a chosen
/// moment, by a counting semaphore that device A waits on and that this thread signals from
/// device B at that moment. The coarse wait sleeps in whole milliseconds; the rest is a spin.
///
/// Schedule and the thread hand over through two events: Schedule waits for "done" before it
/// changes the target and the value, then sets "wake"; the thread reads them only after "wake".
class CSignalThread final : public CThread {
public:
    /// Both devices stay referenced until the thread is destroyed.
    CSignalThread(gpu::IDevice& deviceA, gpu::IDevice& deviceB);
    ~CSignalThread() override;

    /// Holds device A's later work until the common clock reaches flTargetSeconds. On the frame
    /// thread only.
    void Schedule(double flTargetSeconds);
    /// Ends the thread and waits for it.
    void Stop();

protected:
    bool Init() override;
    int Run() override;

private:
    void WaitUntil(double flTargetSeconds);

    CD3D11VRRenderer m_rendererA, m_rendererB;
    IVRRenderer::GPUCountingSemaphore* m_pSemaphoreA = nullptr;
    IVRRenderer::GPUCountingSemaphore* m_pSemaphoreB = nullptr; ///< The same, opened on device B.
    uint64_t m_ulFenceValue = 0;
    double m_flTargetSeconds = 0; ///< Common clock.
    std::atomic<bool> m_bStop = false;
    os::CEvent m_wake{os::EReset::Auto};
    os::CEvent m_done{os::EReset::Auto, true};
};
