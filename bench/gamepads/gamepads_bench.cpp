#include "support/figure.h"
#include "support/processes.h"
#include "support/system/serverconnection.h"

using namespace support;

namespace {

/// What the game-controller driver's thread costs while no controller is plugged in: it looks at
/// SDL about 100 times a second. In percent of one processor.
BENCH_FIGURE(kontra_idle_cpu_percent, 1) {
    constexpr int k_nSeconds = 3;
    const CChildProcess server = StartProgram({RuntimePath("bin/linux64/trackhub")});
    CServerConnection client;
    if (client.Connect(vr::VRApplication_Utility) != vr::VRInitError_None)
        throw std::runtime_error("The server refused the client");
    const double flBefore = bench::GetThreadProcessorSeconds(server.Id(), "Gamepad");
    os::SleepFor(std::chrono::seconds(k_nSeconds));
    const double flAfter = bench::GetThreadProcessorSeconds(server.Id(), "Gamepad");
    return {.flMeasured = 100 * (flAfter - flBefore) / k_nSeconds, .pchUnit = "%"};
}

} // namespace
