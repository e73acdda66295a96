#pragma once

#include "os/scanout/displayoutput.h"
#include "trackhub/drivers/display/vsyncsink.h"
#include "vrcommon/sharedstate/trackingstate.h"
#include "vrcore/thread.h"

/// Reports the vertical blanks of the headset's display, for a driver that does not. It finds the
/// display by its EDID, or else by its place on the desktop; without one it does not start.
class CDXGIVSyncUpdateThread final : public CThread {
public:
    CDXGIVSyncUpdateThread(IVsyncSink& vsync, int32_t nEdidVendorId, const DisplayRect_t& bounds);
    ~CDXGIVSyncUpdateThread() override;

private:
    bool Init() override;
    int Run() override;

    IVsyncSink& m_vsync;
    const int32_t m_nEdidVendorId;
    const DisplayRect_t m_bounds;
    std::optional<os::CDisplayOutput> m_output;
    CThreadEvent m_stop{true};
};
