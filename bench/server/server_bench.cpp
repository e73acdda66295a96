#include "support/figure.h"
#include "support/processes.h"
#include "support/system/serverconnection.h"

using namespace support;

namespace {

constexpr double k_flBytesPerMegabyte = 1024.0 * 1024.0;

/// The server with the simulated headset's driver loaded, and one client that asks for nothing.
class CIdleServer {
public:
    CIdleServer() {
        if (m_client.Connect(vr::VRApplication_Overlay) != vr::VRInitError_None)
            throw std::runtime_error("The server refused the client");
    }
    uint32_t Id() const { return m_server.Id(); }

private:
    const CChildProcess m_server = StartProgram({RuntimePath("bin/linux64/trackhub")});
    CServerConnection m_client;
};

BENCH_FIGURE(idle_cpu_percent, 2) {
    constexpr int k_nSeconds = 3;
    const CIdleServer server;
    const double flBefore = bench::GetProcessorSeconds(server.Id());
    os::SleepFor(std::chrono::seconds(k_nSeconds));
    return {.flMeasured = 100 * (bench::GetProcessorSeconds(server.Id()) - flBefore) / k_nSeconds,
            .pchUnit = "%"};
}

/// Once it has settled, so that what it makes at its start is in.
BENCH_FIGURE(server_rss_mb, 40) {
    const CIdleServer server;
    os::SleepFor(std::chrono::seconds(2));
    return {.flMeasured = bench::GetResidentBytes(server.Id()) / k_flBytesPerMegabyte,
            .pchUnit = "MB"};
}

} // namespace
