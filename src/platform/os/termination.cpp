#include "os/termination.h"

#include <sys/prctl.h>
#include <unistd.h>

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

void RequestTerminationWithParent() {
    // A parent that ended before the call leaves this process to the init process, or to a
    // subreaper, and nothing would be sent.
    const pid_t nParent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != nParent || nParent == 1)
        raise(SIGTERM);
}

uint32_t GetTerminationRequestCount() {
    return g_unRequestCount;
}

} // namespace os
