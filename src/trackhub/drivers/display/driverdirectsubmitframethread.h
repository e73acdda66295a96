#pragma once

#include "tandril/settings.h"
#include "trackhub/drivers/display/swaptexturesets.h"
#include "trackhub/drivers/display/vsyncsink.h"
#include "vrcommon/sharedstate/driverdirectstate.h"
#include "vrcore/thread.h"

#include <atomic>

/// Hands the frames of the driver-direct block to a driver that presents them itself, and writes
/// back its answers. For a driver that reports no vsyncs, each frame counts as one.
class CDriverDirectSubmitFrameThread final : public CThread {
public:
    CDriverDirectSubmitFrameThread(vr::IVRDriverDirectModeComponent& driver,
                                   const CSwapTextureSets& sets, IVsyncSink& vsync,
                                   bool bDriverSendsVsync);
    ~CDriverDirectSubmitFrameThread() override { Stop(); }

    void Stop();

private:
    bool Init() override { return m_channel.Init(); }
    int Run() override;

    void PresentFrame();
    DriverDirectState_t TakeFrame();
    void SetUnlessOvertaken(IPC::IEvent& event);
    void SubmitLayer(DriverDirectLayer_t& layer, double flNow);

    vr::IVRDriverDirectModeComponent& m_driver;
    const CSwapTextureSets& m_sets;
    IVsyncSink& m_vsync;
    const bool m_bDriverSendsVsync;
    DriverDirectChannel_t m_channel;
    std::atomic<bool> m_bStop = false;
};

/// What the user has set for the application with that key.
vr::DriverDirectThrottling_t ReadThrottling(vr::IVRSettings& settings, const char* pchAppKey);
