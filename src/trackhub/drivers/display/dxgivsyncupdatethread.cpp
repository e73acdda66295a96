#include "trackhub/drivers/display/dxgivsyncupdatethread.h"

#include "os/display/desktop.h"
#include "vrcore/log.h"

#include <algorithm>
#include <utility>

namespace {

constexpr uint32_t k_unRetryMs = 100;

std::optional<os::CDisplayOutput> FindDesktopOutput(const DisplayRect_t& bounds) {
    const auto HasBounds = [&](const os::DesktopDisplay_t& display) {
        return display.nX == bounds.nX && display.nY == bounds.nY &&
               std::cmp_equal(display.nWidth, bounds.unWidth) &&
               std::cmp_equal(display.nHeight, bounds.unHeight);
    };
    if (std::ranges::none_of(os::ListDesktopDisplays(), HasBounds)) {
        LogWithLevel(LogLevel_Detail, "DXGI thread failed to get SDL display index. This will "
                                      "happen if you are not on a direct mode display.\n");
        return std::nullopt;
    }

    auto output =
        os::CDisplayOutput::FindByBounds(bounds.nX, bounds.nY, bounds.unWidth, bounds.unHeight);
    if (!output)
        LogWithLevel(LogLevel_Error, "DXGI thread failed to get adapter or index\n");
    return output;
}

} // namespace

CDXGIVSyncUpdateThread::CDXGIVSyncUpdateThread(IVsyncSink& vsync, int32_t nEdidVendorId,
                                               const DisplayRect_t& bounds)
    : m_vsync(vsync), m_nEdidVendorId(nEdidVendorId), m_bounds(bounds) {
    SetName("CDXGIVSyncUpdateThread");
}

CDXGIVSyncUpdateThread::~CDXGIVSyncUpdateThread() {
    m_stop.Set();
    Join();
}

/// The desktop is asked here, while the main thread waits and cannot ask it too.
bool CDXGIVSyncUpdateThread::Init() {
    LogWithLevel(LogLevel_Detail, "DXGI VSync Thread started\n");
    m_output = os::CDisplayOutput::FindByVendorId(m_nEdidVendorId);
    if (!m_output)
        m_output = FindDesktopOutput(m_bounds);
    return m_output.has_value();
}

int CDXGIVSyncUpdateThread::Run() {
    SetPriority(k_nThreadPriorityTimeCritical);
    while (!m_stop.Check()) {
        // While the display is off, vsyncs go on slowly so that nobody waits for ever.
        if (!m_output->WaitForVblank())
            m_stop.Wait(k_unRetryMs);
        m_vsync.SendVsyncEvent(0);
    }
    LogWithLevel(LogLevel_Detail, "DXGI VSync Thread ended\n");
    return 0;
}
