#pragma once

#include "trackhub/drivers/display/vsyncsink.h"
#include "vrcommon/sharedstate/virtualdisplaystate.h"
#include "vrcore/thread.h"

#include <atomic>
#include <functional>

/// Hands the compositor's finished frames to the virtual displays of all devices, and takes the
/// vsync timing from the first that has one. It ends for good when a display throws.
class CVirtualDisplayServerThread final : public CThread {
public:
    /// Null for a device without one.
    using FindDisplay_t = std::function<vr::IVRVirtualDisplay*(vr::TrackedDeviceIndex_t)>;

    CVirtualDisplayServerThread(FindDisplay_t findDisplay, IVsyncSink& vsync);
    ~CVirtualDisplayServerThread() override { Stop(); }

    void Stop();

private:
    struct Display_t {
        vr::TrackedDeviceIndex_t unDevice;
        vr::IVRVirtualDisplay* pDisplay;
    };

    bool Init() override;
    int Run() override;

    void FindDisplays();
    void PresentFrame(const vr::VirtualDisplayPresent_t& frame);
    void ReportVsync();
    void SetUnlessOvertaken(IPC::IEvent& event);

    const FindDisplay_t m_findDisplay;
    IVsyncSink& m_vsync;
    VirtualDisplayChannel_t m_channel;
    std::vector<Display_t> m_displays; ///< Of the frame in hand.
    std::atomic<bool> m_bStop = false;
};
