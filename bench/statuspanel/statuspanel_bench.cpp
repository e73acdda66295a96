// The status app as a user starts it: how soon its tray icon shows, and what it costs while it
// only watches the system (its 110 ms graph timer, its 200 ms second-start poll and the status
// checks).

#include "os/clock.h"
#include "support/figure.h"
#include "support/gpu/desktopsession.h"
#include "support/guilatency.h"
#include "support/processes.h"
#include "support/waitfor.h"
#include "vrcore/timer.h"

#include <stdexcept>

using namespace support;

namespace {

/// The off icon's body, which the tray shows until the system is up.
constexpr Rgba_t k_offGrey{0x7a, 0x7f, 0x87, 255};
constexpr Rgba_t k_readyGreen{0x4c, 0xaf, 0x50, 255};
constexpr uint32_t k_unTrayHeight = 24;

bool TrayShows(const CVirtualDesktop& desktop, Rgba_t colour) {
    const Picture_t picture = desktop.Grab();
    size_t unCount = 0;
    for (uint32_t y = 0; y < k_unTrayHeight && y < picture.unHeight; ++y) {
        for (uint32_t x = 0; x < picture.unWidth; ++x)
            unCount += picture.At(x, y).IsNear(colour, 3);
    }
    return unCount > 40;
}

CChildProcess StartStatusPanel() {
    return StartProgram({RuntimePath("bin/linux64/statuspanel"), "-nokillprocess"});
}

} // namespace

BENCH_FIGURE(statuspanel_start_to_tray_icon_ms, 1000) {
    CVirtualDesktop desktop(folders);
    const CDesktopSession session(desktop);
    const double flStart = GetSecondsSinceStart();
    CChildProcess statusPanel = StartStatusPanel();
    if (!folders.WaitForLog("statuspanel.txt", "to 'LumetraSystemState_Startup'."))
        throw std::runtime_error("The status app did not start");
    const double flStartup = GetSecondsSinceStart();
    if (!WaitFor([&] { return TrayShows(desktop, k_offGrey) || TrayShows(desktop, k_readyGreen); }))
        throw std::runtime_error("The tray icon did not show");
    const double flShown = GetSecondsSinceStart();
    statusPanel.Signal(os::ESignal::Terminate);
    statusPanel.Wait();
    return {.flMeasured = 1000 * (flShown - flStart),
            .pchUnit = "ms",
            .details = {{"statuspanel_start_to_startup_state_ms", 1000 * (flStartup - flStart)}}};
}

BENCH_FIGURE(statuspanel_idle_cpu_percent, 3) {
    constexpr int k_nSeconds = 3;
    folders.SetVariable("QT_QPA_PLATFORM", "offscreen");
    CChildProcess statusPanel = StartStatusPanel();
    if (!folders.WaitForLog("statuspanel.txt", "to 'LumetraSystemState_Ready'."))
        throw std::runtime_error("The system did not become ready");
    // The status checks run every 100 ms for their first five seconds; idle is after them.
    os::SleepFor(std::chrono::seconds(6));
    const double flBefore = bench::GetProcessorSeconds(statusPanel.Id());
    os::SleepFor(std::chrono::seconds(k_nSeconds));
    const double flAfter = bench::GetProcessorSeconds(statusPanel.Id());
    statusPanel.Signal(os::ESignal::Terminate);
    statusPanel.Wait();
    return {.flMeasured = 100 * (flAfter - flBefore) / k_nSeconds, .pchUnit = "%"};
}

BENCH_FIGURE(statuspanel_gui_latency_ms, 50) {
    // Its first ten seconds hold the status checks at their fastest, every 100 ms.
    constexpr auto k_measured = std::chrono::seconds(10);
    CVirtualDesktop desktop(folders);
    const CDesktopSession session(desktop);
    CChildProcess statusPanel = StartStatusPanel();
    if (!folders.WaitForLog("statuspanel.txt", "to 'LumetraSystemState_Ready'."))
        throw std::runtime_error("The system did not become ready");
    bench::CGuiLatencyProbe probe;
    uint32_t unWindow = 0;
    if (!WaitFor([&] { return (unWindow = probe.FindWindow("Lumetra Status")) != 0; }))
        throw std::runtime_error("The status window did not show");
    const bench::GuiLatency_t latency = probe.Measure(unWindow, k_measured);
    statusPanel.Signal(os::ESignal::Terminate);
    statusPanel.Wait();
    if (latency.unUnanswered > 0 || latency.unPings == 0)
        throw std::runtime_error("The status window did not answer");
    return {.flMeasured = latency.flWorstMs,
            .pchUnit = "ms",
            .details = {{"statuspanel_gui_latency_median_ms", latency.flMedianMs}}};
}
