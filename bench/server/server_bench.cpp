#include "support/figure.h"
#include "support/system/serverconnection.h"

#include <ctime>

using namespace support;

namespace {

double GetProcessorSeconds(const CChildProcess& process) {
    clockid_t clock;
    timespec time;
    if (clock_getcpuclockid(process.Id(), &clock) != 0 || clock_gettime(clock, &time) != 0)
        throw std::runtime_error("The server has gone");
    return time.tv_sec + time.tv_nsec / 1e9;
}

/// With the simulated headset running, and one client that asks for nothing.
BENCH_FIGURE(idle_server_percent_of_a_core, 2) {
    constexpr int k_nSeconds = 3;
    const CChildProcess server = StartProgram({RuntimePath("bin/linux64/trackhub")});
    CServerConnection client;
    if (client.Connect(vr::VRApplication_Overlay) != vr::VRInitError_None)
        throw std::runtime_error("The server refused the client");

    const double flBefore = GetProcessorSeconds(server);
    os::SleepFor(std::chrono::seconds(k_nSeconds));
    return {.flMeasured = 100 * (GetProcessorSeconds(server) - flBefore) / k_nSeconds,
            .pchUnit = "%"};
}

} // namespace
