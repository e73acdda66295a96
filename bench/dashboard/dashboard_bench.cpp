// The dashboard process while nothing happens: its main loop runs every 2 ms while it captures, so
// that raw pointer motion is seen at once. Its capture library is the tests' own, which does
// nothing, so this is the host's loop alone.

#include "os/clock.h"
#include "support/figure.h"
#include "support/gpu/virtualdesktop.h"
#include "support/processes.h"
#include "support/waitfor.h"

#include <stdexcept>

using namespace support;

BENCH_FIGURE(menushell_idle_cpu_percent, 3) {
    constexpr int k_nSeconds = 3;
    CVirtualDesktop desktop(folders);
    folders.SetVariable("LD_LIBRARY_PATH", DESKVIEW_DOUBLE_FOLDER);
    CChildProcess menuShell =
        StartProgram({RuntimePath("bin/linux64/menushell"), "-skip_duplication_gpu_check"});
    if (!folders.WaitForLog("menushell.txt", "Registered raw input devices successfully"))
        throw std::runtime_error("The dashboard did not start");
    os::SleepFor(std::chrono::seconds(1));
    const double flBefore = bench::GetProcessorSeconds(menuShell.Id());
    os::SleepFor(std::chrono::seconds(k_nSeconds));
    const double flAfter = bench::GetProcessorSeconds(menuShell.Id());
    menuShell.Kill();
    return {.flMeasured = 100 * (flAfter - flBefore) / k_nSeconds, .pchUnit = "%"};
}
