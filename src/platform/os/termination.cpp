#include "os/termination.h"

#include <atomic>
#include <csignal>

namespace os {
namespace {

constinit std::atomic<uint32_t> g_unRequestCount = 0;

} // namespace

void CatchTerminationRequests() {
    struct sigaction action {};
    action.sa_handler = [](int) { ++g_unRequestCount; };
    action.sa_flags = SA_RESTART;
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(nSignal, &action, nullptr);
}

uint32_t GetTerminationRequestCount() {
    return g_unRequestCount;
}

} // namespace os
